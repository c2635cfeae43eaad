// Saving and loading the XML data packet of a ClientDataSet.
//
// Layout written:
//   <?xml version="1.0" encoding="UTF-8" standalone="yes"?>
//   <DATAPACKET Version="2.0"><METADATA><FIELDS>
//     <FIELD attrname="NAME" fieldtype="string" WIDTH="51"/> ...
//   </FIELDS><PARAMS/></METADATA><ROWDATA><ROW NAME="..."/> ...</ROWDATA></DATAPACKET>
// all on one line after the header, as the original writer does. The change log is never
// written. A column whose name is not an XML name gets an attribute name made of its letters
// and digits and the real name in `fieldname`.
//
// Reading follows the readers of the format: WIDTH, DECIMALS and SUBTYPE are taken in upper or
// lower case, type names without regard to case, `fieldname` (when given) is the column name
// and `attrname` the row attribute. Control characters other than tab, CR and LF, which XML 1.0
// cannot carry, are written as character references and read back. Of a change log only the
// current rows are kept: rows marked original (superseded by their modified row) or deleted are
// dropped. A packet saved in the ANSI form (Windows-1252, no encoding declared) is read too.

#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>
#include <QStringDecoder>
#include <QXmlStreamReader>
#include <algorithm>
#include <functional>

#include "cds/ClientDataSet.h"
#include "cds/PacketStream.h"
#include "cds/PacketXml.h"
#include "cds/ValueText.h"
#include "util/Cp1252.h"
#include "util/Errors.h"
#include "util/Messages.h"

