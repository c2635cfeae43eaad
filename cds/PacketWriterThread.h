#pragma once
// The thread of a PacketFileWriter: it turns the rows handed over into packet text (typed values,
// escapes, UTF-8) and writes them, so that the thread that fetches the rows only hands them
// over. Internal to cds.

#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "cds/ClientDataSet.h"

namespace cds::detail {

// Formats and writes rows in a thread of its own. Rows travel in batches through a bounded queue,
// so memory stays bounded however fast they come. The thread is always joined: by finish or by
// the destructor.
class PacketWriterThread {
  public:
    // Starts the thread; it writes head and then the rows of the columns fields to file (open),
    // which only the thread touches until finish or the destructor has joined it. Write errors
    // are raised with the message that names path.
    PacketWriterThread(QFile& file, const QString& path, const QList<FieldDef>& fields,
                       QString head);
    // Stops the thread without writing what is still queued and joins it; never throws.
    ~PacketWriterThread();
    PacketWriterThread(const PacketWriterThread&) = delete;
    PacketWriterThread& operator=(const PacketWriterThread&) = delete;
    // Hands a row over (one value per column). Blocks while the queue is full. Raises the
    // thread's error once it has failed.
    void push(QList<QVariant> row);
    // Writes every row handed over and then tail, and joins the thread. Raises its error.
    void finish(const QString& tail);

  private:
    using Batch = std::vector<QList<QVariant>>;

    // Queues the batch being filled; blocks while the queue is full. False when the thread failed.
    [[nodiscard]] bool queueBatch();
    // Joins the thread and raises its error.
    [[noreturn]] void raise();
    void run();
    // Writes the rows of batch (packet text collected in pending_, written in large pieces).
    void writeBatch(const Batch& batch);
    void write(bool force);

    QFile& file_;
    const QString path_;
    const QList<FieldDef> fields_;
    const QStringList attributes_;
    ClientDataSet scratch_;  // the thread's: converts a row's values to the columns' types
    QString pending_;        // the thread's: packet text not yet written

    Batch filling_;  // the caller's: rows not yet queued
    qsizetype fillingBytes_ = 0;

    std::mutex mutex_;
    std::condition_variable queued_;    // a batch was queued, or the caller ends
    std::condition_variable consumed_;  // a batch was taken, or the thread failed
    std::deque<Batch> queue_;
    QString tail_;
    bool closing_ = false;   // finish: write what is queued, then tail, then end
    bool stopping_ = false;  // destructor: end at once
    std::exception_ptr error_;
    std::thread thread_;
};

}  // namespace cds::detail
