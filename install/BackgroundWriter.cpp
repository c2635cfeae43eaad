#include "install/BackgroundWriter.h"

#include <QFile>

bool WriteImageAndPlain(const QString& target, const QByteArray& image,
                        const std::optional<QByteArray>& plain) {
    try {
        QFile out(target);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
            return false;
        if (out.write(image) != image.size()) return false;
        if (plain) {
            if (!out.seek(0) || out.write(*plain) != plain->size()) return false;
            // The plain data may be shorter than the image: what is left of the image goes.
            if (plain->size() < image.size() && !out.resize(plain->size())) return false;
        }
        out.close();
        return out.error() == QFileDevice::NoError;
    } catch (...) {
        return false;
    }
}

BackgroundWriter::BackgroundWriter(qsizetype maxBytes)
    : maxBytes_(maxBytes), thread_([this] { run(); }) {}

BackgroundWriter::~BackgroundWriter() {
    try {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        changed_.notify_all();
        thread_.join();
    } catch (...) {
    }
}

void BackgroundWriter::run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return stop_ || !queue_.empty(); });
        if (queue_.empty()) return;  // stopped, and everything queued is written
        Job job = std::move(queue_.front());
        queue_.pop_front();
        busy_ = true;
        // After a failure the later files are dropped, never written.
        const bool skip = !failed_.isEmpty();
        lock.unlock();
        const bool ok = skip || WriteImageAndPlain(job.target, job.image, job.plain);
        lock.lock();
        busy_ = false;
        queuedBytes_ -= job.bytes();
        if (!skip) {
            if (ok)
                written_ << job.target;
            else
                failed_ = job.target;
        }
        changed_.notify_all();
    }
}

void BackgroundWriter::write(const QString& target, const QByteArray& image,
                             std::optional<QByteArray> plain) {
    Job job{target, image, std::move(plain)};
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] {
        return !failed_.isEmpty() || queue_.empty() || queuedBytes_ + job.bytes() <= maxBytes_;
    });
    if (!failed_.isEmpty()) return;
    queuedBytes_ += job.bytes();
    queue_.push_back(std::move(job));
    changed_.notify_all();
}

void BackgroundWriter::markWritten(const QString& target) {
    const std::lock_guard<std::mutex> lock(mutex_);
    written_ << target;
}

bool BackgroundWriter::waitAll() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return queue_.empty() && !busy_; });
    return failed_.isEmpty();
}

bool BackgroundWriter::takeWritten(QStringList& written) {
    const std::lock_guard<std::mutex> lock(mutex_);
    written.clear();
    written.swap(written_);
    return failed_.isEmpty();
}

QString BackgroundWriter::failedFile() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return failed_;
}
