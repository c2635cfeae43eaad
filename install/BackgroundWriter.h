#pragma once
// The writing of unpacked package files on a thread of its own, so that the file phase reads and
// inflates the next file while the system writes the last one. Files are written strictly in the
// order they were queued; after the first that fails none of the later ones is written, so the
// folder and the install record end as they would have with one file after the other.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

// Writes files in the background, holding at most a given number of bytes in its queue. Never lets
// an error escape.
class BackgroundWriter {
  public:
    // A writer whose queue holds at most maxBytes of file data (a single larger file waits until
    // the queue is empty).
    explicit BackgroundWriter(qsizetype maxBytes = 16 * 1024 * 1024);
    // Writes what is still queued and ends the thread. Never throws.
    ~BackgroundWriter();
    BackgroundWriter(const BackgroundWriter&) = delete;
    BackgroundWriter& operator=(const BackgroundWriter&) = delete;

    // Queues target: it is written with image first and then, when plain is given, with plain over
    // it (as a file is stored as its stream and then decompressed in place). Waits while the queue
    // is full. Does nothing once a file could not be written.
    void write(const QString& target, const QByteArray& image, std::optional<QByteArray> plain);
    // Records target, written by the caller itself, as written after everything queued before.
    // Call it only after waitAll() answered true.
    void markWritten(const QString& target);
    // Waits until every queued file is written; false when a file could not be written.
    bool waitAll();
    // Moves the files written since the last call, in their order, to written; false when a file
    // could not be written (failedFile() names it; the files before it are in written).
    bool takeWritten(QStringList& written);
    // The first file that could not be written; empty while all could.
    QString failedFile();

  private:
    // One file to write.
    struct Job {
        QString target;
        QByteArray image;
        std::optional<QByteArray> plain;
        qsizetype bytes() const { return image.size() + (plain ? plain->size() : 0); }
    };
    // The thread's loop: takes the jobs one after the other until told to stop.
    void run();

    const qsizetype maxBytes_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Job> queue_;
    qsizetype queuedBytes_ = 0;
    bool busy_ = false;  // the thread writes a job it took from the queue
    bool stop_ = false;
    QString failed_;  // the first file that could not be written
    QStringList written_;
    std::thread thread_;
};

// Writes image to target (replacing any file) and then plain over it, when given; false when the
// file cannot be written.
bool WriteImageAndPlain(const QString& target, const QByteArray& image,
                        const std::optional<QByteArray>& plain);
