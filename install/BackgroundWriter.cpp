/*
 * A worker thread writes queued files strictly in order, while callers keep queueing under a byte
 * limit. The shared queue, byte count and outcome fields are guarded by mutex_, and changed_ wakes
 * both sides. Files come either as one Whole job or as Begin, Plain… and End jobs, which name the
 * target through current_. After the first failure, later jobs are consumed without being carried
 * out and enqueue drops new ones.
 */
#include "install/BackgroundWriter.h"

#include <QFile>
#include <cstdio>

#include "util/Files.h"

void StopThread(std::mutex& mutex, std::condition_variable& changed, bool& stop,
                std::thread& thread) noexcept {
    try {
        {
            // Setting stop under the lock means the thread cannot check the flag and then sleep
            // past this wake-up.
            const std::lock_guard<std::mutex> lock(mutex);
            stop = true;
        }
        changed.notify_all();
        // run leaves its loop only with an empty queue, so join returns after every queued job is
        // written or skipped.
        thread.join();
    } catch (...) {
    }
}

bool WriteImageAndPlain(const QString& target, const QByteArray& image, const QByteArray& plain) {
    try {
        QFile out(target);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
            return false;
        if (out.write(image) != image.size()) return false;
        // The plain data overwrite the image from its first byte.
        if (!out.seek(0) || out.write(plain) != plain.size()) return false;
        // The plain data may be shorter than the image: what is left of the image goes.
        if (plain.size() < image.size() && !out.resize(plain.size())) return false;
        out.close();
        return out.error() == QFileDevice::NoError;
    } catch (...) {
        return false;
    }
}

BackgroundWriter::BackgroundWriter(qsizetype maxBytes)
    : maxBytes_(maxBytes), thread_([this] { run(); }) {}

BackgroundWriter::~BackgroundWriter() {
    StopThread(mutex_, changed_, stop_, thread_);
}

void BackgroundWriter::run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return stop_ || !queue_.empty(); });
        // Even with stop set, jobs still queued are taken first.
        if (queue_.empty()) break;  // stopped, and everything queued is written
        Job job = std::move(queue_.front());
        queue_.pop_front();
        // busy_ is set before the lock is released, so waitAll cannot see an empty queue while
        // this job is still running.
        busy_ = true;
        // After a failure the later jobs are dropped, never carried out.
        const bool skip = !failed_.isEmpty();
        lock.unlock();
        const bool ok = skip || carryOut(job);
        lock.lock();
        busy_ = false;
        // Bytes are released only after the job ends, so enqueue still counts the data being
        // written.
        queuedBytes_ -= job.bytes();
        if (!skip && !ok) {
            failed_ = job.target;
            fault_ = job.faultOnFailure();
        } else if (!skip && (job.step == Step::Whole || job.step == Step::End)) {
            written_ << job.target;
        }
        changed_.notify_all();
    }
    lock.unlock();
    abandon();
}

FileFault BackgroundWriter::Job::faultOnFailure() const {
    if (step == Step::Fail) return fault;
    // An End whose stream did not unpack is Damaged; any other failed job is NotWritten.
    return step == Step::End && !unpacked ? FileFault::Damaged : FileFault::NotWritten;
}

bool BackgroundWriter::carryOut(const Job& job) {
    try {
        switch (job.step) {
            case Step::Whole:
                // The image is written first, then the plain data over it.
                return room_.take(job.target, qMax(job.data.size(), job.plain.size())) &&
                       WriteImageAndPlain(job.target, job.data, job.plain);
            case Step::Begin:
                return begin(job.target);
            case Step::Plain:
                return append(job.data);
            case Step::End:
                return end(job.unpacked);
            // A Fail job always fails, through the path below.
            case Step::Fail:
                break;
        }
    } catch (...) {
    }
    // Reached on an exception or a Fail job, dropping any half-written work file.
    abandon();
    return false;
}

bool BackgroundWriter::begin(const QString& target) {
    // A file begun earlier and never ended loses its work file.
    abandon();
    // A work file of its own: never a file that was there, and the target stays as it was until
    // the plain data are complete.
    const QString work = CreateWorkFile(target);
    if (work.isEmpty()) return false;
    open_ = std::make_unique<OpenFile>();
    open_->target = target;
    open_->work.setFileName(work);
    if (open_->work.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
        return true;
    abandon();
    return false;
}

bool BackgroundWriter::append(const QByteArray& piece) {
    // Room is reserved piece by piece, so a full disk stops the file at the first piece that does
    // not fit.
    if (open_ && room_.take(open_->target, piece.size()) &&
        open_->work.write(piece) == piece.size())
        return true;
    abandon();
    return false;
}

bool BackgroundWriter::end(bool unpacked) {
    if (!open_) return false;
    QFile& work = open_->work;
    work.close();
    // The plain data take the target's place in one step: the target holds the old file or the
    // new one, never a part.
    const bool ok = unpacked && work.error() == QFileDevice::NoError &&
                    ::rename(QFile::encodeName(work.fileName()).constData(),
                             QFile::encodeName(open_->target).constData()) == 0;
    abandon();
    return ok;
}

void BackgroundWriter::abandon() {
    if (!open_) return;
    open_->work.close();
    QFile::remove(open_->work.fileName());  // gone already when it took the target's place
    open_.reset();
}

void BackgroundWriter::enqueue(Job job) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] {
        // An empty queue admits any job, so with maxBytes 4 MiB a 6 MiB piece waits until the
        // queue is empty. A failure also wakes waiters, whose jobs are then dropped.
        return !failed_.isEmpty() || queue_.empty() || queuedBytes_ + job.bytes() <= maxBytes_;
    });
    if (!failed_.isEmpty()) return;
    queuedBytes_ += job.bytes();
    queue_.push_back(std::move(job));
    changed_.notify_all();
}

void BackgroundWriter::write(const QString& target, const QByteArray& image,
                             const QByteArray& plain) {
    enqueue({Step::Whole, target, image, plain});
}

void BackgroundWriter::beginFile(const QString& target) {
    enqueue({Step::Begin, target, {}, {}});
    // current_ is the target that writePlain and endFile name.
    current_ = target;
}

void BackgroundWriter::writePlain(const QByteArray& piece) {
    enqueue({Step::Plain, current_, piece, {}});
}

void BackgroundWriter::endFile(bool unpacked) {
    Job job{Step::End, current_, {}, {}};
    job.unpacked = unpacked;
    enqueue(std::move(job));
}

void BackgroundWriter::failFile(const QString& target, FileFault fault) {
    Job job{Step::Fail, target, {}, {}};
    job.fault = fault;
    enqueue(std::move(job));
}

void BackgroundWriter::waitAll() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return queue_.empty() && !busy_; });
}

bool BackgroundWriter::takeWritten(QStringList& written) {
    const std::lock_guard<std::mutex> lock(mutex_);
    written.clear();
    // Swapping into the cleared list leaves written_ empty for the next call.
    written.swap(written_);
    return failed_.isEmpty();
}

QString BackgroundWriter::failedFile() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return failed_;
}

FileFault BackgroundWriter::failure() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return fault_;
}
