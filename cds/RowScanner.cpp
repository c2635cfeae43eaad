// Reading the rows of a data packet straight from its bytes (see RowScanner.h).

#include "cds/RowScanner.h"

#include <QSet>
#include <QXmlStreamReader>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "cds/ValueText.h"
#include "util/Errors.h"
#include "util/Messages.h"

namespace cds::detail {

bool isUtf8File(const QString& path, bool& utf8) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) return false;
    std::vector<char> buffer(static_cast<size_t>(kScanBufferSize));
    qsizetype carried = 0;
    for (;;) {
        const qint64 n =
            file.read(buffer.data() + carried, static_cast<qint64>(buffer.size()) - carried);
        if (n < 0) return false;
        const qsizetype size = carried + n;
        if (n == 0) {
            utf8 = QByteArrayView(buffer.data(), carried).isValidUtf8();
            return true;
        }
        // A sequence cut at the end of the piece is checked with the next piece.
        qsizetype cut = size;
        for (qsizetype i = size - 1; i >= 0 && i >= size - 4; --i) {
            if ((static_cast<unsigned char>(buffer[static_cast<size_t>(i)]) & 0xC0) != 0x80) {
                cut = i;
                break;
            }
        }
        if (!QByteArrayView(buffer.data(), cut).isValidUtf8()) {
            utf8 = false;
            return true;
        }
        carried = size - cut;
        memmove(buffer.data(), buffer.data() + cut, static_cast<size_t>(carried));
    }
}

bool readPacketHead(QXmlStreamReader& xml, QList<ParsedField>& fields, bool& plain) {
    plain = true;
    while (!xml.atEnd() && xml.readNext() != QXmlStreamReader::StartElement) {
        if (xml.tokenType() == QXmlStreamReader::DTD) plain = false;
        if (xml.tokenType() == QXmlStreamReader::StartDocument) {
            const QStringView encoding = xml.documentEncoding();
            if (!encoding.isEmpty() && encoding.compare(u"UTF-8", Qt::CaseInsensitive) != 0)
                plain = false;
        }
    }
    if (!xml.isStartElement() || xml.name() != QLatin1String("DATAPACKET"))
        failAt(xml, Messages::text("CDS_NO_DATAPACKET"));
    bool haveMeta = false;
    while (xml.readNextStartElement()) {
        if (xml.name() == QLatin1String("METADATA")) {
            if (haveMeta) failAt(xml, Messages::text("CDS_METADATA_TWICE"));
            readMetadata(xml, fields);
            haveMeta = true;
        } else if (xml.name() == QLatin1String("ROWDATA")) {
            if (!haveMeta) failAt(xml, Messages::text("CDS_NO_METADATA"));
            return true;
        } else {
            xml.skipCurrentElement();
        }
    }
    if (xml.hasError()) failAt(xml, quoted(xml.errorString()));
    if (!haveMeta) failAt(xml, Messages::text("CDS_NO_METADATA"));
    return false;
}

