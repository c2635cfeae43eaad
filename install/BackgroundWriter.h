#pragma once
// The writing of unpacked package files on a thread of its own, so that the file phase reads and
// inflates the next data while the system writes what came before. Files are written strictly in
// the order they were queued; after the first that fails nothing later is written, so the folder
// and the install record end as they would have with one file after the other.
//
// A file held in memory comes whole: it is stored as its stream and then replaced by its plain
// data. A longer one comes in pieces: its plain data go into a work file of its own beside it
// (CreateWorkFile: never a file that was there, one per file), which takes the file's place when
// the stream unpacked completely. A stream that does not unpack fails its file as damaged: nothing
// of it is written, and a file that was there stays as it was. Data that would not fit into the
// free space of the disk (DiskRoom) fail their file as not written, before a byte of it is
// written (whole) or with its work file removed (in pieces).

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include "util/DiskRoom.h"

// Why a file failed.
enum class FileFault {
    // It could not be written.
    NotWritten,
    // Its stream does not unpack: the package is damaged.
    Damaged,
};

// Writes files in the background, holding at most a given number of bytes in its queue. Never lets
// an error escape.
class BackgroundWriter {
  public:
    // A writer whose queue holds at most maxBytes of file data (a single larger piece waits until
    // the queue is empty).
    explicit BackgroundWriter(qsizetype maxBytes = 4 * 1024 * 1024);
    // Writes what is still queued and ends the thread; a file begun and not ended is left as it
    // was, its work file goes. Never throws.
    ~BackgroundWriter();
    BackgroundWriter(const BackgroundWriter&) = delete;
    BackgroundWriter& operator=(const BackgroundWriter&) = delete;

    // Queues target whole: image first, then plain over it. Waits while the queue is full.
    void write(const QString& target, const QByteArray& image, const QByteArray& plain);
    // Begins target, which then comes in pieces of its plain data.
    void beginFile(const QString& target);
    // The next piece of the begun file's plain data.
    void writePlain(const QByteArray& piece);
    // Ends the begun file: its plain data take its place when unpacked is true; otherwise its
    // stream did not unpack and the file fails as damaged.
    void endFile(bool unpacked);
    // Queues target as a file that fails for fault in its turn (its data could not be prepared,
    // or its stream is damaged): nothing of it and nothing after it is written.
    void failFile(const QString& target, FileFault fault = FileFault::NotWritten);
    // Waits until everything queued is written or dropped; takeWritten then tells whether every
    // file could be written.
    void waitAll();
    // Moves the files written since the last call, in their order, to written; false when a file
    // failed (failedFile() names it; the files before it are in written).
    [[nodiscard]] bool takeWritten(QStringList& written);
    // The first file that failed; empty while none did.
    QString failedFile();
    // Why the first file failed.
    FileFault failure();

  private:
    // What a queued job does.
    enum class Step { Whole, Begin, Plain, End, Fail };
    // One job of the queue.
    struct Job {
        Step step;
        QString target;
        QByteArray data;                          // image or piece
        QByteArray plain;                         // Whole only
        bool unpacked = false;                    // End only
        FileFault fault = FileFault::NotWritten;  // Fail only
        qsizetype bytes() const { return data.size() + plain.size(); }
        // Why the job's file fails when the job does.
        FileFault faultOnFailure() const;
    };
    // The file that comes in pieces, as the thread has it open.
    struct OpenFile {
        QString target;
        QFile work;  // the plain data, until they take the target's place
    };
    // Queues job, waiting while the queue is full; drops it once a file failed.
    void enqueue(Job job);
    // The thread's loop: takes the jobs one after the other until told to stop.
    void run();
    // Carries out one job; false when its file could not be written.
    [[nodiscard]] bool carryOut(const Job& job);
    // Creates the work file for target's plain data.
    [[nodiscard]] bool begin(const QString& target);
    // Appends piece to the begun file's plain data; false on a write failure.
    [[nodiscard]] bool append(const QByteArray& piece);
    // Closes the begun file; its plain data take the target's place when unpacked. False when
    // they do not (not unpacked, or the work file could not be finished).
    [[nodiscard]] bool end(bool unpacked);
    // Removes the work file of the file begun and not ended; the target stays as it was.
    void abandon();

    const qsizetype maxBytes_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Job> queue_;
    qsizetype queuedBytes_ = 0;
    bool busy_ = false;  // the thread carries out a job it took from the queue
    bool stop_ = false;
    QString failed_;  // the first file that failed
    FileFault fault_ = FileFault::NotWritten;
    QStringList written_;
    std::unique_ptr<OpenFile> open_;  // used by the thread only
    DiskRoom room_;                   // used by the thread only
    QString current_;                 // the file begun last, used by the caller's thread only
    std::thread thread_;
};

// Sets stop under mutex, wakes every waiter of changed and waits until thread has ended: the end
// of a queue's thread. Never throws.
void StopThread(std::mutex& mutex, std::condition_variable& changed, bool& stop,
                std::thread& thread) noexcept;

// Writes image to target (replacing any file) and then plain over it; false when the file cannot
// be written.
[[nodiscard]] bool WriteImageAndPlain(const QString& target, const QByteArray& image,
                                      const QByteArray& plain);
