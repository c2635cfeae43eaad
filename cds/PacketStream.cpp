// Writing and reading data packet files row by row (see PacketStream.h).

#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <algorithm>
#include <cstdio>

#include "cds/PacketStream.h"
#include "cds/PacketWriterThread.h"
#include "cds/PacketXml.h"
#include "cds/RowScanner.h"
#include "cds/ValueText.h"
#include "platform/PrivateFiles.h"
#include "util/Errors.h"
#include "util/Messages.h"

namespace cds {

using namespace detail;

namespace {

// The start of a packet up to its first row.
QString packetHead(const QList<FieldDef>& fields) {
    QString out;
    // Appending to memory cannot fail.
    (void)writePacket(fields, {}, [&](const QByteArray& piece) {
        out = QString::fromUtf8(piece);
        return true;
    });
    out.chop(QLatin1String("</ROWDATA></DATAPACKET>\r\n").size());
    return out;
}

// Hands the bytes of a file to the XML reader in pieces that end after a '>' (which never stands
// inside a UTF-8 sequence or a character reference, since writers escape it in values), with the
// references to control characters masked as loading a whole file does.
class MaskedFileDevice : public QIODevice {
  public:
    explicit MaskedFileDevice(const QString& path) : file_(path) {}
    bool open(OpenMode mode) override {
        return file_.open(QIODevice::ReadOnly) && QIODevice::open(mode);
    }
    bool isSequential() const override { return true; }
    bool failed() const { return file_.error() != QFile::NoError; }