namespace {

constexpr qsizetype kMaxHead = 16 * 1024 * 1024;

[[nodiscard]] bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

const char* skipBlanks(const char* p, const char* end) {
    while (p < end && isBlank(*p)) ++p;
    return p;
}

[[nodiscard]] bool isNameStart(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

[[nodiscard]] bool isNameChar(char c) {
    return isNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

// True when name is an attribute name the quick way reads: an XML name without a namespace
// prefix, and neither a namespace declaration nor the change-log attribute. Whether a name
// beyond ASCII is an XML name is left to the XML reader.
[[nodiscard]] bool isQuickName(const QString& name) {
    if (name.isEmpty() || name == QLatin1String("xmlns") || name == QLatin1String("RowState") ||
        name.contains(':'))
        return false;
    bool ascii = true;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar c = name.at(i);
        if (c.unicode() >= 0x80)
            ascii = false;
        else if (i == 0 ? !isNameStart(c.toLatin1()) : !isNameChar(c.toLatin1()))
            return false;
    }
    if (ascii) return true;
    QXmlStreamReader xml(QStringLiteral("<x %1=\"\"/>").arg(name));
    return xml.readNextStartElement() && !xml.hasError() && xml.attributes().size() == 1 &&
           xml.attributes().at(0).qualifiedName() == name;
}

// A byte of an attribute name as the quick way reads it: ASCII name characters and any byte of
// a character beyond ASCII (such a name counts only when it is one of the columns').
[[nodiscard]] bool isNameByte(char c) {
    return isNameChar(c) || static_cast<unsigned char>(c) >= 0x80;
}

// The bytes at p begin with text; More when they end before it could be told.
enum class Match { Yes, No, More };
Match startsWith(const char* p, const char* end, const char* text, qsizetype size) {
    const qsizetype have = std::min<qsizetype>(end - p, size);
    if (memcmp(p, text, static_cast<size_t>(have)) != 0) return Match::No;
    return have == size ? Match::Yes : Match::More;
}

// Appends the character code as UTF-8.
void appendUtf8(QByteArray& out, uint code) {
    if (code < 0x80) {
        out += char(code);
    } else if (code < 0x800) {
        out += char(0xC0 | (code >> 6));
        out += char(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += char(0xE0 | (code >> 12));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    } else {
        out += char(0xF0 | (code >> 18));
        out += char(0x80 | ((code >> 12) & 0x3F));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    }
}

// The masked control characters (see maskControlReferences) U+FDD0 to U+FDEF.
constexpr uint kMaskBase = 0xFDD0;

// Whether the value byte c may need decoding: '&', '<', a control character or the lead byte of
// U+FDD0 to U+FFFF.
[[nodiscard]] bool needsDecoding(unsigned char c) {
    return c == '&' || c == '<' || c < 0x20 || c == 0xEF;
}

// The first byte from p on that closes a value quoted by quote or may need decoding; end when
// there is none.
const char* findValueStop(const char* p, const char* end, char quote) {
#if defined(__SSE2__)
    // Sixteen bytes at a time: values are mostly plain text of some length.
    const __m128i quotes = _mm_set1_epi8(quote), amps = _mm_set1_epi8('&'),
                  lts = _mm_set1_epi8('<'), leads = _mm_set1_epi8(char(0xEF)),
                  flip = _mm_set1_epi8(char(0x80)), controls = _mm_set1_epi8(char(0x20 ^ 0x80));
    for (; end - p >= 16; p += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i hit = _mm_or_si128(
            _mm_or_si128(_mm_cmpeq_epi8(v, quotes), _mm_cmpeq_epi8(v, amps)),
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, lts), _mm_cmpeq_epi8(v, leads)),
                         _mm_cmplt_epi8(_mm_xor_si128(v, flip), controls)));
        const int mask = _mm_movemask_epi8(hit);
        if (mask != 0) return p + __builtin_ctz(static_cast<unsigned>(mask));
    }
#endif
    for (; p < end; ++p) {
        if (*p == quote || needsDecoding(static_cast<unsigned char>(*p))) return p;
    }
    return end;
}

[[nodiscard]] bool isXmlChar(uint code) {
    return code == 0x9 || code == 0xA || code == 0xD || (code >= 0x20 && code <= 0xD7FF) ||
           (code >= 0xE000 && code <= 0xFFFD) || (code >= 0x10000 && code <= 0x10FFFF);
}

}  // namespace

std::unique_ptr<RowScanner> RowScanner::open(const QString& path) {
    std::unique_ptr<RowScanner> scanner(new RowScanner);
    scanner->file_.setFileName(path);
    if (!scanner->file_.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) return nullptr;
    scanner->buffer_.resize(static_cast<size_t>(kScanBufferSize));
    try {
        if (!scanner->readHead()) return nullptr;
    } catch (const Exception&) {
        return nullptr;  // the XML reader reports what is wrong
    }
    return scanner;
}

