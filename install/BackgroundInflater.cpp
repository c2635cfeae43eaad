#include "install/BackgroundInflater.h"

#include "install/BackgroundWriter.h"
#include "util/Compression.h"

namespace {

// The size of the plain pieces that go to the writer's work file.
constexpr qsizetype kPlainPiece = 1024 * 1024;

}  // namespace

BackgroundInflater::BackgroundInflater(BackgroundWriter& writer, qsizetype maxBytes)
    : writer_(writer),
      maxBytes_(maxBytes),
      decompressor_(std::make_unique<ImageDecompressor>()),
      thread_([this] { run(); }) {}

BackgroundInflater::~BackgroundInflater() {
    StopThread(mutex_, changed_, stop_, thread_);
}

void BackgroundInflater::enqueue(Job job) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock,
                  [&] { return queue_.empty() || queuedBytes_ + job.data.size() <= maxBytes_; });
    queuedBytes_ += job.data.size();
    queue_.push_back(std::move(job));
    changed_.notify_all();
}

bool BackgroundInflater::take(Job& job) {
    std::unique_lock<std::mutex> lock(mutex_);
    idle_ = true;
    changed_.notify_all();
    changed_.wait(lock, [this] { return stop_ || !queue_.empty(); });
    if (queue_.empty()) return false;  // stopped, and everything queued is passed on
    idle_ = false;
    job = std::move(queue_.front());
    queue_.pop_front();
    queuedBytes_ -= job.data.size();
    changed_.notify_all();
    return true;
}

void BackgroundInflater::run() {
    Job job;
    while (take(job)) {
        try {
            if (job.step == Step::Whole) passWhole(job);
            if (job.step == Step::Begin) passPieces(job);
        } catch (...) {
            writer_.failFile(job.target);
        }
    }
}

void BackgroundInflater::passWhole(const Job& job) {
    QByteArray plain;
    // A declared length that fits into memory is the limit itself.
    const bool declaredInMemory = job.plainSize >= 0 && job.plainSize <= kPlainInMemory;
    const qint64 limit = declaredInMemory ? job.plainSize : kPlainInMemory;
    switch (decompressor_->inflateInMemory(job.data.constData(), job.data.size(), limit, plain)) {
        case InflatedImage::Plain:
            if (job.plainSize >= 0 && plain.size() != job.plainSize)
                writer_.failFile(job.target, FileFault::Damaged);
            else
                writer_.write(job.target, job.data, plain);
            return;
        case InflatedImage::Damaged:
            writer_.failFile(job.target, FileFault::Damaged);
            return;
        case InflatedImage::TooLarge:
            if (declaredInMemory) {
                writer_.failFile(job.target, FileFault::Damaged);
                return;
            }
            break;
    }
    // More plain data than fit in memory: through the writer's work file.
    writer_.beginFile(job.target);
    bool given = false;
    const bool unpacked = inflateIntoWriter(
        [&](const char*& data, qint64& size) {
            if (given) return false;
            given = true;
            data = job.data.constData();
            size = job.data.size();
            return true;
        },
        job.plainSize);
    writer_.endFile(unpacked);
}

void BackgroundInflater::passPieces(const Job& begin) {
    writer_.beginFile(begin.target);
    bool ended = false;  // the end job came
    bool stopped = false;
    Job piece;
    // The next piece of the stream, handed to the inflate.
    const auto next = [&](const char*& data, qint64& size) {
        if (ended || stopped) return false;
        if (!take(piece)) {
            stopped = true;
            return false;
        }
        if (piece.step != Step::Piece) {
            ended = true;
            return false;
        }
        data = piece.data.constData();
        size = piece.data.size();
        return true;
    };
    const bool unpacked = inflateIntoWriter(next, begin.plainSize);
    // The pieces up to the file's end job are taken from the queue, also those after the place
    // where the stream ended or turned out damaged.
    const char* data = nullptr;
    qint64 size = 0;
    while (next(data, size)) {
    }
    // A file whose end never came (the phase stopped) is left to the writer to abandon.
    if (ended) writer_.endFile(unpacked);
}

bool BackgroundInflater::inflateIntoWriter(const std::function<bool(const char*&, qint64&)>& next,
                                           qint64 plainSize) {
    QByteArray plain;
    qint64 total = 0;
    const InflatedImage result =
        decompressor_->inflatePieces(next, [&](const char* data, qint64 size) {
            total += size;
            // Past the declared length: nothing more goes to the writer, the file fails.
            if (plainSize >= 0 && total > plainSize) return false;
            plain.append(data, size);
            if (plain.size() >= kPlainPiece) {
                writer_.writePlain(plain);
                plain.clear();
            }
            return true;
        });
    if (result != InflatedImage::Plain || (plainSize >= 0 && total != plainSize)) return false;
    if (!plain.isEmpty()) writer_.writePlain(plain);
    return true;
}

void BackgroundInflater::inflate(const QString& target, const QByteArray& stream,
                                 qint64 plainSize) {
    enqueue({Step::Whole, target, stream, plainSize});
}

void BackgroundInflater::beginFile(const QString& target, qint64 plainSize) {
    enqueue({Step::Begin, target, {}, plainSize});
}

void BackgroundInflater::addPiece(const QByteArray& piece) {
    enqueue({Step::Piece, QString(), piece});
}

void BackgroundInflater::endFile() {
    enqueue({Step::End, QString(), {}});
}

void BackgroundInflater::waitAll() {
    std::unique_lock<std::mutex> lock(mutex_);
    // The thread waits for a job with nothing queued: everything has gone on (a file begun and
    // not ended waits for pieces that do not come).
    changed_.wait(lock, [this] { return queue_.empty() && idle_; });
}
