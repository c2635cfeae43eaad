/*
 * Converts between text and typed column values and keeps the rows of a ClientDataSet in memory.
 * kTypes links each FieldType to its packet names for typeName and typeFromName. Text read from a
 * packet first tries the strict forms below, straight from the UTF-8 bytes, and only falls back to
 * the general valueFromText, which trims, parses and raises with the column's name. ClientDataSet
 * keeps fields_ and rows_ in step: every row holds exactly fieldCount() variants, and an invalid
 * variant stands for NULL, so columns must be added before any row.
 */
#include "cds/ClientDataSet.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "cds/ValueText.h"
#include "util/Digits.h"
#include "util/Errors.h"
#include "util/Messages.h"

namespace cds {

namespace {

// One row of kTypes; subType is empty for a plain type without a SUBTYPE attribute.
struct TypeEntry {
    FieldType type;
    const char* fieldType;
    const char* subType;
};

// Every supported type with its data packet names. The first entry of a name pair wins when
// reading, so the plain names come before their variants.
constexpr TypeEntry kTypes[] = {
    {FieldType::String, "string", ""},
    {FieldType::WideString, "string.uni", ""},
    {FieldType::Guid, "string", "Guid"},
    {FieldType::Int8, "i1", ""},
    {FieldType::Int16, "i2", ""},
    {FieldType::Int32, "i4", ""},
    {FieldType::Int64, "i8", ""},
    {FieldType::UInt8, "ui1", ""},
    {FieldType::UInt16, "ui2", ""},
    {FieldType::UInt32, "ui4", ""},
    {FieldType::AutoInc, "i4", "Autoinc"},
    {FieldType::Single, "r4", ""},
    {FieldType::Float, "r8", ""},
    {FieldType::Extended, "r10", ""},
    {FieldType::Currency, "r8", "Money"},
    {FieldType::Bcd, "fixed", ""},
    {FieldType::FmtBcd, "fixedFMT", ""},
    {FieldType::Date, "date", ""},
    {FieldType::Time, "time", ""},
    {FieldType::DateTime, "dateTime", ""},
    {FieldType::SqlTimeStamp, "SQLdateTime", ""},
    {FieldType::Boolean, "boolean", ""},
    {FieldType::Bytes, "bin.hex", ""},
    {FieldType::Blob, "bin.hex", "Binary"},
    {FieldType::Memo, "bin.hex", "Text"},
    {FieldType::WideMemo, "bin.hex", "WideText"},
    {FieldType::FmtMemo, "bin.hex", "Formatted"},
    {FieldType::Graphic, "bin.hex", "Graphics"},
    {FieldType::OleObject, "bin.hex", "Ole"},
};

// Range of an integer type.
void integerRange(FieldType type, qint64& low, qint64& high) {
    // Int32 and AutoInc take the default qint32 range; UInt32's upper bound 4294967295 still fits
    // in qint64, so one signed check covers every integer type.
    switch (type) {
        case FieldType::Int8:
            low = -128, high = 127;
            return;
        case FieldType::Int16:
            low = -32768, high = 32767;
            return;
        case FieldType::UInt8:
            low = 0, high = 255;
            return;
        case FieldType::UInt16:
            low = 0, high = 65535;
            return;
        case FieldType::UInt32:
            low = 0, high = 4294967295LL;
            return;
        case FieldType::Int64:
            low = std::numeric_limits<qint64>::min();
            high = std::numeric_limits<qint64>::max();
            return;
        default:
            low = std::numeric_limits<qint32>::min(), high = std::numeric_limits<qint32>::max();
    }
}

// Names the text as given, untrimmed, together with the column name.
[[noreturn]] void badValue(const FieldDef& def, const QString& text) {
    throw Exception(Messages::format("CDS_BAD_VALUE", {text, def.name}));
}

// Currency is r8 with SUBTYPE Money and is held as a double like the other floats.
[[nodiscard]] bool isFloatType(FieldType type) {
    return type == FieldType::Single || type == FieldType::Float || type == FieldType::Extended ||
           type == FieldType::Currency;
}

// Fixed-point values stay as their decimal text (see valueFromText), so no digit is lost to a
// double.
[[nodiscard]] bool isFixedType(FieldType type) {
    return type == FieldType::Bcd || type == FieldType::FmtBcd;
}

}  // namespace

// Text columns get the text unchanged, blanks and empty string included; every other type is
// trimmed first, and an empty or blank text gives NULL. The range check raises for an integer that
// parses but does not fit: "300" for an Int8 column fails because 300 > 127.
QVariant valueFromText(const FieldDef& def, const QString& text) {
    if (isTextType(def.type)) return text;
    const QString t = text.trimmed();
    if (t.isEmpty()) return QVariant();
    if (isIntegerType(def.type)) {
        qint64 v = 0;
        qint64 low = 0, high = 0;
        integerRange(def.type, low, high);
        if (!parseInteger(t, v) || v < low || v > high) badValue(def, text);
        return v;
    }
    if (isFloatType(def.type)) {
        double v = 0;
        if (!parseFloat(t, v)) badValue(def, text);
        return v;
    }
    if (isFixedType(def.type)) {
        QString v;
        if (!parseFixed(t, v)) badValue(def, text);
        return v;
    }
    switch (def.type) {
        case FieldType::Date: {
            QDate d;
            if (!parseDate(t, d)) {
                // Some writers store a date column with a time part.
                QDateTime dt;
                if (!parseDateTime(t, dt)) badValue(def, text);
                // Only the date part is kept; the time part is dropped.
                d = dt.date();
            }
            return d;
        }
        case FieldType::Time: {
            QTime v;
            if (!parseTime(t, v)) badValue(def, text);
            return v;
        }
        case FieldType::DateTime:
        case FieldType::SqlTimeStamp: {
            QDateTime v;
            if (!parseDateTime(t, v)) badValue(def, text);
            return v;
        }
        case FieldType::Boolean: {
            bool v = false;
            if (!parseBoolean(t, v)) badValue(def, text);
            return v;
        }
        // Reached by the binary types only (Bytes, Blob, Graphic, OleObject), since the memos are
        // text types and return earlier.
        default: {
            QByteArray v;
            if (!parseBase64(t, v)) badValue(def, text);
            return v;
        }
    }
}

// In a packet an absent attribute is NULL, so a present but empty attribute of a binary column is
// an empty byte array; for other non-text types an empty text still becomes NULL through
// valueFromText.
QVariant packetTextValue(const FieldDef& def, const QString& text) {
    if (text.isEmpty() && isBinaryType(def.type)) return QByteArray("");
    return valueFromText(def, text);
}

namespace {

// The digits from p on: the first byte after them.
const char* skipDigits(const char* p, const char* end) {
    while (p < end && static_cast<unsigned>(static_cast<unsigned char>(*p) - '0') <= 9) ++p;
    return p;
}

// The forms below are those our writer and the original writers use; any other text takes the
// general way of valueFromText, which gives the same values for these forms.

// -d{1,18}
[[nodiscard]] bool plainInteger(const char* p, qsizetype size, qint64& value) {
    // At most 18 digits keeps v * 10 + digit below 10^18, which cannot overflow qint64; a lone "-"
    // fails because no digit follows it. Leading zeros are accepted: "-007" gives -7.
    const char* const end = p + size;
    const bool negative = size > 0 && *p == '-';
    const char* digits = p + (negative ? 1 : 0);
    if (digits == end || end - digits > 18 || skipDigits(digits, end) != end) return false;
    qint64 v = 0;
    for (const char* q = digits; q < end; ++q) v = v * 10 + (*q - '0');
    value = negative ? -v : v;
    return true;
}

// -d+(.d+)? with an optional exponent e[+-]d{1,3}, a normal number or a positive zero.
[[nodiscard]] bool plainFloat(const char* p, qsizetype size, double& value) {
    const char* const end = p + size;
    // A text longer than 40 bytes is left to the general path.
    if (size == 0 || size > 40) return false;
    const char* q = p + (*p == '-' ? 1 : 0);
    const char* after = skipDigits(q, end);
    if (after == q) return false;
    if (after < end && *after == '.') {
        q = after + 1;
        after = skipDigits(q, end);
        if (after == q) return false;
    }
    if (after < end && (*after == 'e' || *after == 'E')) {
        q = after + 1;
        if (q < end && (*q == '+' || *q == '-')) ++q;
        after = skipDigits(q, end);
        // More than three exponent digits falls to the general path.
        if (after == q || after - q > 3) return false;
    }
    if (after != end) return false;
    const auto [stop, error] = std::from_chars(p, end, value);
    if (error != std::errc() || stop != end || !std::isfinite(value)) return false;
    // A negative zero and a subnormal value answer false, so packetBytesValue hands them to
    // valueFromText instead.
    if (value == 0) return !std::signbit(value);
    return std::fabs(value) >= std::numeric_limits<double>::min();
}

// -d+(.d+)?
[[nodiscard]] bool plainFixed(const char* p, qsizetype size) {
    const char* const end = p + size;
    // Both sides of the point need digits: "1." and ".5" are not plain and take the general path;
    // the text itself becomes the value.
    const char* q = p + (size > 0 && *p == '-' ? 1 : 0);
    const char* after = skipDigits(q, end);
    if (after == q) return false;
    if (after == end) return true;
    if (*after != '.') return false;
    return after + 1 < end && skipDigits(after + 1, end) == end;
}

// yyyyMMdd
[[nodiscard]] bool plainDate(const char* p, qsizetype size, QDate& value) {
    if (size != 8) return false;
    const int y = DigitsAt(p, 4), m = DigitsAt(p + 4, 2), d = DigitsAt(p + 6, 2);
    // A negative result of DigitsAt is treated as a failure; QDate then rejects impossible days,
    // so "20230230" is refused.
    if (y < 0 || m < 0 || d < 0) return false;
    value = QDate(y, m, d);
    return value.isValid();
}

// hh:mm:ss or hh:mm:sszzz
[[nodiscard]] bool plainTime(const char* p, qsizetype size, QTime& value) {
    // The size is checked before p[2] and p[5] are read, so no byte beyond the text is touched. In
    // the 11-byte form the milliseconds follow the seconds directly: "12:30:05123" gives
    // 12:30:05.123.
    if ((size != 8 && size != 11) || p[2] != ':' || p[5] != ':') return false;
    const int h = DigitsAt(p, 2), m = DigitsAt(p + 3, 2), s = DigitsAt(p + 6, 2);
    const int ms = size == 8 ? 0 : DigitsAt(p + 8, 3);
    if (h < 0 || m < 0 || s < 0 || ms < 0) return false;
    value = QTime(h, m, s, ms);
    return value.isValid();
}

// yyyyMMddThh:mm:sszzz
[[nodiscard]] bool plainDateTime(const char* p, qsizetype size, QDateTime& value) {
    QDate d;
    QTime t;
    // 8 date bytes + 'T' + 11 time bytes = 20; the value is taken as UTC.
    if (size != 20 || p[8] != 'T' || !plainDate(p, 8, d) || !plainTime(p + 9, 11, t)) return false;
    value = QDateTime(d, t, Qt::UTC);
    return value.isValid();
}

// Base64 without blanks.
[[nodiscard]] bool plainBase64(const char* p, qsizetype size, QByteArray& value) {
    // Any byte outside the Base64 alphabet, such as a blank or line break, leaves the text to the
    // general parser.
    for (qsizetype i = 0; i < size; ++i) {
        const char c = p[i];
        const bool alphabet = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                              (c >= '0' && c <= '9') || c == '+' || c == '/' || c == '=';
        if (!alphabet) return false;
    }
    const auto result = QByteArray::fromBase64Encoding(QByteArray::fromRawData(p, size),
                                                       QByteArray::AbortOnBase64DecodingErrors);
    if (!result) return false;
    value = *result;
    return true;
}

// The value of a plain form; invalid when the text is not in one.
QVariant plainValue(const FieldDef& def, const char* p, qsizetype size) {
    // An out-of-range integer gives an invalid variant here too, so the general path parses it
    // again and raises with the message.
    if (isIntegerType(def.type)) {
        qint64 v = 0, low = 0, high = 0;
        integerRange(def.type, low, high);
        if (plainInteger(p, size, v) && v >= low && v <= high) return v;
        return QVariant();
    }
    if (isFloatType(def.type)) {
        double v = 0;
        return plainFloat(p, size, v) ? QVariant(v) : QVariant();
    }
    if (isFixedType(def.type))
        return plainFixed(p, size) ? QVariant(QString::fromLatin1(p, size)) : QVariant();
    switch (def.type) {
        case FieldType::Date: {
            QDate v;
            return plainDate(p, size, v) ? QVariant(v) : QVariant();
        }
        case FieldType::Time: {
            QTime v;
            return plainTime(p, size, v) ? QVariant(v) : QVariant();
        }
        case FieldType::DateTime:
        case FieldType::SqlTimeStamp: {
            QDateTime v;
            return plainDateTime(p, size, v) ? QVariant(v) : QVariant();
        }
        case FieldType::Boolean:
            // Only the upper-case forms are plain; every other spelling goes the general way.
            if (size == 4 && memcmp(p, "TRUE", 4) == 0) return true;
            if (size == 5 && memcmp(p, "FALSE", 5) == 0) return false;
            return QVariant();
        default: {
            QByteArray v;
            // An empty text is not taken here; packetTextValue turns it into an empty byte array.
            return size > 0 && plainBase64(p, size, v) ? QVariant(v) : QVariant();
        }
    }
}

}  // namespace

// Text columns are converted directly, without trimming. For the other types, the plain forms are
// parsed from the bytes without building a QString first, and anything else goes the general way.
QVariant packetBytesValue(const FieldDef& def, const char* utf8, qsizetype size) {
    if (isTextType(def.type)) return QString::fromUtf8(utf8, size);
    QVariant v = plainValue(def, utf8, size);
    if (v.isValid()) return v;
    return packetTextValue(def, QString::fromUtf8(utf8, size));
}

// Answers the names of the first kTypes entry for type; a type missing from the table is written
// as a plain string.
TypeName typeName(FieldType type) {
    for (const TypeEntry& e : kTypes) {
        if (e.type == type) return {QLatin1String(e.fieldType), QLatin1String(e.subType)};
    }
    return {QStringLiteral("string"), QString()};
}

// The retry with an empty subtype recurses at most once: "i4" with SUBTYPE "Foo" matches nothing
// and is then read as ("i4", "") = Int32.
bool typeFromName(const QString& fieldType, const QString& subType, FieldType& type) {
    // Type names are matched without regard to case, as other readers of the format do
    // ("dateTime" and "datetime" both occur). An unknown SUBTYPE falls back to the plain type.
    for (const TypeEntry& e : kTypes) {
        if (fieldType.compare(QLatin1String(e.fieldType), Qt::CaseInsensitive) == 0 &&
            subType.compare(QLatin1String(e.subType), Qt::CaseInsensitive) == 0) {
            type = e.type;
            return true;
        }
    }
    if (subType.isEmpty()) return false;
    return typeFromName(fieldType, QString(), type);
}

bool isIntegerType(FieldType type) {
    switch (type) {
        case FieldType::Int8:
        case FieldType::Int16:
        case FieldType::Int32:
        case FieldType::Int64:
        case FieldType::UInt8:
        case FieldType::UInt16:
        case FieldType::UInt32:
        case FieldType::AutoInc:
            return true;
        default:
            return false;
    }
}

// The memos are text types, not binary ones, so an empty memo attribute reads as an empty string.
bool isBinaryType(FieldType type) {
    return type == FieldType::Bytes || type == FieldType::Blob || type == FieldType::Graphic ||
           type == FieldType::OleObject;
}

bool isTextType(FieldType type) {
    switch (type) {
        case FieldType::String:
        case FieldType::WideString:
        case FieldType::Guid:
        case FieldType::Memo:
        case FieldType::WideMemo:
        case FieldType::FmtMemo:
            return true;
        default:
            return false;
    }
}

void ClientDataSet::addField(const FieldDef& def) {
    // Every existing row holds exactly fieldCount() values, so a new column would leave them
    // short.
    if (!rows_.isEmpty()) throw Exception(Messages::text("CDS_FIELDS_FIXED"));
    fields_.append(def);
}

// A linear search; with two names differing only in case, the first column wins.
int ClientDataSet::fieldIndex(const QString& name) const {
    for (int i = 0; i < fieldCount(); ++i) {
        if (fields_.at(i).name.compare(name, Qt::CaseInsensitive) == 0) return i;
    }
    return -1;
}

int ClientDataSet::appendRow() {
    // The default-constructed variants are invalid, which is NULL.
    rows_.append(QList<QVariant>(fieldCount()));
    return rowCount() - 1;
}

void ClientDataSet::clear() {
    rows_.clear();
    fields_.clear();
}

void ClientDataSet::setValue(int row, int field, const QVariant& value) {
    const FieldDef& def = fields_.at(field);
    if (!value.isValid() || value.isNull()) {
        // A text column keeps an empty string that is not NULL; Qt reports such a string as
        // null only when it was never assigned.
        if (value.typeId() == QMetaType::QString && isTextType(def.type) &&
            !value.toString().isNull()) {
            rows_[row][field] = QString(QLatin1String(""));
        } else {
            rows_[row][field] = QVariant();
        }
        return;
    }
    const int id = value.typeId();
    QVariant stored;
    // A binary column takes a QByteArray as it is; any other variant for it goes through its text
    // below.
    if (isBinaryType(def.type) && id == QMetaType::QByteArray) {
        stored = value;
    } else if (isIntegerType(def.type) &&
               (id == QMetaType::Int || id == QMetaType::LongLong || id == QMetaType::UInt ||
                id == QMetaType::Short || id == QMetaType::UShort || id == QMetaType::Char ||
                id == QMetaType::SChar || id == QMetaType::UChar || id == QMetaType::Long)) {
        const qint64 n = value.toLongLong();
        qint64 low = 0, high = 0;
        integerRange(def.type, low, high);
        // A number beyond the column's range is refused with the message of its text.
        if (n < low || n > high) {
            // The range check in valueFromText then raises the same message a text value would
            // get.
            setText(row, field, QString::number(n));
            return;
        }
        stored = n;
    } else if (isFloatType(def.type) && (id == QMetaType::Double || id == QMetaType::Float)) {
        stored = value.toDouble();
    } else if (def.type == FieldType::Date && id == QMetaType::QDate) {
        stored = value;
    } else if (def.type == FieldType::Time && id == QMetaType::QTime) {
        stored = value;
    } else if ((def.type == FieldType::DateTime || def.type == FieldType::SqlTimeStamp) &&
               id == QMetaType::QDateTime) {
        // Kept as the wall-clock value in UTC, as setText keeps it; a local time in the hour
        // that summer time skips is invalid as local time but keeps its date and time. A
        // date-time without a date is no value.
        const QDateTime dt = value.toDateTime();
        // A date-time missing a valid date or time leaves stored invalid, so the field becomes
        // NULL.
        if (dt.date().isValid() && dt.time().isValid())
            stored = QDateTime(dt.date(), dt.time(), Qt::UTC);
    } else if (def.type == FieldType::Boolean && id == QMetaType::Bool) {
        stored = value;
    } else {
        // Every other pairing, such as a QString for an integer column, is converted through its
        // text form and may raise there.
        setText(row, field, variantText(value));
        return;
    }
    rows_[row][field] = stored;
}

QString ClientDataSet::text(int row, int field) const {
    const QVariant& v = rows_.at(row).at(field);
    // An invalid variant is NULL and reads as an empty string.
    if (!v.isValid()) return QString();
    return variantText(v);
}

void ClientDataSet::setText(int row, int field, const QString& text) {
    // The conversion runs before the assignment, so a text that raises leaves the old value in
    // place.
    rows_[row][field] = valueFromText(fields_.at(field), text);
}

}  // namespace cds
