#include "db/TableBundle.h"

#include <fcntl.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <algorithm>
#include <cstdio>
#include <exception>
#include <limits>
#include <optional>

#include "cds/PacketStream.h"
#include "platform/FileLock.h"
#include "platform/PrivateFiles.h"
#include "sql/DataSet.h"
#include "sql/TableInfo.h"
#include "sql/ZQuery.h"
#include "util/Compression.h"
#include "util/DiskRoom.h"
#include "util/Errors.h"
#include "util/IniFile.h"
#include "util/Messages.h"
#include "util/StringList.h"

namespace {

const QString kSystem = QStringLiteral("SYSTEM");
const QString kFileName = QStringLiteral("FILENAME");
const QString kData = QStringLiteral("DATA");
const QString kFileSize = QStringLiteral("FILESIZE");
const QString kIdent = QStringLiteral("IDENT");
const QString kIdentValue = QStringLiteral("KRVEXPDATEI");
const QString kPacked = QStringLiteral("KOMPACK");
const QString kCount = QStringLiteral("ANZ_EXPDAT");
const QString kLooseEntry = QStringLiteral("EXPDAT");

// The directory of path with a trailing '/'.
QString directoryOf(const QString& path) {
    return QFileInfo(path).absolutePath() + QLatin1Char('/');
}

// A fresh private folder beside the index indexPath for the snapshots of a packed bundle, with a
// trailing '/': a file of the user's beside the index that is named like a snapshot is never
// written over nor removed. Raises `Exception` when it cannot be made.
QString makeSnapshotFolder(const QString& indexPath) {
    const QString folder = platform::MakeFreshPrivateFolder(
        directoryOf(indexPath),
        QLatin1Char('.') + QFileInfo(indexPath).fileName() + QLatin1Char('.'));
    if (folder.isEmpty()) throw Exception(Messages::format("BUNDLE_INDEX_WRITE_ERROR", indexPath));
    return folder + QLatin1Char('/');
}

void writeIndexValue(const QString& index, const QString& section, const QString& key,
                     const QString& value) {
    if (!WriteIniValue(index, section, key, value))
        throw Exception(Messages::format("BUNDLE_INDEX_WRITE_ERROR", index));
}

// Starts a new index: an existing file is replaced, not extended. The new one is created private
// (mode 0600, never through a link); the INI writer keeps that mode.
void startIndex(const QString& index, bool packed) {
    QFile created(index);
    if (!platform::CreatePrivateFile(created, true))
        throw Exception(Messages::format("BUNDLE_INDEX_WRITE_ERROR", index));
    created.close();
    writeIndexValue(index, kSystem, kIdent, kIdentValue);
    writeIndexValue(index, kSystem, kPacked, BoolToStr(packed));
}

// A decimal number of the index; 0 when the key is missing. Raises when it is no number.
qint64 readIndexNumber(const QString& index, const QString& section, const QString& key) {
    const QString text = ReadIniValue(index, section, key, QStringLiteral("0")).trimmed();
    bool ok = false;
    const qint64 n = text.toLongLong(&ok);
    if (!ok || n < 0)
        throw Exception(Messages::format("BUNDLE_INDEX_DAMAGED", {index, section + '/' + key}));
    return n;
}

// The number of entries ANZ_EXPDAT; 0 when missing. Raises when it is no number or beyond the
// range of an entry counter (a damaged index; never wrapped).
int readEntryCount(const QString& index) {
    const qint64 n = readIndexNumber(index, kSystem, kCount);
    if (n > std::numeric_limits<int>::max())
        throw Exception(Messages::format("BUNDLE_INDEX_DAMAGED", {index, kSystem + '/' + kCount}));
    return static_cast<int>(n);
}

// The arguments of the entry messages: bundle file, entry number, entry file name.
QStringList entryArgs(const QString& bundle, const BundleEntry& e) {
    return {bundle, QString::number(e.number), e.fileName};
}

// True when both paths name the same existing file.
[[nodiscard]] bool sameFile(const QString& a, const QString& b) {
    const QString canonical = QFileInfo(a).canonicalFilePath();
    return !canonical.isEmpty() && canonical == QFileInfo(b).canonicalFilePath();
}

// Adds the number of the next entry to ANZ_EXPDAT and answers it.
int countNextEntry(const QString& index) {
    const int i = static_cast<int>(readIndexNumber(index, kSystem, kCount)) + 1;
    writeIndexValue(index, kSystem, kCount, QString::number(i));
    return i;
}

// The snapshot file name "<table>.xml"; raises when the table name is not plain.
QString snapshotFileName(const QString& table) {
    const QString name = table + QStringLiteral(".xml");
    if (TableNameFromFileName(name) != table.toUpper())
        throw Exception(Messages::format("BUNDLE_BAD_TABLE_NAME", table));
    return name;
}

// Writes the snapshot as the file path, replacing any file of that name. The file is created
// private first (mode 0600, never through a link): the snapshot written over it keeps that mode.
void saveSnapshot(const cds::ClientDataSet& snapshot, const QString& path) {
    QFile created(path);
    if (!platform::CreatePrivateFile(created, true))
        throw Exception(Messages::format("CDS_WRITE_ERROR", path));
    created.close();
    snapshot.saveToFile(path);
}

// Column types that a snapshot keeps (the other rows of the column mapping: text columns and
// 64-bit integers become text columns of a width, see snapshotColumn).
struct SameType {
    TFieldType source;
    cds::FieldType snapshot;
};
constexpr SameType kSameTypes[] = {
    {TFieldType::ftSmallint, cds::FieldType::Int16},
    {TFieldType::ftInteger, cds::FieldType::Int32},
    {TFieldType::ftFloat, cds::FieldType::Float},
    {TFieldType::ftBCD, cds::FieldType::Bcd},
    {TFieldType::ftBoolean, cds::FieldType::Boolean},
    {TFieldType::ftDate, cds::FieldType::Date},
    {TFieldType::ftTime, cds::FieldType::Time},
    {TFieldType::ftDateTime, cds::FieldType::DateTime},
    {TFieldType::ftMemo, cds::FieldType::Memo},
    {TFieldType::ftBlob, cds::FieldType::Blob},
};

// The snapshot column of a dataset field.
cds::FieldDef snapshotColumn(const TField& f) {
    cds::FieldDef def;
    def.name = f.FieldName();
    switch (f.DataType()) {
        case TFieldType::ftString:
        case TFieldType::ftFixedChar:
            def.type = cds::FieldType::String;
            def.size = f.DataSize();  // declared length + 1
            return def;
        case TFieldType::ftLargeint:
            def.type = cds::FieldType::String;
            def.size = 20;  // "-9223372036854775808"
            return def;
        default:
            break;
    }
    // A column of a type the server does not name travels as text.
    def.type = cds::FieldType::Memo;
    for (const SameType& m : kSameTypes) {
        if (m.source == f.DataType()) def.type = m.snapshot;
    }
    if (def.type == cds::FieldType::Bcd) {
        def.size = f.Precision();
        def.decimals = f.Scale();
    }
    return def;
}

}  // namespace

