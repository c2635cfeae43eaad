#pragma once
// The inflating of package streams on a thread of its own, between the file phase that reads the
// package and the writer that stores the files: reading, inflating and writing each take a
// processor of their own, in the order of the package.

#include <QByteArray>
#include <QString>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class BackgroundWriter;
class ImageDecompressor;

// Inflates the streams handed to it and passes every file on to a writer, in the order given.
// Never lets an error escape.
class BackgroundInflater {
  public:
    // An inflater that passes files on to writer (which must outlive it) and holds at most
    // maxBytes of streams in its queue.
    explicit BackgroundInflater(BackgroundWriter& writer, qsizetype maxBytes = 2 * 1024 * 1024);
    // Inflates what is still queued and ends the thread. Never throws.
    ~BackgroundInflater();
    BackgroundInflater(const BackgroundInflater&) = delete;
    BackgroundInflater& operator=(const BackgroundInflater&) = delete;

    // Queues the whole stream of target, whose plain data are declared to be plainSize bytes
    // long (-1: not declared). Waits while the queue is full.
    void inflate(const QString& target, const QByteArray& stream, qint64 plainSize = -1);
    // Begins target, whose stream then comes in pieces (plainSize as with inflate).
    void beginFile(const QString& target, qint64 plainSize = -1);
    // The next piece of the begun file's stream.
    void addPiece(const QByteArray& piece);
    // Ends the begun file.
    void endFile();
    // Waits until everything queued has gone on to the writer.
    void waitAll();

    // The most plain data of one file that pass to the writer in one piece; a file with more goes
    // through the writer's work file. A stream that unpacks into another length than declared
    // fails its file as damaged; no more than the declared length reaches the writer.
    static constexpr qsizetype kPlainInMemory = 4 * 1024 * 1024;

  private:
    // What a queued job does.
    enum class Step { Whole, Begin, Piece, End };
    // One job of the queue.
    struct Job {
        Step step;
        QString target;
        QByteArray data;
        qint64 plainSize = -1;  // Whole and Begin: the declared length, -1 when none
    };
    // Queues job, waiting while the queue is full.
    void enqueue(Job job);
    // The next job, waiting for it (the thread counts as idle meanwhile); false when stopped and
    // nothing is left.
    [[nodiscard]] bool take(Job& job);
    // The thread's loop.
    void run();
    // Passes a whole stream on: stream and plain data at once, or in pieces when large.
    void passWhole(const Job& job);
    // Passes a file whose stream comes in pieces on, up to its end job.
    void passPieces(const Job& begin);
    // Inflates the pieces that next hands over into the writer's plain pieces; true when the
    // stream unpacked completely, into plainSize bytes where that is not -1.
    [[nodiscard]] bool inflateIntoWriter(const std::function<bool(const char*&, qint64&)>& next,
                                         qint64 plainSize);

    BackgroundWriter& writer_;
    const qsizetype maxBytes_;
    std::unique_ptr<ImageDecompressor> decompressor_;  // used by the thread only
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Job> queue_;
    qsizetype queuedBytes_ = 0;
    bool idle_ = true;  // the thread waits for a job
    bool stop_ = false;
    std::thread thread_;
};