bool RowScanner::readHead() {
    // The head ends with the first "<ROWDATA>"; the XML reader, given the bytes up to there,
    // must stand on that very element (anything that makes it no element, such as a comment
    // around it, leaves the reader short of it).
    static const QByteArray kRowData("<ROWDATA");
    qsizetype at = -1;
    for (;;) {
        const QByteArrayView have(buffer_.data(), end_);
        at = have.indexOf(kRowData);
        if (at >= 0 && at + kRowData.size() < end_) break;
        if (end_ > kMaxHead) return false;
        const char* keep = buffer_.data();
        if (!fill(keep)) return false;
    }
    const qsizetype headEnd = at + kRowData.size() + 1;
    if (buffer_[static_cast<size_t>(headEnd - 1)] != '>') return false;
    const QByteArray head(buffer_.data(), headEnd);
    if (head.contains('\0')) return false;
    QXmlStreamReader xml;
    xml.addData(maskControlReferences(head));
    bool plain = false;
    if (!readPacketHead(xml, fields_, plain) || !plain || xml.hasError() ||
        xml.qualifiedName() != QLatin1String("ROWDATA"))
        return false;
    // The element the reader stands on must be the one that ends the head (and not, say, an
    // earlier ROWDATA with a namespace prefix).
    xml.readNext();
    if (xml.error() != QXmlStreamReader::PrematureEndOfDocumentError) return false;
    QStringList attributes;
    for (const ParsedField& f : fields_) {
        attributes.append(f.attribute);
        names_.append(isQuickName(f.attribute) ? f.attribute.toUtf8() : QByteArray());
    }
    // Columns sharing an attribute take the same value: left to the XML reader.
    if (QSet<QString>(attributes.cbegin(), attributes.cend()).size() != attributes.size())
        return false;
    seen_.assign(static_cast<size_t>(fields_.size()), 0);
    begin_ = headEnd;
    return true;
}

bool RowScanner::fill(const char*& keep) {
    if (eof_) return false;
    const qsizetype kept = buffer_.data() + end_ - keep;
    const qsizetype from = keep - buffer_.data();
    if (from > 0) memmove(buffer_.data(), keep, static_cast<size_t>(kept));
    begin_ -= from;
    end_ = kept;
    keep = buffer_.data();
    if (static_cast<qsizetype>(buffer_.size()) - end_ < kScanBufferSize / 2)
        buffer_.resize(buffer_.size() * 2);
    const qint64 n = file_.read(buffer_.data() + end_, static_cast<qint64>(buffer_.size()) - end_);
    if (n <= 0) {
        eof_ = true;
        return false;
    }
    end_ += n;
    return true;
}

RowScanner::Step RowScanner::next(QList<QVariant>& row) {
    for (;;) {
        const char* const end = buffer_.data() + end_;
        const char* p = skipBlanks(buffer_.data() + begin_, end);
        begin_ = p - buffer_.data();
        Scan scan = Scan::More;
        if (p + 5 <= end && memcmp(p, "<ROW", 4) == 0 &&
            (isBlank(p[4]) || p[4] == '/' || p[4] == '>')) {
            row.resize(fields_.size());
            scan = scanRow(p, end, row);
            if (scan == Scan::Ok) {
                ++rowsRead_;
                begin_ = p - buffer_.data();
                return Step::Row;
            }
        } else if (p + 2 <= end && p[0] == '<' && p[1] == '/') {
            scan = scanEnd(p, end);
            if (scan == Scan::Ok) return Step::End;
        } else if (p + 5 <= end) {
            scan = Scan::Bad;
        }
        if (scan == Scan::Bad) return Step::HandOver;
        const char* keep = buffer_.data() + begin_;
        if (!fill(keep)) return Step::HandOver;
    }
}