void SnapshotFromDataSet(TDataSet& rows, cds::ClientDataSet& snapshot) {
    snapshot.clear();
    for (int i = 0; i < rows.FieldCount(); ++i) snapshot.addField(snapshotColumn(rows.Fields(i)));
    for (rows.First(); !rows.Eof(); rows.Next()) {
        const int r = snapshot.appendRow();
        for (int i = 0; i < rows.FieldCount(); ++i) snapshot.setValue(r, i, rows.Fields(i).Value());
    }
}

void SnapshotOfTable(TZConnection& connection, const QString& table, cds::ClientDataSet& snapshot) {
    if (TableNameFromFileName(table + QStringLiteral(".xml")) != table.toUpper())
        throw Exception(Messages::format("BUNDLE_BAD_TABLE_NAME", table));
    TZQuery query(&connection);
    query.SetUniDirectional(true);
    query.SQL.add(QStringLiteral("select * from ") + table);
    query.Open();
    SnapshotFromDataSet(query, snapshot);
    query.Close();
}

namespace {

// Rows of a MySQL table read per page: Qt's MySQL driver receives a whole result into memory, so
// a large table is read in pages along its primary key (the order InnoDB returns it in anyway).
int gMySqlPage = 20000;

// The primary key columns of table on a MySQL connection; empty when it has none (or on
// Firebird, whose cursors stream).
QStringList PagingKey(TZConnection& connection, const QString& table) {
    QStringList key;
    if (!connection.IsMySql()) return key;
    for (const TColumnInfo& c : connection.TableInfo(table)->columns) {
        if (c.key) key.append(QLatin1Char('`') + c.name + QLatin1Char('`'));
    }
    return key;
}

// The select of page after the key values last (none: the first page).
QString PageSelect(const QString& table, const QStringList& key, bool first) {
    QString sql = QStringLiteral("select * from ") + table;
    if (!first) {
        QStringList marks;
        for (int i = 0; i < key.size(); ++i) marks.append(QStringLiteral(":K%1").arg(i));
        sql += key.size() == 1
                   ? QStringLiteral(" where ") + key.at(0) + QStringLiteral(" > ") + marks.at(0)
                   : QStringLiteral(" where (") + key.join(',') + QStringLiteral(") > (") +
                         marks.join(',') + ')';
    }
    return sql + QStringLiteral(" order by ") + key.join(',') +
           QStringLiteral(" limit %1").arg(gMySqlPage);
}

}  // namespace