namespace cds {

namespace detail {

// A plain text as a message in line form: one quoted item, its quotes doubled.
QString quoted(const QString& text) {
    return '"' + QString(text).replace(QLatin1Char('"'), QLatin1String("\"\"")) + '"';
}

[[nodiscard]] bool isNameStart(QChar c) {
    return c.isLetter() || c == '_' || c == ':';
}

[[nodiscard]] bool isNameChar(QChar c) {
    return isNameStart(c) || c.isDigit() || c == '-' || c == '.' || c == QChar(0xB7);
}

[[nodiscard]] bool isXmlName(const QString& s) {
    if (s.isEmpty() || !isNameStart(s[0]) || s.contains(':')) return false;
    for (QChar c : s) {
        if (!isNameChar(c)) return false;
    }
    // RowState is the change-log attribute of a row.
    return s != QLatin1String("RowState");
}

// Escapes text for a double-quoted attribute value. Line ends and tabs are written as
// character references so that readers do not normalise them to blanks.
void appendEscaped(QString& out, const QString& text) {
    // Runs of characters that need no escape are copied as a whole.
    const auto plain = [](QChar c) {
        const char16_t u = c.unicode();
        return u >= 0x20 && u != '&' && u != '<' && u != '>' && u != '"';
    };
    const QChar* const end = text.constData() + text.size();
    for (const QChar* p = text.constData(); p < end; ++p) {
        const QChar* run = p;
        while (p < end && plain(*p)) ++p;
        if (p > run) out.append(run, p - run);
        if (p == end) break;
        const QChar c = *p;
        switch (c.unicode()) {
            case '&':
                out += QLatin1String("&amp;");
                break;
            case '<':
                out += QLatin1String("&lt;");
                break;
            case '>':
                out += QLatin1String("&gt;");
                break;
            case '"':
                out += QLatin1String("&quot;");
                break;
            case '\r':
                out += QLatin1String("&#013;");
                break;
            case '\n':
                out += QLatin1String("&#010;");
                break;
            case '\t':
                out += QLatin1String("&#009;");
                break;
            default:
                if (c.unicode() < 0x20) {
                    out += QStringLiteral("&#%1;").arg(c.unicode(), 3, 10, QLatin1Char('0'));
                } else {
                    out += c;
                }
        }
    }
}

// XML 1.0 has no place for the control characters other than tab, CR and LF, not even as
// character references, yet texts in a database may hold them. They are written as character
// references like the others; before parsing, such references are turned into the
// noncharacters U+FDD0 + code (never found in real text) and turned back in the values.
constexpr char16_t kControlBase = 0xFDD0;

[[nodiscard]] bool isForbiddenControl(uint code) {
    return code < 0x20 && code != 9 && code != 10 && code != 13;
}

QByteArray maskControlReferences(const QByteArray& xml) {
    static const QRegularExpression reference(QStringLiteral("&#(x[0-9A-Fa-f]{1,6}|[0-9]{1,7});"));
    if (!xml.contains("&#")) return xml;
    const QString text = QString::fromUtf8(xml);
    QString out;
    qsizetype from = 0;
    for (auto it = reference.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const QString number = m.captured(1);
        const uint code =
            number.startsWith('x') ? number.mid(1).toUInt(nullptr, 16) : number.toUInt();
        if (!isForbiddenControl(code)) continue;
        out += QStringView(text).mid(from, m.capturedStart() - from);
        out += QChar(char16_t(kControlBase + code));
        from = m.capturedEnd();
    }
    if (from == 0) return xml;
    out += QStringView(text).mid(from);
    return out.toUtf8();
}

[[nodiscard]] bool isMaskedControl(QChar c) {
    return c.unicode() >= kControlBase && c.unicode() < kControlBase + 0x20;
}

QString unmaskControls(QString text) {
    // Most texts hold none: they are passed on without a copy.
    if (std::none_of(text.cbegin(), text.cend(), isMaskedControl)) return text;
    for (QChar& c : text) {
        if (isMaskedControl(c)) c = QChar(char16_t(c.unicode() - kControlBase));
    }
    return text;
}

void appendAttribute(QString& out, const QString& name, const QString& value) {
    out += ' ';
    out += name;
    out += QLatin1String("=\"");
    appendEscaped(out, value);
    out += '"';
}

// Attribute names for the columns: the column name when it is an XML name not yet taken,
// otherwise its letters and digits followed by a number where needed.
QStringList attributeNames(const QList<FieldDef>& fields) {
    QStringList names;
    QSet<QString> taken;
    for (const FieldDef& f : fields) {
        QString name = f.name;
        if (!isXmlName(name) || taken.contains(name)) {
            QString base;
            for (QChar c : f.name) base += isNameChar(c) && c != ':' ? c : QChar('_');
            if (base.isEmpty() || !isNameStart(base[0])) base.prepend('_');
            name = base;
            for (int n = 1; taken.contains(name) || name == QLatin1String("RowState"); ++n)
                name = base + QString::number(n);
        }
        taken.insert(name);
        names.append(name);
    }
    return names;
}

// A packet saved in the ANSI form (Windows-1252 bytes, without an encoding declaration or with
// an 8-bit one) as UTF-8; any other packet unchanged.
QByteArray asUtf8(const QByteArray& xml) {
    if (xml.startsWith("\xff\xfe") || xml.startsWith("\xfe\xff")) return xml;
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString decoded = utf8(xml);
    if (!utf8.hasError()) return xml;
    static const QRegularExpression declaration(
        QStringLiteral("^(\\s*<\\?xml[^>]*?)\\s+encoding\\s*=\\s*[\"']([^\"']*)[\"']"));
    QString text = FromCp1252(xml);
    const QRegularExpressionMatch m = declaration.match(text);
    if (m.hasMatch()) {
        static const QStringList eightBit = {"windows-1252", "cp1252",      "iso-8859-1",
                                             "latin1",       "iso-8859-15", "us-ascii"};
        if (!eightBit.contains(m.captured(2).toLower())) return xml;
        text.replace(m.capturedStart(), m.capturedLength(), m.captured(1));
    }
    return text.toUtf8();
}

// The attribute of a FIELD element in upper or lower case.
QString fieldAttribute(const QXmlStreamAttributes& a, const char* upper) {
    const QString up = QLatin1String(upper);
    if (a.hasAttribute(up)) return a.value(up).toString();
    return a.value(up.toLower()).toString();
}

// Raises the detail (a message in line form) with the line xml stands at.
[[noreturn]] void failAt(const QXmlStreamReader& xml, const QString& detail) {
    throw Exception(
        Messages::format("CDS_BAD_PACKET_DETAIL", {QString::number(xml.lineNumber()), detail}));
}

// Reads one FIELD element into fields.
void readField(QXmlStreamReader& xml, QList<ParsedField>& fields) {
    const QXmlStreamAttributes a = xml.attributes();
    ParsedField f;
    f.attribute = a.value(QLatin1String("attrname")).toString();
    if (f.attribute.isEmpty()) failAt(xml, Messages::text("CDS_FIELD_WITHOUT_NAME"));
    const QString realName = a.value(QLatin1String("fieldname")).toString();
    f.def.name = realName.isEmpty() ? f.attribute : realName;
    const QString type = a.value(QLatin1String("fieldtype")).toString();
    const QString subType = fieldAttribute(a, "SUBTYPE");
    if (!typeFromName(type, subType, f.def.type))
        failAt(xml, Messages::format("CDS_UNKNOWN_FIELDTYPE", {type, f.def.name}));
    f.def.size = fieldAttribute(a, "WIDTH").toInt();
    f.def.decimals = fieldAttribute(a, "DECIMALS").toInt();
    f.def.required =
        a.value(QLatin1String("required")).compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
    // A nested data set brings FIELDS of its own inside the FIELD element.
    while (xml.readNextStartElement()) {
        if (xml.name() == QLatin1String("FIELDS"))
            failAt(xml, Messages::format("CDS_UNKNOWN_FIELDTYPE", {type, f.def.name}));
        xml.skipCurrentElement();
    }
    fields.append(f);
}

// Reads the METADATA element (the reader stands on it) into fields.
void readMetadata(QXmlStreamReader& xml, QList<ParsedField>& fields) {
    bool haveFields = false;
    while (xml.readNextStartElement()) {
        if (xml.name() == QLatin1String("FIELDS")) {
            haveFields = true;
            while (xml.readNextStartElement()) {
                if (xml.name() == QLatin1String("FIELD"))
                    readField(xml, fields);
                else
                    xml.skipCurrentElement();
            }
        } else {
            xml.skipCurrentElement();
        }
    }
    if (xml.hasError()) failAt(xml, quoted(xml.errorString()));
    if (!haveFields) failAt(xml, Messages::text("CDS_NO_METADATA"));
}

// Reads the data packet; raises Exception with detail text (not yet naming the source).
class PacketReader {
  public:
    explicit PacketReader(const QByteArray& xml) : xml_(maskControlReferences(asUtf8(xml))) {}