RowScanner::Scan RowScanner::scanEnd(const char*& p, const char* end) {
    // </ROWDATA> </DATAPACKET>: what follows the root is not read.
    for (const char* tag : {"</ROWDATA", "</DATAPACKET"}) {
        const qsizetype size = static_cast<qsizetype>(strlen(tag));
        p = skipBlanks(p, end);
        const Match m = startsWith(p, end, tag, size);
        if (m != Match::Yes) return m == Match::No ? Scan::Bad : Scan::More;
        p = skipBlanks(p + size, end);
        if (p == end) return Scan::More;
        if (*p++ != '>') return Scan::Bad;
    }
    return Scan::Ok;
}

RowScanner::Scan RowScanner::scanRow(const char*& p, const char* end, QList<QVariant>& row) {
    std::fill(seen_.begin(), seen_.end(), 0);
    expected_ = 0;
    p += 4;
    for (;;) {
        const char* const before = p;
        p = skipBlanks(p, end);
        if (p == end) return Scan::More;
        if (*p == '/') {
            if (p + 1 == end) return Scan::More;
            if (p[1] != '>') return Scan::Bad;
            p += 2;
            break;
        }
        if (*p == '>') {
            // <ROW ...> </ROW>
            p = skipBlanks(p + 1, end);
            const Match m = startsWith(p, end, "</ROW", 5);
            if (m != Match::Yes) return m == Match::No ? Scan::Bad : Scan::More;
            p = skipBlanks(p + 5, end);
            if (p == end) return Scan::More;
            if (*p++ != '>') return Scan::Bad;
            break;
        }
        if (p == before) return Scan::Bad;  // attributes are parted by blanks
        const Scan scan = scanAttribute(p, end, row);
        if (scan != Scan::Ok) return scan;
    }
    for (qsizetype i = 0; i < fields_.size(); ++i) {
        if (!seen_[static_cast<size_t>(i)]) row[i] = QVariant();
    }
    return Scan::Ok;
}

int RowScanner::columnOf(const char* name, qsizetype size) {
    for (int i = 0; i < names_.size(); ++i) {
        const QByteArray& n = names_.at(i);
        if (n.size() == size && memcmp(n.constData(), name, static_cast<size_t>(size)) == 0)
            return i;
    }
    return -1;
}

RowScanner::Scan RowScanner::scanAttribute(const char*& p, const char* end, QList<QVariant>& row) {
    const char* const name = p;
    int column = -1;
    // Writers put the columns in order: the next column is tried first.
    if (expected_ < names_.size()) {
        const QByteArray& next = names_.at(expected_);
        if (!next.isEmpty() && end - p > next.size() && p[next.size()] == '=' &&
            memcmp(p, next.constData(), static_cast<size_t>(next.size())) == 0) {
            column = expected_;
            p += next.size();
        }
    }
    if (column < 0) {
        if (!isNameStart(*p) && static_cast<unsigned char>(*p) < 0x80) return Scan::Bad;
        while (p < end && isNameByte(*p)) ++p;
        column = columnOf(name, p - name);
    }
    p = skipBlanks(p, end);
    if (p == end) return Scan::More;
    if (*p != '=') return Scan::Bad;
    p = skipBlanks(p + 1, end);
    if (p == end) return Scan::More;
    const char quote = *p++;
    if (quote != '"' && quote != '\'') return Scan::Bad;
    // An attribute of no column (such as RowState) or one given twice: left to the XML reader.
    if (column < 0 || seen_[static_cast<size_t>(column)]) return Scan::Bad;
    const char* value = nullptr;
    qsizetype size = 0;
    const Scan scan = scanValue(p, end, quote, value, size);
    if (scan != Scan::Ok) return scan;
    try {
        row[column] = packetBytesValue(fields_.at(column).def, value, size);
    } catch (const Exception&) {
        return Scan::Bad;  // the XML reader raises it with the line
    }
    seen_[static_cast<size_t>(column)] = 1;
    expected_ = column + 1;
    return Scan::Ok;
}