void SetSnapshotPageRows(int rows) {
    gMySqlPage = std::max(1, rows);
}

qint64 WriteTableSnapshot(TZConnection& connection, const QString& table, const QString& path,
                          const SnapshotProgress& progress) {
    if (TableNameFromFileName(table + QStringLiteral(".xml")) != table.toUpper())
        throw Exception(Messages::format("BUNDLE_BAD_TABLE_NAME", table));
    const QStringList key = PagingKey(connection, table);
    qint64 rows = 0;
    if (progress) {
        TZQuery count(&connection);
        count.SQL.add(QStringLiteral("select count(*) from ") + table);
        count.Open();
        rows = count.Fields(0).AsLargeInt();
        progress(0, rows);
    }
    if (QFileInfo::exists(path) && !QFile::remove(path))
        throw Exception(Messages::format("CDS_WRITE_ERROR", path));
    std::optional<cds::PacketFileWriter> writer;
    QList<QVariant> values;
    QList<int> keyFields;
    for (bool first = true;; first = false) {
        TZQuery query(&connection);
        query.SetUniDirectional(true);
        query.SQL.add(key.isEmpty() ? QStringLiteral("select * from ") + table
                                    : PageSelect(table, key, first));
        for (int i = 0; !first && i < keyFields.size(); ++i)
            query.ParamByName(QStringLiteral("K%1").arg(i)).SetValue(values.at(keyFields.at(i)));
        query.Open();
        if (!writer) {
            QList<cds::FieldDef> columns;
            for (int i = 0; i < query.FieldCount(); ++i) {
                columns.append(snapshotColumn(query.Fields(i)));
                if (query.Fields(i).IsKey()) keyFields.append(i);
            }
            writer.emplace(path, columns);
        }
        qint64 read = 0;
        for (query.First(); !query.Eof(); query.Next()) {
            values = query.RowValues();  // shared with the writer's thread, not copied
            writer->appendRow(values);
            ++read;
            if (progress) progress(writer->rowCount(), rows);
        }
        query.Close();
        if (key.isEmpty() || keyFields.size() != key.size() || read < gMySqlPage) break;
    }
    writer->commit(cds::PacketFileWriter::Sync::Later);
    return writer->rowCount();
}