    void read(QList<FieldDef>& fields, QList<QList<QVariant>>& rows) {
        if (!xml_.readNextStartElement() || xml_.name() != QLatin1String("DATAPACKET"))
            fail(Messages::text("CDS_NO_DATAPACKET"));
        bool haveMeta = false;
        while (xml_.readNextStartElement()) {
            if (xml_.name() == QLatin1String("METADATA")) {
                // A second column list would leave the rows read before it short of columns.
                if (haveMeta) fail(Messages::text("CDS_METADATA_TWICE"));
                readMetadata(xml_, fields_);
                haveMeta = true;
            } else if (xml_.name() == QLatin1String("ROWDATA")) {
                if (!haveMeta) fail(Messages::text("CDS_NO_METADATA"));
                readRows();
            } else {
                xml_.skipCurrentElement();
            }
        }
        if (xml_.hasError()) fail(quoted(xml_.errorString()));
        if (!haveMeta) fail(Messages::text("CDS_NO_METADATA"));
        for (const ParsedField& f : fields_) fields.append(f.def);
        rows = std::move(rows_);
    }

  private:
    // detail is a message in line form.
    [[noreturn]] void fail(const QString& detail) { failAt(xml_, detail); }

    void readRows() {
        while (xml_.readNextStartElement()) {
            if (xml_.name() != QLatin1String("ROW")) {
                xml_.skipCurrentElement();
                continue;
            }
            const QXmlStreamAttributes a = xml_.attributes();
            const int state = a.value(QLatin1String("RowState")).toInt();
            QList<QVariant> row(fields_.size());
            for (int i = 0; i < fields_.size(); ++i) {
                const ParsedField& f = fields_.at(i);
                if (!a.hasAttribute(f.attribute)) continue;
                try {
                    row[i] =
                        packetTextValue(f.def, unmaskControls(a.value(f.attribute).toString()));
                } catch (const Exception& e) {
                    fail(e.message());
                }
            }
            xml_.skipCurrentElement();
            // Of a change log only the current rows count: an original row is superseded
            // by its modified row, a deleted row is gone.
            if (state & (kRowOriginal | kRowDeleted)) continue;
            rows_.append(row);
        }
        if (xml_.hasError()) fail(quoted(xml_.errorString()));
    }