  protected:
    qint64 readData(char* data, qint64 maxSize) override {
        while (ready_.size() - offset_ == 0) {
            if (!refill()) return ready_.size() - offset_ == 0 ? -1 : 0;
        }
        const qint64 n = std::min<qint64>(maxSize, ready_.size() - offset_);
        memcpy(data, ready_.constData() + offset_, static_cast<size_t>(n));
        offset_ += n;
        return n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

  private:
    bool refill() {
        constexpr qint64 kPiece = 256 * 1024;
        ready_.clear();
        offset_ = 0;
        if (eof_) return false;
        const QByteArray bytes = file_.read(kPiece);
        if (bytes.isEmpty()) {
            eof_ = true;
            ready_ = std::exchange(carry_, QByteArray());
            return !ready_.isEmpty();
        }
        carry_ += bytes;
        const qsizetype cut = carry_.lastIndexOf('>');
        if (cut < 0) return true;  // keep collecting up to the next '>'
        ready_ = maskControlReferences(carry_.left(cut + 1));
        carry_.remove(0, cut + 1);
        return true;
    }

    QFile file_;
    QByteArray carry_;
    QByteArray ready_;
    qint64 offset_ = 0;
    bool eof_ = false;
};

}  // namespace

namespace {

// Opens file as the work file beside path (".<name>.part"; one left by a writer that was killed
// is removed and the file started anew). A snapshot holds a table's rows: the file is its owner's
// alone from the first byte (mode 0600) and never written through a link. False when it cannot
// be created.
[[nodiscard]] bool openWorkFile(QFile& file, const QString& path) {
    const QFileInfo target(path);
    file.setFileName(target.absolutePath() + QStringLiteral("/.") + target.fileName() +
                     QStringLiteral(".part"));
    return platform::CreatePrivateFile(file, true, QIODevice::Unbuffered);
}

}  // namespace

PacketFileWriter::PacketFileWriter(const QString& path, const QList<FieldDef>& fields)
    : path_(path) {
    if (!openWorkFile(file_, path)) throw Exception(Messages::format("CDS_WRITE_ERROR", path));
    try {
        thread_ = std::make_unique<PacketWriterThread>(file_, path_, fields, packetHead(fields));
    } catch (...) {
        discard();  // the destructor does not run for a constructor that throws
        throw;
    }
}

PacketFileWriter::~PacketFileWriter() {
    discard();
}

void PacketFileWriter::discard() noexcept {
    thread_.reset();  // joined before the file goes
    if (!file_.isOpen()) return;
    file_.close();
    file_.remove();
}

void PacketFileWriter::appendRow(const QList<QVariant>& values) {
    if (!thread_) throw Exception(Messages::format("CDS_WRITE_ERROR", path_));
    try {
        thread_->push(values);
    } catch (...) {
        discard();
        throw;
    }
    ++rows_;
}

void PacketFileWriter::commit(Sync sync) {
    if (!thread_) throw Exception(Messages::format("CDS_WRITE_ERROR", path_));
    try {
        thread_->finish(QStringLiteral("</ROWDATA></DATAPACKET>\r\n"));
    } catch (...) {
        discard();
        throw;
    }
    thread_.reset();
    const bool synced = sync == Sync::Later || ::fsync(file_.handle()) == 0;
    file_.close();
    if (!synced || file_.error() != QFile::NoError ||
        std::rename(QFile::encodeName(file_.fileName()).constData(),
                    QFile::encodeName(path_).constData()) != 0) {
        file_.remove();
        throw Exception(Messages::format("CDS_WRITE_ERROR", path_));
    }
}

PacketFileReader::PacketFileReader(const QString& path) : path_(path) {
    bool utf8 = false;
    if (!isUtf8File(path, utf8)) throw Exception(Messages::format("CDS_READ_ERROR", path));
    if (!utf8) {
        // The ANSI form (and anything else not in UTF-8) is converted as a whole when loaded.
        whole_ = std::make_unique<ClientDataSet>();
        whole_->loadFromFile(path);
        fields_ = whole_->fields();
        done_ = true;
        return;
    }
    scanner_ = RowScanner::open(path);
    if (scanner_) {
        for (const ParsedField& f : scanner_->fields()) fields_.append(f.def);
        return;
    }
    openXml(0);
}

PacketFileReader::~PacketFileReader() = default;

void PacketFileReader::openXml(qint64 skip) {
    auto device = std::make_unique<MaskedFileDevice>(path_);
    if (!device->open(QIODevice::ReadOnly))
        throw Exception(Messages::format("CDS_READ_ERROR", path_));
    source_ = std::move(device);
    xml_.setDevice(source_.get());
    try {
        QList<ParsedField> parsed;
        bool plain = false;
        inRows_ = readPacketHead(xml_, parsed, plain);
        done_ = !inRows_;
        fields_.clear();
        for (const ParsedField& f : parsed) {
            fields_.append(f.def);
            attributes_.append(f.attribute);
        }
        seen_ = QList<bool>(fields_.size(), false);
        uniqueAttributes_ =
            QSet<QString>(attributes_.cbegin(), attributes_.cend()).size() == attributes_.size();
        for (qint64 i = 0; i < skip; ++i) {
            // The rows given so far are there unless the file changed meanwhile.
            if (!nextRowElement()) throw Exception(Messages::format("CDS_READ_ERROR", path_));
            xml_.skipCurrentElement();
        }
    } catch (const Exception& e) {
        throw Exception(Messages::format("CDS_BAD_PACKET", {path_, e.message()}));
    }
}

void PacketFileReader::fail(const QString& detail) {
    failAt(xml_, detail);
}

bool PacketFileReader::nextRowElement() {
    for (;;) {
        if (inRows_) {
            while (xml_.readNextStartElement()) {
                if (xml_.name() == QLatin1String("ROW")) return true;
                xml_.skipCurrentElement();
            }
            if (xml_.hasError()) fail(quoted(xml_.errorString()));
            inRows_ = false;
        }
        // The rest of the root: a later ROWDATA brings more rows.
        if (!xml_.readNextStartElement()) {
            if (xml_.hasError()) fail(quoted(xml_.errorString()));
            return false;
        }
        if (xml_.name() == QLatin1String("METADATA")) fail(Messages::text("CDS_METADATA_TWICE"));
        if (xml_.name() == QLatin1String("ROWDATA"))
            inRows_ = true;
        else
            xml_.skipCurrentElement();
    }
}

void PacketFileReader::setColumnText(int column, QStringView text) {
    try {
        current_[column] = packetTextValue(fields_.at(column), unmaskControls(text.toString()));
    } catch (const Exception& e) {
        fail(e.message());
    }
}

int PacketFileReader::readRowByColumn(const QXmlStreamAttributes& a) {
    for (int i = 0; i < fields_.size(); ++i) {
        if (a.hasAttribute(attributes_.at(i)))
            setColumnText(i, a.value(attributes_.at(i)));
        else
            current_[i] = QVariant();
    }
    return a.value(QLatin1String("RowState")).toInt();
}

int PacketFileReader::readRowByAttribute(const QXmlStreamAttributes& a) {
    int state = 0;
    seen_.fill(false);
    int expected = 0;
    for (const QXmlStreamAttribute& attribute : a) {
        const QStringView name = attribute.qualifiedName();
        if (name == QLatin1String("RowState")) state = attribute.value().toInt();
        // Writers put the columns in order: the next column is tried first.
        const int i = expected < fields_.size() && name == attributes_.at(expected)
                          ? expected
                          : static_cast<int>(attributes_.indexOf(name));
        if (i < 0) continue;
        seen_[i] = true;
        expected = i + 1;
        setColumnText(i, attribute.value());
    }
    for (int i = 0; i < fields_.size(); ++i) {
        if (!seen_.at(i)) current_[i] = QVariant();
    }
    return state;
}

bool PacketFileReader::nextXml(QList<QVariant>& row) {
    current_.resize(fields_.size());
    while (!done_) {
        if (!nextRowElement()) {
            done_ = true;
            break;
        }
        const QXmlStreamAttributes a = xml_.attributes();
        const int state = uniqueAttributes_ ? readRowByAttribute(a) : readRowByColumn(a);
        xml_.skipCurrentElement();
        if (state & (kRowOriginal | kRowDeleted)) continue;
        row = current_;
        return true;
    }
    if (xml_.hasError()) fail(quoted(xml_.errorString()));
    return false;
}

bool PacketFileReader::next(QList<QVariant>& row) {
    if (whole_) {
        if (wholeRow_ >= whole_->rowCount()) return false;
        row.resize(fields_.size());
        for (int i = 0; i < fields_.size(); ++i) row[i] = whole_->value(wholeRow_, i);
        ++wholeRow_;
        return true;
    }
    if (scanner_) {
        switch (scanner_->next(row)) {
            case RowScanner::Step::Row:
                return true;
            case RowScanner::Step::End:
                scanner_.reset();
                done_ = true;
                return false;
            case RowScanner::Step::HandOver: {
                const qint64 skip = scanner_->rowsRead();
                scanner_.reset();
                openXml(skip);
            }
        }
    }
    try {
        return nextXml(row);
    } catch (const Exception& e) {
        throw Exception(Messages::format("CDS_BAD_PACKET", {path_, e.message()}));
    }
}

qint64 CountPacketRows(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return -1;
    static const QByteArray kRow("<ROW");
    qint64 rows = 0;
    QByteArray carry;
    for (;;) {
        QByteArray bytes = file.read(1 << 20);
        if (bytes.isEmpty()) break;
        bytes.prepend(carry);
        for (qsizetype at = bytes.indexOf(kRow); at >= 0; at = bytes.indexOf(kRow, at + 1)) {
            // "<ROWDATA" is no row.
            if (at + 4 >= bytes.size()) break;
            const char c = bytes.at(at + 4);
            if (c == ' ' || c == '/' || c == '>') ++rows;
        }
        carry = bytes.right(4);
    }
    return file.error() == QFile::NoError ? rows : -1;
}

}  // namespace cds