QString TableNameFromFileName(const QString& fileName) {
    static const QRegularExpression identifier(QStringLiteral("^[A-Z_][A-Z0-9_$]{0,62}$"));
    if (fileName.contains('/') || fileName.contains('\\')) return QString();
    const QString table = fileName.section(QLatin1Char('.'), 0, 0).toUpper();
    return identifier.match(table).hasMatch() ? table : QString();
}

// ---- packed bundle, writing

PackedBundleWriter::PackedBundleWriter(const QString& indexPath, const QString& containerPath)
    : indexPath_(indexPath),
      workIndex_(indexPath + QStringLiteral(".new")),
      containerPath_(containerPath),
      workContainer_(containerPath + QStringLiteral(".new")),
      workDir_(makeSnapshotFolder(indexPath)),
      container_(workContainer_) {
    // The destructor does not run for a constructor that throws.
    try {
        startIndex(workIndex_, true);
    } catch (...) {
        QDir(workDir_).removeRecursively();
        throw;
    }
    if (!platform::CreatePrivateFile(container_, true)) {
        QFile::remove(workIndex_);
        QDir(workDir_).removeRecursively();
        throw Exception(Messages::format("BUNDLE_CONTAINER_WRITE_ERROR", containerPath_));
    }
}

PackedBundleWriter::~PackedBundleWriter() {
    // The snapshot folder is the writer's own and holds nothing else.
    QDir(workDir_).removeRecursively();
    if (finished_) return;
    container_.close();
    QFile::remove(workContainer_);
    QFile::remove(workIndex_);
}

QString PackedBundleWriter::workFile(const QString& table) const {
    return workDir_ + snapshotFileName(table);
}

void PackedBundleWriter::add(const cds::ClientDataSet& snapshot, const QString& table) {
    const QString name = snapshotFileName(table);
    const QString path = workDir_ + name;
    saveSnapshot(snapshot, path);
    struct Remove {
        QString path;
        ~Remove() { QFile::remove(path); }
    } removeSnapshot{path};
    appendEntry(path, name);
}

void PackedBundleWriter::addFile(const QString& path) {
    const QString name = QFileInfo(path).fileName();
    if (TableNameFromFileName(name).isEmpty())
        throw Exception(Messages::format("BUNDLE_BAD_TABLE_NAME", name));
    appendEntry(path, name);
}

void PackedBundleWriter::appendEntry(const QString& snapshotPath, const QString& fileName) {
    QString image = snapshotPath;
    if (!CompressFile(image, QLatin1String(CompressionLevel::kMax)))
        throw Exception(Messages::format("BUNDLE_COMPRESS_ERROR", snapshotPath));
    struct Remove {
        QString path;
        ~Remove() { QFile::remove(path); }
    } removeImage{image};
    QFile imageFile(image);
    if (!imageFile.open(QIODevice::ReadOnly) || imageFile.size() == 0)
        throw Exception(Messages::format("BUNDLE_COMPRESS_ERROR", snapshotPath));
    // Copied piece by piece: a large table's stream is never held in memory.
    qint64 length = 0;
    for (;;) {
        const QByteArray piece = imageFile.read(1 << 20);
        if (piece.isEmpty()) break;
        if (container_.write(piece) != piece.size())
            throw Exception(Messages::format("BUNDLE_CONTAINER_WRITE_ERROR", containerPath_));
        length += piece.size();
    }
    if (imageFile.error() != QFile::NoError || length != imageFile.size())
        throw Exception(Messages::format("BUNDLE_COMPRESS_ERROR", snapshotPath));
    const int i = countNextEntry(workIndex_);
    writeIndexValue(workIndex_, kFileName, QString::number(i), fileName);
    writeIndexValue(workIndex_, kData, QString::number(i), QString::number(length));
    // The length a reader may unpack the stream into.
    writeIndexValue(workIndex_, kFileSize, QString::number(i),
                    QString::number(QFileInfo(snapshotPath).size()));
    count_ = i;
}