    QXmlStreamReader xml_;
    QList<ParsedField> fields_;
    QList<QList<QVariant>> rows_;
};

// Writes the data packet of fields and rows piece by piece to sink (UTF-8), so that a large
// table is never held twice in memory. Answers false as soon as sink does.
bool writePacket(const QList<FieldDef>& fields, const QList<QList<QVariant>>& rows,
                 const std::function<bool(const QByteArray&)>& sink) {
    constexpr qsizetype kPiece = 1 << 20;
    const QStringList attrs = attributeNames(fields);
    QString out = QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
        "<DATAPACKET Version=\"2.0\"><METADATA><FIELDS>");
    for (int i = 0; i < fields.size(); ++i) {
        const FieldDef& f = fields.at(i);
        const TypeName tn = typeName(f.type);
        out += QLatin1String("<FIELD");
        appendAttribute(out, QStringLiteral("attrname"), attrs.at(i));
        if (attrs.at(i) != f.name) appendAttribute(out, QStringLiteral("fieldname"), f.name);
        appendAttribute(out, QStringLiteral("fieldtype"), tn.fieldType);
        if (f.required) appendAttribute(out, QStringLiteral("required"), QStringLiteral("true"));
        if (!tn.subType.isEmpty()) appendAttribute(out, QStringLiteral("SUBTYPE"), tn.subType);
        if (f.size > 0) appendAttribute(out, QStringLiteral("WIDTH"), QString::number(f.size));
        if (f.decimals > 0)
            appendAttribute(out, QStringLiteral("DECIMALS"), QString::number(f.decimals));
        out += QLatin1String("/>");
    }
    out += QLatin1String("</FIELDS><PARAMS/></METADATA><ROWDATA>");
    for (const QList<QVariant>& row : rows) {
        out += QLatin1String("<ROW");
        for (int i = 0; i < fields.size(); ++i) {
            if (!row.at(i).isValid()) continue;
            appendAttribute(out, attrs.at(i), packetText(fields.at(i), row.at(i)));
        }
        out += QLatin1String("/>");
        if (out.size() >= kPiece) {
            if (!sink(out.toUtf8())) return false;
            out.clear();
        }
    }
    out += QLatin1String("</ROWDATA></DATAPACKET>\r\n");
    return sink(out.toUtf8());
}

}  // namespace detail

using namespace detail;

QByteArray ClientDataSet::toXml() const {
    QByteArray xml;
    // Appending to memory cannot fail.
    (void)writePacket(fields_, rows_, [&](const QByteArray& piece) {
        xml += piece;
        return true;
    });
    return xml;
}

void ClientDataSet::fromXml(const QByteArray& xml, const QString& source) {
    QList<FieldDef> fields;
    QList<QList<QVariant>> rows;
    try {
        PacketReader(xml).read(fields, rows);
    } catch (const Exception& e) {
        throw Exception(Messages::format("CDS_BAD_PACKET", {source, e.message()}));
    }
    fields_ = std::move(fields);
    rows_ = std::move(rows);
}

void ClientDataSet::saveToFile(const QString& path) const {
    QSaveFile file(path);
    const bool written =
        file.open(QIODevice::WriteOnly) &&
        writePacket(fields_, rows_,
                    [&](const QByteArray& piece) { return file.write(piece) == piece.size(); }) &&
        // The last bytes wait in the file's buffer; commit would put the file in place even when
        // the disk refuses them, so they are flushed and checked first.
        file.flush() && file.commit();
    if (!written) throw Exception(Messages::format("CDS_WRITE_ERROR", path));
}

namespace {

// Reads what is left of file into bytes, at most limit bytes; false when it cannot be read or holds
// more. Never holds more than one piece beyond the limit, whatever the file says its size is.
[[nodiscard]] bool readAtMost(QFile& file, qint64 limit, QByteArray& bytes) {
    constexpr qint64 kPiece = 1024 * 1024;
    const qint64 expected = qMax<qint64>(0, file.size() - file.pos());
    if (expected > limit) return false;
    // Room for the last piece too: the array is not moved while it fills.
    bytes.reserve(expected + kPiece);
    for (;;) {
        const qsizetype at = bytes.size();
        bytes.resize(at + kPiece);
        const qint64 got = file.read(bytes.data() + at, kPiece);
        bytes.resize(at + qMax<qint64>(got, 0));
        if (got < 0 || bytes.size() > limit) return false;
        if (got == 0) return true;
    }
}

}  // namespace

void ClientDataSet::loadFromFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) throw Exception(Messages::format("CDS_READ_ERROR", path));
    QByteArray xml;
    if (!readAtMost(file, kMaxPacketInMemory, xml))
        throw Exception(Messages::format("CDS_READ_ERROR", path));
    fromXml(xml, path);
}

}  // namespace cds