RowScanner::Scan RowScanner::scanValue(const char*& p, const char* end, char quote,
                                       const char*& value, qsizetype& size) {
    // Most values hold nothing to decode: they are taken as they stand in the buffer.
    const char* const start = p;
    p = findValueStop(p, end, quote);
    if (p == end) return Scan::More;
    if (*p == quote) {
        value = start;
        size = p - start;
        ++p;
        return Scan::Ok;
    }
    decoded_.clear();
    decoded_.append(start, p - start);
    while (p < end) {
        const char* const stop = findValueStop(p, end, quote);
        decoded_.append(p, stop - p);
        p = stop;
        if (p == end) break;
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c == static_cast<unsigned char>(quote)) {
            ++p;
            value = decoded_.constData();
            size = decoded_.size();
            return Scan::Ok;
        }
        if (c == '<') return Scan::Bad;
        if (c == '&') {
            const Scan scan = scanReference(p, end);
            if (scan != Scan::Ok) return scan;
        } else if (c == '\t' || c == '\n') {
            // Line ends and tabs in a value read as blanks; CR LF is one line end.
            decoded_ += ' ';
            ++p;
        } else if (c == '\r') {
            if (p + 1 == end) return Scan::More;
            decoded_ += ' ';
            p += p[1] == '\n' ? 2 : 1;
        } else if (c < 0x20) {
            return Scan::Bad;
        } else if (c == 0xEF) {
            if (end - p < 3) return Scan::More;
            const unsigned char b1 = static_cast<unsigned char>(p[1]);
            const unsigned char b2 = static_cast<unsigned char>(p[2]);
            if (b1 == 0xB7 && b2 >= 0x90 && b2 <= 0xAF) {
                decoded_ += char(b2 - 0x90);  // a masked control character stands for itself
            } else if (b1 == 0xBF && (b2 == 0xBE || b2 == 0xBF)) {
                return Scan::Bad;  // U+FFFE and U+FFFF are no XML characters
            } else {
                decoded_.append(p, 3);
            }
            p += 3;
        }
    }
    return Scan::More;
}

RowScanner::Scan RowScanner::scanReference(const char*& p, const char* end) {
    // p stands on '&'. Longer references than these are left to the XML reader.
    constexpr qsizetype kLongest = 11;  // &#x10FFFF; and &#1114111;
    const char* semicolon = static_cast<const char*>(
        memchr(p, ';', static_cast<size_t>(std::min<qsizetype>(end - p, kLongest))));
    if (!semicolon) return end - p < kLongest ? Scan::More : Scan::Bad;
    const QByteArrayView name(p + 1, semicolon - p - 1);
    const char* const after = semicolon + 1;
    static const struct {
        const char* name;
        char c;
    } kEntities[] = {{"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}};
    for (const auto& e : kEntities) {
        if (name == QByteArrayView(e.name)) {
            decoded_ += e.c;
            p = after;
            return Scan::Ok;
        }
    }
    if (name.size() < 2 || name.at(0) != '#') return Scan::Bad;
    const bool hex = name.at(1) == 'x';
    const QByteArrayView digits = name.sliced(hex ? 2 : 1);
    if (digits.isEmpty() || digits.size() > (hex ? 6 : 7)) return Scan::Bad;
    uint code = 0;
    for (const char d : digits) {
        int v = -1;
        if (d >= '0' && d <= '9')
            v = d - '0';
        else if (hex && d >= 'a' && d <= 'f')
            v = d - 'a' + 10;
        else if (hex && d >= 'A' && d <= 'F')
            v = d - 'A' + 10;
        if (v < 0) return Scan::Bad;
        code = code * (hex ? 16 : 10) + static_cast<uint>(v);
    }
    if (code < 0x20 && code != 0x9 && code != 0xA && code != 0xD) {
        decoded_ += char(code);  // a control character XML cannot carry, masked when read
    } else if (!isXmlChar(code)) {
        return Scan::Bad;
    } else if (code >= kMaskBase && code < kMaskBase + 0x20) {
        decoded_ += char(code - kMaskBase);
    } else {
        appendUtf8(decoded_, code);
    }
    p = after;
    return Scan::Ok;
}

}  // namespace cds::detail