namespace {

// rename(2): replaces an existing target in one step.
[[nodiscard]] bool renameFile(const QString& from, const QString& to) {
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

// Writes bytes as the whole file path in place, without waiting for the disk (no new file each
// time: creating one costs more than writing a small index). A new file is private (mode 0600); a
// link in its place fails it. False when that fails.
[[nodiscard]] bool writeUnsynced(const QString& path, const QByteArray& bytes) {
    const int fd =
        ::open(QFile::encodeName(path).constData(),
               O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, platform::kPrivateFileMode);
    QFile file;
    const bool ok = fd >= 0 && file.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle) &&
                    file.write(bytes) == bytes.size() && file.flush();
    if (fd >= 0 && !file.isOpen()) ::close(fd);
    file.close();
    return ok && file.error() == QFile::NoError;
}

}  // namespace

void PackedBundleWriter::finish() {
    // On the disk before it takes the place of the old pair: the user relies on this copy.
    if (!container_.flush() || ::fsync(container_.handle()) != 0 ||
        (container_.close(), container_.error() != QFile::NoError))
        throw Exception(Messages::format("BUNDLE_CONTAINER_WRITE_ERROR", containerPath_));
    // Two files cannot be replaced in one step. The old pair is moved aside first, so that no
    // index ever stands beside a container it does not describe; whatever fails puts it back.
    const QString oldIndex = indexPath_ + QStringLiteral(".old");
    const QString oldContainer = containerPath_ + QStringLiteral(".old");
    const bool hadIndex = QFileInfo::exists(indexPath_);
    const bool hadContainer = QFileInfo::exists(containerPath_);
    if (hadIndex && !renameFile(indexPath_, oldIndex))
        throw Exception(Messages::format("BUNDLE_INDEX_WRITE_ERROR", indexPath_));
    // Where putting back fails too, the old pair stays under its ".old" names (the class
    // comment says so); the error raised after it is the same.
    auto putBack = [&](bool containerMoved) {
        if (containerMoved) (void)renameFile(oldContainer, containerPath_);
        if (hadIndex) (void)renameFile(oldIndex, indexPath_);
    };
    if (hadContainer && !renameFile(containerPath_, oldContainer)) {
        putBack(false);
        throw Exception(Messages::format("BUNDLE_CONTAINER_WRITE_ERROR", containerPath_));
    }
    if (!renameFile(workContainer_, containerPath_)) {
        putBack(hadContainer);
        throw Exception(Messages::format("BUNDLE_CONTAINER_WRITE_ERROR", containerPath_));
    }
    if (!renameFile(workIndex_, indexPath_)) {
        // The new container goes back to its work name, where the destructor removes it, or
        // goes now.
        if (!renameFile(containerPath_, workContainer_)) QFile::remove(containerPath_);
        putBack(hadContainer);
        throw Exception(Messages::format("BUNDLE_INDEX_WRITE_ERROR", indexPath_));
    }
    finished_ = true;
    QDir(workDir_).removeRecursively();
    // The renames on the disk; until they are, the old pair stays under its ".old" names.
    if (!platform::SyncToDisk(directoryOf(indexPath_)))
        throw Exception(Messages::format("BUNDLE_INDEX_WRITE_ERROR", indexPath_));
    QFile::remove(oldIndex);
    QFile::remove(oldContainer);
}

// ---- loose bundle, writing

LooseBundleWriter::LooseBundleWriter(const QString& indexPath)
    : indexPath_(indexPath), dir_(directoryOf(indexPath)) {
    if (QFileInfo::exists(indexPath_) && !QFile::remove(indexPath_))
        throw Exception(Messages::format("BUNDLE_INDEX_WRITE_ERROR", indexPath_));
    writeIndex();
}

LooseBundleWriter::~LooseBundleWriter() {
    if (finished_ || std::uncaught_exceptions() > 0) return;
    try {
        finish();
    } catch (...) {
    }
}

