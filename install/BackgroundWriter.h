#pragma once
// The writing of unpacked package files on a thread of its own, so that the file phase reads and
// inflates the next data while the system writes what came before. Files are written strictly in
// the order they were queued; after the first that fails nothing later is written, so the folder
// and the install record end as they would have with one file after the other.
//
// A file is stored as its stream and then replaced by its plain data. A file held in memory comes
// whole; a longer one comes in pieces: its stream goes into the file, its plain data into the work
// file tmp.tmp beside it, which replaces the file when the stream unpacked completely (a work name
// already taken is never overwritten: the file then keeps its stream).

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

// Writes files in the background, holding at most a given number of bytes in its queue. Never lets
// an error escape.
class BackgroundWriter {
  public:
    // A writer whose queue holds at most maxBytes of file data (a single larger piece waits until
    // the queue is empty).
    explicit BackgroundWriter(qsizetype maxBytes = 4 * 1024 * 1024);
    // Writes what is still queued and ends the thread; a file begun and not ended keeps the stream
    // written so far, its work file goes. Never throws.
    ~BackgroundWriter();
    BackgroundWriter(const BackgroundWriter&) = delete;
    BackgroundWriter& operator=(const BackgroundWriter&) = delete;

    // Queues target whole: image first, then plain over it when given (a stream that does not
    // unpack stays as read). Waits while the queue is full.
    void write(const QString& target, const QByteArray& image, std::optional<QByteArray> plain);
    // Begins target, which then comes in pieces.
    void beginFile(const QString& target);
    // The next piece of the begun file's stream.
    void writeStream(const QByteArray& piece);
    // The next piece of the begun file's plain data.
    void writePlain(const QByteArray& piece);
    // Ends the begun file: its plain data replace its stream when unpacked is true.
    void endFile(bool unpacked);
    // Queues target as a file that cannot be written (its data could not be prepared): it fails
    // in its turn, and nothing after it is written.
    void failFile(const QString& target);
    // Waits until everything queued is written; false when a file could not be written.
    [[nodiscard]] bool waitAll();
    // Moves the files written since the last call, in their order, to written; false when a file
    // could not be written (failedFile() names it; the files before it are in written).
    [[nodiscard]] bool takeWritten(QStringList& written);
    // The first file that could not be written; empty while all could.
    QString failedFile();

  private:
    // What a queued job does.
    enum class Step { Whole, Begin, Stream, Plain, End, Fail };
    // One job of the queue.
    struct Job {
        Step step;
        QString target;
        QByteArray data;                  // image or piece
        std::optional<QByteArray> plain;  // Whole only
        bool unpacked = false;            // End only
        qsizetype bytes() const { return data.size() + (plain ? plain->size() : 0); }
    };
    // The file that comes in pieces, as the thread has it open.
    struct OpenFile {
        QString target;
        QFile stream;
        std::unique_ptr<QFile> work;  // none when the work name was taken
    };
    // Queues job, waiting while the queue is full; drops it once a file failed.
    void enqueue(Job job);
    // The thread's loop: takes the jobs one after the other until told to stop.
    void run();
    // Carries out one job; false when its file could not be written.
    [[nodiscard]] bool carryOut(const Job& job);
    // Opens target for its stream and the work file for its plain data.
    [[nodiscard]] bool begin(const QString& target);
    // Appends piece to file (none: dropped); false on a write failure.
    [[nodiscard]] bool append(QFile* file, const QByteArray& piece);
    // Closes the begun file; its plain data replace its stream when unpacked.
    [[nodiscard]] bool end(bool unpacked);
    // Closes the file begun and not ended, keeping its stream and removing its work file.
    void abandon();

    const qsizetype maxBytes_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Job> queue_;
    qsizetype queuedBytes_ = 0;
    bool busy_ = false;  // the thread carries out a job it took from the queue
    bool stop_ = false;
    QString failed_;  // the first file that could not be written
    QStringList written_;
    std::unique_ptr<OpenFile> open_;  // used by the thread only
    QString current_;                 // the file begun last, used by the caller's thread only
    std::thread thread_;
};

// Sets stop under mutex, wakes every waiter of changed and waits until thread has ended: the end
// of a queue's thread. Never throws.
void StopThread(std::mutex& mutex, std::condition_variable& changed, bool& stop,
                std::thread& thread) noexcept;

// Writes image to target (replacing any file) and then plain over it, when given; false when the
// file cannot be written.
[[nodiscard]] bool WriteImageAndPlain(const QString& target, const QByteArray& image,
                        const std::optional<QByteArray>& plain);
