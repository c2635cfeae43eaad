// The formatting and writing thread of PacketFileWriter (see PacketWriterThread.h).

#include "cds/PacketWriterThread.h"

#include "cds/PacketXml.h"
#include "cds/ValueText.h"
#include "util/Errors.h"
#include "util/Messages.h"

namespace cds::detail {

namespace {

// A batch is queued when it holds this many rows or about this many bytes of texts and binary
// values; at most kQueuedBatches wait for the thread. Large enough that the two threads rarely
// meet at the lock, small enough that a table of large values stays within a few megabytes.
constexpr size_t kBatchRows = 512;
constexpr qsizetype kBatchBytes = 1 << 20;
constexpr size_t kQueuedBatches = 4;
// Packet text is written in pieces of this many characters.
constexpr qsizetype kWritePiece = 1 << 18;

// The bytes a value holds beyond its variant, as far as they matter for the batch limit.
qsizetype payloadBytes(const QVariant& v) {
    switch (v.typeId()) {
        case QMetaType::QString:
            return static_cast<const QString*>(v.constData())->size() * 2;
        case QMetaType::QByteArray:
            return static_cast<const QByteArray*>(v.constData())->size();
        default:
            return 0;
    }
}

// The packet text of one row's element.
void appendRowElement(QString& out, const QStringList& attributes, const QList<FieldDef>& fields,
                      const ClientDataSet& row) {
    out += QLatin1String("<ROW");
    for (int i = 0; i < fields.size(); ++i) {
        if (row.isNull(0, i)) continue;
        appendAttribute(out, attributes.at(i), packetText(fields.at(i), row.value(0, i)));
    }
    out += QLatin1String("/>");
}

}  // namespace

PacketWriterThread::PacketWriterThread(QFile& file, const QString& path,
                                       const QList<FieldDef>& fields, QString head)
    : file_(file),
      path_(path),
      fields_(fields),
      attributes_(attributeNames(fields)),
      pending_(std::move(head)) {
    for (const FieldDef& f : fields_) scratch_.addField(f);
    scratch_.appendRow();
    pending_.reserve(kWritePiece + kWritePiece / 4);  // kept: grows only for a very long row
    filling_.reserve(kBatchRows);
    thread_ = std::thread([this] { run(); });
}

PacketWriterThread::~PacketWriterThread() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    queued_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void PacketWriterThread::push(QList<QVariant> row) {
    for (const QVariant& v : row) fillingBytes_ += payloadBytes(v);
    filling_.push_back(std::move(row));
    if (filling_.size() < kBatchRows && fillingBytes_ < kBatchBytes) return;
    if (!queueBatch()) raise();
}

bool PacketWriterThread::queueBatch() {
    std::unique_lock lock(mutex_);
    consumed_.wait(lock, [this] { return error_ || queue_.size() < kQueuedBatches; });
    if (error_) return false;
    queue_.push_back(std::move(filling_));
    lock.unlock();
    queued_.notify_one();
    filling_ = Batch();
    filling_.reserve(kBatchRows);
    fillingBytes_ = 0;
    return true;
}

void PacketWriterThread::finish(const QString& tail) {
    if (!filling_.empty() && !queueBatch()) raise();
    {
        const std::lock_guard lock(mutex_);
        tail_ = tail;
        closing_ = true;
    }
    queued_.notify_one();
    thread_.join();
    if (error_) std::rethrow_exception(error_);
}

void PacketWriterThread::raise() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    queued_.notify_all();
    if (thread_.joinable()) thread_.join();
    std::rethrow_exception(error_);
}

void PacketWriterThread::run() {
    try {
        for (;;) {
            Batch batch;
            {
                std::unique_lock lock(mutex_);
                queued_.wait(lock, [this] { return stopping_ || closing_ || !queue_.empty(); });
                if (stopping_) return;
                if (queue_.empty()) break;  // closing, and every batch written
                batch = std::move(queue_.front());
                queue_.pop_front();
            }
            consumed_.notify_one();
            writeBatch(batch);
        }
        pending_ += tail_;
        write(true);
    } catch (...) {
        {
            const std::lock_guard lock(mutex_);
            error_ = std::current_exception();
            queue_.clear();
        }
        consumed_.notify_all();
    }
}

void PacketWriterThread::writeBatch(const Batch& batch) {
    static const QVariant null;
    for (const QList<QVariant>& values : batch) {
        for (int i = 0; i < fields_.size(); ++i)
            scratch_.setValue(0, i, i < values.size() ? values.at(i) : null);
        appendRowElement(pending_, attributes_, fields_, scratch_);
        write(false);
    }
}

void PacketWriterThread::write(bool force) {
    if (!force && pending_.size() < kWritePiece) return;
    const QByteArray bytes = pending_.toUtf8();
    pending_.resize(0);  // keeps the buffer
    if (file_.write(bytes) != bytes.size())
        throw Exception(Messages::format("CDS_WRITE_ERROR", path_));
}

}  // namespace cds::detail