void LooseBundleWriter::writeIndex() const {
    // The lines as the INI writer puts them, key by key, into a new index.
    QString text = QLatin1Char('[') + kSystem + QStringLiteral("]\r\n") + kIdent + '=' +
                   kIdentValue + QStringLiteral("\r\n") + kPacked + '=' + BoolToStr(false) +
                   QStringLiteral("\r\n");
    if (!entries_.isEmpty()) {
        text += kCount + '=' + QString::number(entries_.size()) + QStringLiteral("\r\n[") + kData +
                QStringLiteral("]\r\n");
        for (qsizetype i = 0; i < entries_.size(); ++i)
            text += kLooseEntry + QString::number(i + 1) + '=' + entries_.at(i) +
                    QStringLiteral("\r\n");
    }
    if (!writeUnsynced(indexPath_, text.toLatin1()))
        throw Exception(Messages::format("BUNDLE_INDEX_WRITE_ERROR", indexPath_));
}

void LooseBundleWriter::add(const cds::ClientDataSet& snapshot, const QString& table) {
    saveSnapshot(snapshot, snapshotPath(table));
    addWritten(table);
}

QString LooseBundleWriter::snapshotPath(const QString& table) const {
    return dir_ + snapshotFileName(table);
}

void LooseBundleWriter::addWritten(const QString& table) {
    entries_.append(snapshotFileName(table));
    try {
        writeIndex();
    } catch (...) {
        entries_.removeLast();
        throw;
    }
}

void LooseBundleWriter::finish() {
    for (const QString& name : entries_) {
        if (!platform::SyncToDisk(dir_ + name))
            throw Exception(Messages::format("CDS_WRITE_ERROR", dir_ + name));
    }
    if (!platform::SyncToDisk(indexPath_) || !platform::SyncToDisk(dir_))
        throw Exception(Messages::format("BUNDLE_INDEX_WRITE_ERROR", indexPath_));
    finished_ = true;
}

// ---- packed bundle, reading

PackedBundleReader::PackedBundleReader(const QString& indexPath, const QString& containerPath)
    : indexPath_(indexPath),
      container_(containerPath),
      decompressor_(std::make_unique<ImageDecompressor>()) {
    if (!container_.open(QIODevice::ReadOnly))
        throw Exception(Messages::format("BUNDLE_CONTAINER_MISSING", containerPath));
    count_ = readEntryCount(indexPath_);
}

PackedBundleReader::~PackedBundleReader() = default;

BundleEntry PackedBundleReader::entry(int i) const {
    BundleEntry e;
    e.number = i;
    e.fileName = ReadIniValue(indexPath_, kFileName, QString::number(i), QString());
    e.table = TableNameFromFileName(e.fileName);
    e.name = e.fileName.section(QLatin1Char('.'), 0, 0);
    const QString size = ReadIniValue(indexPath_, kData, QString::number(i), QStringLiteral("0"));
    bool ok = false;
    e.size = size.trimmed().toLongLong(&ok);
    const QString plainSize =
        ReadIniValue(indexPath_, kFileSize, QString::number(i), QString()).trimmed();
    bool plainOk = true;
    if (!plainSize.isEmpty()) {
        e.plainSize = plainSize.toLongLong(&plainOk);
        plainOk = plainOk && e.plainSize >= 0;
    }
    if (e.table.isEmpty() || !ok || e.size <= 0 || !plainOk)
        throw Exception(Messages::format("BUNDLE_ENTRY_DAMAGED", entryArgs(indexPath_, e)));
    return e;
}

void PackedBundleReader::refuseOwnFile(const QString& target, const BundleEntry& e) const {
    // An entry named like the bundle's own files would take their place.
    if (sameFile(target, indexPath_) || sameFile(target, container_.fileName()))
        throw Exception(Messages::format("BUNDLE_ENTRY_DAMAGED", entryArgs(indexPath_, e)));
}

QByteArray PackedBundleReader::readStream(const BundleEntry& e) {
    // The length is checked first: a damaged one must not make us try to hold that much.
    const QByteArray bytes = e.size <= remaining() ? container_.read(e.size) : QByteArray();
    if (bytes.size() != e.size)
        throw Exception(
            Messages::format("BUNDLE_CONTAINER_SHORT", entryArgs(container_.fileName(), e)));
    ++read_;
    return bytes;
}

