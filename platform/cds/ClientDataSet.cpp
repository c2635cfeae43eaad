/*
 * Maps the column types of a data packet to and from their names, and holds an in-memory table of
 * typed values. addField defines columns only while no row exists, and appendRow adds a row of
 * NULL cells sized to the current column count. setValue stores a value directly when its QVariant
 * type already suits the column. Otherwise it routes the value through setText, whose
 * valueFromText parses it and throws CDS_BAD_VALUE on failure. Every stored cell is therefore NULL
 * or in its column's canonical form.
 */
#include "platform/cds/ClientDataSet.h"

#include <limits>

#include "platform/cds/ValueText.h"
#include "util/Errors.h"
#include "util/Messages.h"

namespace cds {

namespace {

// One row of kTypes: the enum value with its FIELDTYPE name and its SUBTYPE name, which is empty
// for a plain type.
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
    // Types not named here, Int32 and AutoInc among them, get the 32-bit signed range. UInt32
    // needs 4294967295, beyond qint32, which is why all bounds are qint64.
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

// Throws with the untrimmed text the caller gave, so the message shows the value as it arrived.
[[noreturn]] void badValue(const FieldDef& def, const QString& text) {
    throw Exception(Messages::format("CDS_BAD_VALUE", {text, def.name}));
}

bool isFloatType(FieldType type) {
    return type == FieldType::Single || type == FieldType::Float || type == FieldType::Extended ||
           type == FieldType::Currency;
}

bool isFixedType(FieldType type) {
    return type == FieldType::Bcd || type == FieldType::FmtBcd;
}

// The typed value of text for the column def; an invalid variant for NULL.
QVariant valueFromText(const FieldDef& def, const QString& text) {
    // Text columns keep the text as given, spaces and empty string included, so an empty text is
    // not NULL for them. For every other type, blank text is NULL.
    if (isTextType(def.type)) return text;
    const QString t = text.trimmed();
    if (t.isEmpty()) return QVariant();
    if (isIntegerType(def.type)) {
        qint64 v = 0;
        qint64 low = 0, high = 0;
        integerRange(def.type, low, high);
        // A value out of range counts as bad: "300" for Int8 gives 300 > 127 and throws.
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
    // What is left of kTypes after the checks above (Bytes, Blob, Graphic, OleObject) falls to the
    // default branch and is read as Base64 into raw bytes.
    switch (def.type) {
        case FieldType::Date: {
            QDate d;
            if (!parseDate(t, d)) {
                // Some writers store a date column with a time part.
                QDateTime dt;
                if (!parseDateTime(t, dt)) badValue(def, text);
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
        default: {
            QByteArray v;
            if (!parseBase64(t, v)) badValue(def, text);
            return v;
        }
    }
}

}  // namespace

// Linear search of kTypes, where the first entry for a type is used. A type not in the table is
// written as plain "string" with no subtype.
TypeName typeName(FieldType type) {
    for (const TypeEntry& e : kTypes) {
        if (e.type == type) return {QLatin1String(e.fieldType), QLatin1String(e.subType)};
    }
    return {QStringLiteral("string"), QString()};
}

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
    // Only a non-empty subtype retries, so the recursion is one level deep. For example, ("i4",
    // "Weird") fails, then ("i4", "") finds Int32; ("i4", "Autoinc") matches AutoInc directly.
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

// Columns are fixed once a row exists, since each row holds exactly one variant per column.
void ClientDataSet::addField(const FieldDef& def) {
    if (!rows_.isEmpty()) throw Exception(Messages::text("CDS_FIELDS_FIXED"));
    fields_.append(def);
}

// Linear and case-insensitive; of two names differing only in case the first wins, and -1 means
// none.
int ClientDataSet::fieldIndex(const QString& name) const {
    for (int i = 0; i < fieldCount(); ++i) {
        if (fields_.at(i).name.compare(name, Qt::CaseInsensitive) == 0) return i;
    }
    return -1;
}

int ClientDataSet::appendRow() {
    // A list of fieldCount default variants, so every cell of the new row starts NULL.
    rows_.append(QList<QVariant>(fieldCount()));
    return rowCount() - 1;
}

// Removes rows as well as fields, leaving an empty table that accepts addField again.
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
    // Each branch accepts a value whose QVariant type already suits the column and stores it in
    // the form valueFromText would produce. Binary columns take raw bytes only, so a QString for a
    // Blob goes to setText and is read as Base64.
    if (isBinaryType(def.type) && id == QMetaType::QByteArray) {
        stored = value;
    } else if (isIntegerType(def.type) &&
               (id == QMetaType::Int || id == QMetaType::LongLong || id == QMetaType::UInt ||
                id == QMetaType::Short || id == QMetaType::UShort || id == QMetaType::Char ||
                id == QMetaType::SChar || id == QMetaType::UChar || id == QMetaType::Long)) {
        // Every smaller integer variant is widened to qint64, the single form stored for all
        // integer columns.
        const qint64 n = value.toLongLong();
        qint64 low = 0, high = 0;
        integerRange(def.type, low, high);
        // A number beyond the column's range is refused with the message of its text.
        if (n < low || n > high) {
            // Passes the number as text so it fails in valueFromText with CDS_BAD_VALUE; for
            // example, 70000 for an Int16 column.
            setText(row, field, QString::number(n));
            return;
        }
        stored = n;
    } else if (isFloatType(def.type) && (id == QMetaType::Double || id == QMetaType::Float)) {
        // Both float variants are stored as double, whatever kind of float column this is.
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
        // QDateTime(date, time, Qt::UTC) keeps the fields without shifting by any offset, so 10:00
        // at UTC+2 is stored as 10:00 UTC.
        if (dt.date().isValid() && dt.time().isValid())
            stored = QDateTime(dt.date(), dt.time(), Qt::UTC);
    } else if (def.type == FieldType::Boolean && id == QMetaType::Bool) {
        stored = value;
    } else {
        // Everything else, such as a QString for a number column, is turned into text and parsed,
        // so mismatched types get the same checks and message as text input.
        setText(row, field, variantText(value));
        return;
    }
    rows_[row][field] = stored;
}

// A NULL cell reads as a null QString, which callers can tell from the empty string a text column
// may hold.
QString ClientDataSet::text(int row, int field) const {
    const QVariant& v = rows_.at(row).at(field);
    if (!v.isValid()) return QString();
    return variantText(v);
}

void ClientDataSet::setText(int row, int field, const QString& text) {
    // valueFromText throws before the assignment, so a bad value leaves the cell's old value in
    // place.
    rows_[row][field] = valueFromText(fields_.at(field), text);
}

}  // namespace cds