void PackedBundleReader::streamDamaged(const BundleEntry& e) const {
    throw Exception(Messages::format("BUNDLE_STREAM_DAMAGED", entryArgs(container_.fileName(), e)));
}

bool PackedBundleReader::nextToFile(const QString& target, BundleEntry& e) {
    if (read_ >= count_) return false;
    e = entry(read_ + 1);
    refuseOwnFile(target, e);
    const QByteArray bytes = readStream(e);
    if (!room_) room_ = std::make_unique<DiskRoom>();
    const StoredImage result =
        decompressor_->inflateToFile(bytes, target, {e.plainSize, room_.get()});
    if (result == StoredImage::WriteFailed)
        throw Exception(Messages::format("CDS_WRITE_ERROR", target));
    if (result == StoredImage::Damaged) streamDamaged(e);
    return true;
}

bool PackedBundleReader::next(cds::ClientDataSet& snapshot, BundleEntry& e) {
    if (read_ >= count_) return false;
    e = entry(read_ + 1);
    const QByteArray bytes = readStream(e);
    // Unpacked in memory, never into a file beside the index: an entry may be named like any
    // file there (the database, the schema script, another bundle).
    const qint64 limit =
        e.plainSize >= 0 ? qMin(e.plainSize, cds::kMaxPacketInMemory) : cds::kMaxPacketInMemory;
    QByteArray xml;
    if (decompressor_->inflateInMemory(bytes.constData(), bytes.size(), limit, xml) !=
            InflatedImage::Plain ||
        (e.plainSize >= 0 && xml.size() != e.plainSize))
        streamDamaged(e);
    try {
        snapshot.fromXml(xml, e.fileName);
    } catch (const Exception& ex) {
        throw Exception(
            Messages::format("BUNDLE_ENTRY_UNREADABLE",
                             {indexPath_, QString::number(e.number), e.fileName, ex.message()}));
    }
    return true;
}

// ---- loose bundle, reading

LooseBundleReader::LooseBundleReader(const QString& indexPath)
    : indexPath_(indexPath), dir_(directoryOf(indexPath)) {
    count_ = readEntryCount(indexPath_);
    // Only the slots that the index holds can name a file: a damaged count never makes us walk
    // through millions of empty ones.
    const QString prefix = kLooseEntry.toCaseFolded();
    for (const QString& key : IniFileSnapshot(indexPath_).keys(kData)) {
        if (!key.startsWith(prefix)) continue;
        const QString digits = key.mid(prefix.size());
        bool ok = false;
        const int slot = digits.toInt(&ok);
        if (ok && slot >= 1 && slot <= count_ && QString::number(slot) == digits)
            slots_.append(slot);
    }
    std::sort(slots_.begin(), slots_.end());
}

bool LooseBundleReader::next(cds::ClientDataSet& snapshot, BundleEntry& e) {
    if (!nextEntry(e)) return false;
    try {
        snapshot.loadFromFile(snapshotPath(e));
    } catch (const Exception& ex) {
        throw Exception(
            Messages::format("BUNDLE_ENTRY_UNREADABLE",
                             {indexPath_, QString::number(e.number), e.fileName, ex.message()}));
    }
    return true;
}

bool LooseBundleReader::nextEntry(BundleEntry& e) {
    while (read_ < slots_.size()) {
        const int slot = slots_.at(read_++);
        e = BundleEntry();
        e.number = slot;
        e.fileName =
            ReadIniValue(indexPath_, kData, kLooseEntry + QString::number(slot), QString());
        if (e.fileName.trimmed().isEmpty()) continue;
        e.table = TableNameFromFileName(e.fileName);
        e.name = e.fileName.section(QLatin1Char('.'), 0, 0);
        if (e.table.isEmpty())
            throw Exception(Messages::format("BUNDLE_ENTRY_DAMAGED", entryArgs(indexPath_, e)));
        return true;
    }
    return false;
}
