#include "platform/sql/DataSet.h"

#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/sql/SqlMessages.h"
#include "util/Digits.h"
#include "util/Errors.h"
#include "util/Messages.h"
#include "util/StringList.h"

// Indexed by the enum's numeric value, so the names must stay in the enum's order.
QString FieldTypeName(TFieldType type) {
    static const char* const names[] = {"ftUnknown", "ftString",   "ftFixedChar", "ftSmallint",
                                        "ftInteger", "ftLargeint", "ftFloat",     "ftBCD",
                                        "ftBoolean", "ftDate",     "ftTime",      "ftDateTime",
                                        "ftMemo",    "ftBlob"};
    return QString::fromLatin1(names[static_cast<int>(type)]);
}

// ---------------------------------------------------------------------------------------------
// Value conversions

namespace SqlValue {
namespace {

bool isText(TFieldType t) {
    return t == TFieldType::ftString || t == TFieldType::ftFixedChar || t == TFieldType::ftMemo ||
           t == TFieldType::ftUnknown;
}

// A decimal number text: optional sign, digits, one '.' or ',' and digits.
bool splitDecimal(const QString& text, bool& negative, QString& whole, QString& fraction) {
    // Either digit group may be empty but not both: "-.5" and "3." pass, while "." and "-" fail.
    // An exponent form does not match.
    static const QRegularExpression re(QStringLiteral("^([+-]?)(\\d*)(?:[.,](\\d*))?$"));
    const auto m = re.match(text);
    if (!m.hasMatch() || (m.captured(2).isEmpty() && m.captured(3).isEmpty())) return false;
    negative = m.captured(1) == QLatin1String("-");
    whole = m.captured(2);
    fraction = m.captured(3);
    return true;
}

// Adds one to a string of digits.
QString incrementDigits(QString digits) {
    // Carries from the right: "129" gives "130", and "999" gives "1000".
    for (qsizetype i = digits.size() - 1; i >= 0; --i) {
        if (digits[i] == '9') {
            digits[i] = '0';
        } else {
            digits[i] = QChar(digits[i].unicode() + 1);
            return digits;
        }
    }
    return QLatin1Char('1') + digits;
}

// The number of digits after the point when text is a decimal text that at most lacks zeros at
// its end to be the decimal text of scale (as servers send exact decimals): digits without a
// leading zero (or a single "0"), optionally '.' and 1 to scale digits, a '-' only before a value
// other than zero. -1 for any other text.
qsizetype plainFractionDigits(const QString& text, int scale) {
    const auto digit = [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); };
    const qsizetype n = text.size();
    const bool negative = n > 0 && text.at(0) == QLatin1Char('-');
    qsizetype i = negative ? 1 : 0;
    const qsizetype wholeStart = i;
    bool nonZero = false;
    for (; i < n && digit(text.at(i)); ++i) nonZero = nonZero || text.at(i) != QLatin1Char('0');
    const qsizetype wholeDigits = i - wholeStart;
    // No whole digits (".5") or a leading zero ("05") means the text is not plain.
    if (wholeDigits == 0 || (wholeDigits > 1 && text.at(wholeStart) == QLatin1Char('0'))) return -1;
    qsizetype fraction = 0;
    if (i < n && text.at(i) == QLatin1Char('.')) {
        const qsizetype start = ++i;
        for (; i < n && digit(text.at(i)); ++i) nonZero = nonZero || text.at(i) != QLatin1Char('0');
        fraction = i - start;
        // With scale 2, "1.5" gives 1, "1.50" gives 2, and "1.500" or "1." gives -1.
        if (fraction == 0 || fraction > scale) return -1;
    }
    // Any trailing character gives -1. So do "-0" and "-0.00", since a minus needs a non-zero
    // digit.
    return i == n && (!negative || nonZero) ? fraction : -1;
}

// The decimal text of a number text with exactly scale digits after the point (half away from
// zero); empty when the text is no number.
QString decimalText(const QString& text, int scale) {
    // Plain input is padded without rounding: at scale 2, "7" becomes "7.00" and "1.5" becomes
    // "1.50".
    if (const qsizetype have = plainFractionDigits(text, scale); have >= 0) {
        if (have == scale) return text;
        return text + (have == 0 ? QStringLiteral(".") : QString()) +
               QString(scale - have, QLatin1Char('0'));
    }
    bool negative = false;
    QString whole, fraction;
    if (!splitDecimal(text, negative, whole, fraction)) {
        bool ok = false;
        // Texts splitDecimal refuses, such as "1e3", go through double and are formatted by
        // QString::number with scale digits.
        const double d = text.toDouble(&ok);  // exponent forms
        if (!ok || !std::isfinite(d)) return QString();
        return QString::number(d, 'f', scale);
    }
    if (whole.isEmpty()) whole = QStringLiteral("0");
    // Rounds half away from zero on the magnitude. At scale 2, "-0.125" keeps "012", which
    // increments to "013", giving "-0.13".
    bool roundUp = fraction.size() > scale && fraction.at(scale) >= '5';
    fraction = fraction.left(scale).leftJustified(scale, '0');
    QString digits = whole + fraction;
    if (roundUp) digits = incrementDigits(digits);
    whole = digits.left(digits.size() - scale);
    fraction = digits.right(scale);
    while (whole.size() > 1 && whole.startsWith('0')) whole.remove(0, 1);
    if (whole.isEmpty()) whole = QStringLiteral("0");
    // Testing the rounded digits drops the sign of a value that is zero after rounding: "-0.001"
    // at scale 2 gives "0.00".
    const bool zero =
        std::all_of(digits.cbegin(), digits.cend(), [](QChar c) { return c == QLatin1Char('0'); });
    QString result = (negative && !zero ? QStringLiteral("-") : QString()) + whole;
    if (scale > 0) result += '.' + fraction;
    return result;
}

// Throws a SqlMessage built from the message key, with the offending text and the field name as
// its arguments.
[[noreturn]] void badValue(const char* key, const QString& text, const QString& field) {
    throw Exception(SqlMessage(Messages::text(key), {text, field}));
}

// Message key for a value that does not convert to type; every type not listed falls to the
// boolean message.
const char* badKey(TFieldType type) {
    switch (type) {
        case TFieldType::ftSmallint:
        case TFieldType::ftInteger:
        case TFieldType::ftLargeint:
            return "DB_NOT_AN_INTEGER";
        case TFieldType::ftFloat:
        case TFieldType::ftBCD:
            return "DB_NOT_A_FLOAT";
        case TFieldType::ftDate:
        case TFieldType::ftDateTime:
            return "DB_NOT_A_DATE";
        case TFieldType::ftTime:
            return "DB_NOT_A_TIME";
        default:
            return "DB_NOT_A_BOOLEAN";
    }
}

// A text read as a boolean: T, Y, TRUE, YES, ON or a number other than 0 are true.
bool textToBool(const QString& raw, bool& ok) {
    const QString t = raw.trimmed().toUpper();
    ok = true;
    if (t == QLatin1String("T") || t == QLatin1String("Y") || t == QLatin1String("TRUE") ||
        t == QLatin1String("YES") || t == QLatin1String("ON") || t == QLatin1String("J") ||
        t == QLatin1String("JA"))
        return true;
    if (t == QLatin1String("F") || t == QLatin1String("N") || t == QLatin1String("FALSE") ||
        t == QLatin1String("NO") || t == QLatin1String("OFF") || t == QLatin1String("NEIN"))
        return false;
    // Texts outside the lists above, J, JA and NEIN included there, go to TryStrToBool, whose
    // success decides ok.
    bool result = false;
    ok = TryStrToBool(t, result);
    return result;
}

}  // namespace

// Fixed-width forms are split by position first, then several Qt formats are tried in turn; an
// invalid QDate means no form fit.
QDate ParseDate(const QString& raw) {
    const QString text = raw.trimmed();
    // The forms the servers and this layer write are read directly.
    if (text.size() == 10) {
        int y = -1, m = -1, d = -1;
        // The separator positions tell the forms apart: dots at 2 and 5 mean dd.MM.yyyy, dashes at
        // 4 and 7 mean yyyy-MM-dd.
        if (text.at(2) == '.' && text.at(5) == '.') {
            d = DigitsAt(text, 0, 2), m = DigitsAt(text, 3, 2), y = DigitsAt(text, 6, 4);
        } else if (text.at(4) == '-' && text.at(7) == '-') {
            y = DigitsAt(text, 0, 4), m = DigitsAt(text, 5, 2), d = DigitsAt(text, 8, 2);
        }
        // Each part must be non-negative and the three together a real calendar date. Otherwise
        // the formats below get their turn.
        if (y > 0 && m >= 0 && d >= 0 && QDate::isValid(y, m, d)) return QDate(y, m, d);
    }
    for (const char* f : {"dd.MM.yyyy", "d.M.yyyy", "yyyy-MM-dd", "yyyyMMdd"}) {
        const QDate d = QDate::fromString(text, QLatin1String(f));
        if (d.isValid()) return d;
    }
    return QDate();
}

QTime ParseTime(const QString& raw) {
    const QString text = raw.trimmed();
    // hh:mm:ss and hh:mm:ss.zzz are read directly.
    if ((text.size() == 8 || (text.size() == 12 && text.at(8) == '.')) && text.at(2) == ':' &&
        text.at(5) == ':') {
        const int h = DigitsAt(text, 0, 2), m = DigitsAt(text, 3, 2), s = DigitsAt(text, 6, 2);
        const int ms = text.size() == 8 ? 0 : DigitsAt(text, 9, 3);
        if (h >= 0 && m >= 0 && s >= 0 && ms >= 0 && QTime::isValid(h, m, s, ms))
            return QTime(h, m, s, ms);
    }
    for (const char* f : {"hh:mm:ss", "hh:mm:ss.zzz", "hh:mm", "h:mm:ss", "h:mm", "hh:mm:ss.z"}) {
        const QTime t = QTime::fromString(text, QLatin1String(f));
        if (t.isValid()) return t;
    }
    return QTime();
}

QDateTime ParseDateTime(const QString& raw) {
    QString text = raw.trimmed();
    // Turning 'T' into a blank lets ISO texts split at the same place. A text without a blank is a
    // date at midnight, and a time part that does not parse makes the whole value invalid.
    text.replace('T', ' ');
    const qsizetype blank = text.indexOf(' ');
    const QDate date = ParseDate(blank < 0 ? text : text.left(blank));
    if (!date.isValid()) return QDateTime();
    if (blank < 0) return QDateTime(date, QTime(0, 0));
    const QTime time = ParseTime(text.mid(blank + 1));
    return time.isValid() ? QDateTime(date, time) : QDateTime();
}

QVariant Convert(const QVariant& v, TFieldType type, int scale, const QString& fieldName) {
    // NULL and invalid variants become NULL for every type.
    if (v.isNull() || !v.isValid()) return QVariant();
    const int id = v.typeId();
    // A date or time that is none (MySQL's zero date "0000-00-00" arrives so) is no value.
    if ((id == QMetaType::QDate && !v.toDate().isValid()) ||
        (id == QMetaType::QTime && !v.toTime().isValid()) ||
        (id == QMetaType::QDateTime && !v.toDateTime().isValid()))
        return QVariant();
    const bool fromText = id == QMetaType::QString || id == QMetaType::QByteArray;
    // The value as text, made only where a conversion or a message needs it.
    const auto textOf = [&v, id]() {
        return id == QMetaType::QByteArray ? QString::fromUtf8(v.toByteArray()) : v.toString();
    };
    const QString text = fromText ? textOf() : QString();
    // Blank text is NULL for every non-text type except blob, so an empty string in a number
    // column reads as no value.
    if (fromText && !isText(type) && type != TFieldType::ftBlob && text.trimmed().isEmpty())
        return QVariant();

    switch (type) {
        case TFieldType::ftUnknown:
            return v;
        case TFieldType::ftString:
        case TFieldType::ftFixedChar:
        case TFieldType::ftMemo:
            // Text columns render non-text values with ToText so they read as this layer writes
            // them: booleans as T/F, dates as dd.MM.yyyy.
            if (id == QMetaType::QString) return v;
            if (id == QMetaType::Bool)
                return QString(v.toBool() ? QStringLiteral("T") : QStringLiteral("F"));
            if (id == QMetaType::QDate) return ToText(v, TFieldType::ftDate);
            if (id == QMetaType::QTime) return ToText(v, TFieldType::ftTime);
            if (id == QMetaType::QDateTime) return ToText(v, TFieldType::ftDateTime);
            if (id == QMetaType::Double || id == QMetaType::Float)
                return ToText(v, TFieldType::ftFloat);
            return fromText ? text : textOf();
        case TFieldType::ftSmallint:
        case TFieldType::ftInteger:
        case TFieldType::ftLargeint: {
            switch (id) {
                case QMetaType::Bool:
                    // All three integer types share one canonical form, qlonglong.
                    return qlonglong(v.toBool() ? 1 : 0);
                case QMetaType::Int:
                case QMetaType::UInt:
                case QMetaType::LongLong:
                case QMetaType::Short:
                case QMetaType::UShort:
                    return v.toLongLong();
                case QMetaType::Double:
                case QMetaType::Float: {
                    const double d = v.toDouble();
                    // 9.2e18 stays below the qint64 limit of about 9.22e18, so llround cannot
                    // overflow; NaN and infinities are refused.
                    if (!std::isfinite(d) || std::fabs(d) > 9.2e18)
                        badValue(badKey(type), textOf(), fieldName);
                    return qlonglong(std::llround(d));
                }
                default:
                    break;
            }
            // Other variants, text included, are read through their text with toLongLong, so
            // "12.5" is refused rather than cut to 12.
            const QString source = fromText ? text : textOf();
            bool ok = false;
            const qlonglong n = source.trimmed().toLongLong(&ok);
            if (!ok) badValue(badKey(type), source, fieldName);
            return n;
        }
        case TFieldType::ftFloat: {
            if (id == QMetaType::Double) return v;
            if (id == QMetaType::Bool) return v.toBool() ? 1.0 : 0.0;
            if (!fromText) {
                bool ok = false;
                const double d = v.toDouble(&ok);
                if (!ok) badValue(badKey(type), textOf(), fieldName);
                return d;
            }
            QString t = text.trimmed();
            // A comma counts as the decimal point only when the text holds no '.': "1,5" gives
            // 1.5.
            if (!t.contains('.')) t.replace(',', '.');
            bool ok = false;
            const double d = t.toDouble(&ok);
            if (!ok) badValue(badKey(type), text, fieldName);
            return d;
        }
        case TFieldType::ftBCD: {
            QString source;
            if (id == QMetaType::Bool)
                source = v.toBool() ? QStringLiteral("1") : QStringLiteral("0");
            else if (id == QMetaType::Double || id == QMetaType::Float)
                source = QString::number(v.toDouble(), 'f', scale);
            else
                source = (fromText ? text : textOf()).trimmed();
            const QString d = decimalText(source, scale);
            if (d.isEmpty()) badValue(badKey(type), fromText ? text : textOf(), fieldName);
            return d;
        }
        case TFieldType::ftBoolean: {
            if (id == QMetaType::Bool) return v.toBool();
            // A value that is neither text nor bool is true when it is non-zero as a double.
            if (!fromText) return v.toDouble() != 0;
            bool ok = false;
            const bool b = textToBool(text, ok);
            if (!ok) badValue(badKey(type), text, fieldName);
            return b;
        }
        case TFieldType::ftDate: {
            if (id == QMetaType::QDate) return v;
            if (id == QMetaType::QDateTime) return v.toDateTime().date();
            const QString source = fromText ? text : textOf();
            const QDate d = ParseDate(source);
            if (d.isValid()) return d;
            const QDateTime dt = ParseDateTime(source);
            if (!dt.isValid()) badValue(badKey(type), source, fieldName);
            return dt.date();
        }
        case TFieldType::ftTime: {
            if (id == QMetaType::QTime) return v;
            if (id == QMetaType::QDateTime) return v.toDateTime().time();
            const QString source = fromText ? text : textOf();
            const QTime t = ParseTime(source);
            if (t.isValid()) return t;
            const QDateTime dt = ParseDateTime(source);
            if (!dt.isValid()) badValue(badKey(type), source, fieldName);
            return dt.time();
        }
        case TFieldType::ftDateTime: {
            if (id == QMetaType::QDateTime) {
                QDateTime dt = v.toDateTime();
                // A local date-time is kept as is. Any other spec is rebuilt as local time from
                // its date and time fields without shifting, so 10:00 UTC becomes 10:00 local.
                if (dt.timeSpec() == Qt::LocalTime) return v;
                return QDateTime(dt.date(), dt.time());
            }
            if (id == QMetaType::QDate) return QDateTime(v.toDate(), QTime(0, 0));
            if (id == QMetaType::QTime) return QDateTime(QDate(1899, 12, 30), v.toTime());
            const QString source = fromText ? text : textOf();
            const QDateTime dt = ParseDateTime(source);
            if (!dt.isValid()) badValue(badKey(type), source, fieldName);
            return dt;
        }
        case TFieldType::ftBlob:
            if (id == QMetaType::QByteArray) return v;
            // Non-byte values become the UTF-8 bytes of their text.
            return (fromText ? text : textOf()).toUtf8();
    }
    return v;
}

QString ToText(const QVariant& v, TFieldType type) {
    if (v.isNull() || !v.isValid()) return QString();
    switch (type) {
        case TFieldType::ftFloat: {
            const double d = v.toDouble();
            // Whole numbers below 1e15 print without exponent or fraction, so 3.0 gives "3".
            // Others use up to 15 significant digits, so 0.1 gives "0.1".
            if (d == std::floor(d) && std::fabs(d) < 1e15) return QString::number(qlonglong(d));
            return QString::number(d, 'g', 15);
        }
        case TFieldType::ftBoolean:
            return BoolToStr(v.toBool());
        case TFieldType::ftDate:
            return v.toDate().toString(QStringLiteral("dd.MM.yyyy"));
        case TFieldType::ftTime: {
            const QTime t = v.toTime();
            // Milliseconds are shown only when they are non-zero.
            return t.toString(t.msec() ? QStringLiteral("hh:mm:ss.zzz")
                                       : QStringLiteral("hh:mm:ss"));
        }
        case TFieldType::ftDateTime: {
            const QDateTime dt = v.toDateTime();
            return dt.toString(dt.time().msec() ? QStringLiteral("dd.MM.yyyy hh:mm:ss.zzz")
                                                : QStringLiteral("dd.MM.yyyy hh:mm:ss"));
        }
        case TFieldType::ftBlob:
            return QString::fromUtf8(v.toByteArray());
        default:
            // For other types the variant's own type picks the rendering; strings and integers
            // fall through to toString.
            if (v.typeId() == QMetaType::Double) return ToText(v, TFieldType::ftFloat);
            if (v.typeId() == QMetaType::Bool) return BoolToStr(v.toBool());
            if (v.typeId() == QMetaType::QDate) return ToText(v, TFieldType::ftDate);
            if (v.typeId() == QMetaType::QTime) return ToText(v, TFieldType::ftTime);
            if (v.typeId() == QMetaType::QDateTime) return ToText(v, TFieldType::ftDateTime);
            if (v.typeId() == QMetaType::QByteArray) return QString::fromUtf8(v.toByteArray());
            return v.toString();
    }
}

}  // namespace SqlValue

// ---------------------------------------------------------------------------------------------
// Typed access shared by fields and parameters

namespace {
// The type a value of a parameter (or an untyped field) is read as.
TFieldType typeOfValue(const QVariant& v) {
    // Any type not listed, QString included, reads as ftString.
    switch (v.typeId()) {
        case QMetaType::Bool:
            return TFieldType::ftBoolean;
        case QMetaType::Int:
        case QMetaType::UInt:
            return TFieldType::ftInteger;
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
            return TFieldType::ftLargeint;
        case QMetaType::Double:
        case QMetaType::Float:
            return TFieldType::ftFloat;
        case QMetaType::QDate:
            return TFieldType::ftDate;
        case QMetaType::QTime:
            return TFieldType::ftTime;
        case QMetaType::QDateTime:
            return TFieldType::ftDateTime;
        case QMetaType::QByteArray:
            return TFieldType::ftBlob;
        default:
            return TFieldType::ftString;
    }
}
}  // namespace

QString TValueAccess::AsString() const {
    // An untyped field or parameter is rendered by the type of its current variant.
    const TFieldType t = DataType() == TFieldType::ftUnknown ? typeOfValue(value()) : DataType();
    return SqlValue::ToText(value(), t);
}

int TValueAccess::AsInteger() const {
    // Values outside int range throw DB_NOT_AN_INTEGER with the value's text and the name.
    const qint64 n = AsLargeInt();
    if (n < std::numeric_limits<int>::min() || n > std::numeric_limits<int>::max())
        throw Exception(SqlMessage(Messages::text("DB_NOT_AN_INTEGER"), {AsString(), Name()}));
    return static_cast<int>(n);
}

qint64 TValueAccess::AsLargeInt() const {
    const QVariant v = value();
    if (v.isNull()) return 0;
    // A BCD value is decimal text, and only the part before '.' is converted, so "12.99" gives 12
    // (cut, not rounded).
    if (DataType() == TFieldType::ftBCD) {
        const QString t = v.toString();
        const qsizetype dot = t.indexOf('.');
        return SqlValue::Convert(dot < 0 ? t : t.left(dot), TFieldType::ftLargeint, 0, Name())
            .toLongLong();
    }
    return SqlValue::Convert(v, TFieldType::ftLargeint, 0, Name()).toLongLong();
}

double TValueAccess::AsFloat() const {
    return SqlValue::Convert(value(), TFieldType::ftFloat, 0, Name()).toDouble();
}

bool TValueAccess::AsBoolean() const {
    const QVariant v = value();
    if (v.isNull()) return false;
    if (v.typeId() == QMetaType::QString || v.typeId() == QMetaType::QByteArray) {
        const QString t = SqlValue::ToText(v, TFieldType::ftString).trimmed();
        if (t.isEmpty()) return false;
        // A flag column: T is true, anything else that reads as no boolean is false.
        bool ok = false;
        const QVariant b = [&]() {
            try {
                return SqlValue::Convert(t, TFieldType::ftBoolean, 0, Name());
            } catch (const Exception&) {
                return QVariant();
            }
        }();
        ok = b.isValid();
        return ok && b.toBool();
    }
    // Non-text values go through Convert, so a bool stays as it is and a number is true when
    // non-zero; NULL was answered false above.
    return SqlValue::Convert(v, TFieldType::ftBoolean, 0, Name()).toBool();
}

QDate TValueAccess::AsDate() const {
    return SqlValue::Convert(value(), TFieldType::ftDate, 0, Name()).toDate();
}

QTime TValueAccess::AsTime() const {
    return SqlValue::Convert(value(), TFieldType::ftTime, 0, Name()).toTime();
}

QDateTime TValueAccess::AsDateTime() const {
    return SqlValue::Convert(value(), TFieldType::ftDateTime, 0, Name()).toDateTime();
}

void TValueAccess::SetAsString(const QString& v) {
    set(v, TFieldType::ftString);
}
void TValueAccess::SetAsInteger(int v) {
    set(qlonglong(v), TFieldType::ftInteger);
}
void TValueAccess::SetAsLargeInt(qint64 v) {
    set(qlonglong(v), TFieldType::ftLargeint);
}
void TValueAccess::SetAsFloat(double v) {
    set(v, TFieldType::ftFloat);
}
void TValueAccess::SetAsBoolean(bool v) {
    set(v, TFieldType::ftBoolean);
}
void TValueAccess::SetAsDate(const QDate& v) {
    set(v.isValid() ? QVariant(v) : QVariant(), TFieldType::ftDate);
}
void TValueAccess::SetAsTime(const QTime& v) {
    set(v.isValid() ? QVariant(v) : QVariant(), TFieldType::ftTime);
}
// Rebuilt from date and time alone, dropping the time spec, so the value matches the local-time
// form Convert keeps.
void TValueAccess::SetAsDateTime(const QDateTime& v) {
    set(v.isValid() ? QVariant(QDateTime(v.date(), v.time())) : QVariant(), TFieldType::ftDateTime);
}
// The variant's own type decides the conversion, so a QString assigned to an untyped target is
// stored as text.
void TValueAccess::SetValue(const QVariant& v) {
    set(v, typeOfValue(v));
}
// Clear writes NULL through set, so a parameter counts as bound after Clear.
void TValueAccess::Clear() {
    set(QVariant(), DataType());
}

// There are two paths. A parameter converts to the type of the setter used and records that type.
// A field converts to its declared type (to asType only when it has none) with its scale, then
// writes through assign into the dataset's edit buffer.
void TValueAccess::set(const QVariant& v, TFieldType asType) {
    const TFieldType target = DataType() == TFieldType::ftUnknown ? asType : DataType();
    if (auto* param = dynamic_cast<TParam*>(this)) {
        // A parameter takes the type of the value assigned last.
        param->value_ = v.isNull() ? QVariant() : SqlValue::Convert(v, asType, 0, Name());
        param->type_ = asType;
        param->bound_ = true;
        return;
    }
    assign(SqlValue::Convert(v, target, scale(), Name()));
}

// ---------------------------------------------------------------------------------------------
// Fields and parameters

TField::TField(TDataSet& owner, int index, QString name, TFieldType type, int size, int precision,
               int scale, bool key)
    : owner_(owner),
      index_(index),
      name_(std::move(name)),
      type_(type),
      size_(size),
      precision_(precision),
      scale_(scale),
      key_(key) {}

// Reads through the owner, so a field shows the edit buffer while editing and the current row
// otherwise.
QVariant TField::value() const {
    return owner_.fieldValue(index_);
}

// Goes through setFieldValue, which throws unless the dataset is in insert or edit state.
void TField::assign(const QVariant& canonical) {
    owner_.setFieldValue(index_, canonical);
}

void TParam::assign(const QVariant& canonical) {
    value_ = canonical;
    bound_ = true;
}

// Unknown names add a new unbound parameter, so this lookup never fails; names match without
// regard to case.
TParam& TParams::ParamByName(const QString& name) {
    if (TParam* p = FindParam(name)) return *p;
    params_.push_back(std::make_unique<TParam>(name));
    return *params_.back();
}

TParam* TParams::FindParam(const QString& name) {
    for (auto& p : params_)
        if (p->Name().compare(name, Qt::CaseInsensitive) == 0) return p.get();
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Dataset

TDataSet::TDataSet() = default;

TDataSet::~TDataSet() = default;  // derived classes close their source

void TDataSet::Open() {
    // Open on an open dataset does nothing.
    if (Active()) return;
    const QList<ColumnDef> columns = DoOpen();
    fields_.clear();
    fieldIndex_.clear();
    for (int i = 0; i < columns.size(); ++i) {
        const ColumnDef& c = columns.at(i);
        fields_.push_back(std::unique_ptr<TField>(
            new TField(*this, i, c.name, c.type, c.size, c.precision, c.scale, c.key)));
        // Of two names that differ only in letter case the first one is found.
        const QString key = c.name.toUpper();
        if (!fieldIndex_.contains(key)) fieldIndex_.insert(key, i);
    }
    rows_.clear();
    dropped_ = 0;
    exhausted_ = false;
    state_ = TDataSetState::dsBrowse;
    try {
        // The first row is fetched at once so that Eof is known right after Open. A failure closes
        // the dataset again before the exception goes on.
        current_ = fetchOne() ? 0 : -1;
    } catch (...) {
        Close();
        throw;
    }
    bof_ = true;
    eof_ = current_ < 0;
}

void TDataSet::Close() {
    // fields_ owns the TField objects, so references taken from FieldByName before Close are
    // destroyed here.
    if (!Active()) return;
    DoClose();
    state_ = TDataSetState::dsInactive;
    rows_.clear();
    buffer_.clear();
    assigned_.clear();
    current_ = -1;
    eof_ = bof_ = true;
    fields_.clear();
    fieldIndex_.clear();
}

void TDataSet::checkActive() const {
    if (!Active()) throw Exception(SqlMessage(Messages::text("DB_DATASET_CLOSED")));
}

void TDataSet::checkBrowse(const char*) const {
    checkActive();
    if (state_ != TDataSetState::dsBrowse)
        throw Exception(SqlMessage(Messages::text("DB_NOT_BROWSING")));
}

bool TDataSet::fetchOne() {
    // Once DoFetch has reported the end, it is not called again until Open resets exhausted_.
    if (exhausted_) return false;
    QList<QVariant> values;
    if (!DoFetch(values)) {
        exhausted_ = true;
        return false;
    }
    rows_.append(std::move(values));
    return true;
}

void TDataSet::fetchAll() {
    while (fetchOne()) dropKeptRows();
}

void TDataSet::dropKeptRows() {
    // A uni-directional dataset keeps the current row (and the one just fetched) only.
    if (!uniDirectional_) return;
    // Example: with rows 0 to 4 kept and current 3, rows 0 to 2 go, dropped_ grows by 3 and
    // current becomes 0, so RecNo stays 4. With no current row, all but the last fetched row go.
    const qsizetype keep = current_ < 0 ? 0 : current_;
    if (keep > 0) {
        rows_.remove(0, keep);
        dropped_ += keep;
        current_ -= keep;
    } else if (current_ < 0 && rows_.size() > 1) {
        dropped_ += rows_.size() - 1;
        rows_.remove(0, rows_.size() - 1);
    }
}

void TDataSet::First() {
    checkBrowse("First");
    // A uni-directional dataset can return to its first row only while no row has been dropped.
    if (uniDirectional_ && dropped_ > 0)
        throw Exception(SqlMessage(Messages::text("DB_UNIDIRECTIONAL")));
    current_ = rows_.isEmpty() ? -1 : 0;
    bof_ = true;
    eof_ = current_ < 0;
}

void TDataSet::Next() {
    checkBrowse("Next");
    // With no current row, as in an empty result, Next only marks the end.
    if (current_ < 0) {
        eof_ = true;
        return;
    }
    // Uses the next buffered row when there is one, else fetches. At the end the cursor stays on
    // the last row and only eof_ is set.
    if (current_ + 1 < rows_.size() || fetchOne()) {
        ++current_;
        bof_ = false;
        eof_ = false;
        dropKeptRows();
    } else {
        eof_ = true;
    }
}

void TDataSet::Prior() {
    checkBrowse("Prior");
    // At the first kept row Prior stays put and sets bof_.
    if (current_ > 0) {
        --current_;
        eof_ = false;
    } else {
        bof_ = true;
    }
}

void TDataSet::Last() {
    checkBrowse("Last");
    // Fetches every remaining row; an empty result leaves current_ at -1.
    fetchAll();
    current_ = rows_.size() - 1;
    eof_ = true;
    bof_ = current_ <= 0;
}

bool TDataSet::Eof() const {
    return !Active() || eof_ || current_ < 0;
}

bool TDataSet::Bof() const {
    return !Active() || bof_ || current_ < 0;
}

bool TDataSet::IsEmpty() {
    checkActive();
    // An insert in progress counts as a row, so a fresh Append on an empty dataset makes it
    // non-empty.
    return rows_.isEmpty() && state_ != TDataSetState::dsInsert;
}

int TDataSet::RecordCount() {
    checkActive();
    // A uni-directional dataset does not hold all rows, so the count is asked of the derived class
    // instead of fetching.
    if (uniDirectional_) return DoCountRows();
    fetchAll();
    return static_cast<int>(rows_.size());
}

int TDataSet::RecNo() const {
    // One-based over all rows seen, dropped ones included; 0 without a current row.
    return current_ < 0 ? 0 : static_cast<int>(dropped_ + current_ + 1);
}

void TDataSet::Append() {
    checkBrowse("Append");
    // Fetches all rows first so that the new row goes after the true last row; a uni-directional
    // dataset appends after the rows it holds.
    if (!uniDirectional_) fetchAll();
    buffer_ = QList<QVariant>(fields_.size());
    assigned_ = QList<bool>(fields_.size(), false);
    insertAt_ = rows_.size();
    state_ = TDataSetState::dsInsert;
}

void TDataSet::Insert() {
    checkBrowse("Insert");
    buffer_ = QList<QVariant>(fields_.size());
    assigned_ = QList<bool>(fields_.size(), false);
    // The new row goes before the current one, or at the end when there is no current row.
    insertAt_ = current_ < 0 ? rows_.size() : current_;
    state_ = TDataSetState::dsInsert;
}

void TDataSet::Edit() {
    checkActive();
    // Edit during an edit or insert is ignored, which keeps the buffer as it is.
    if (state_ == TDataSetState::dsEdit || state_ == TDataSetState::dsInsert) return;
    if (current_ < 0) throw Exception(SqlMessage(Messages::text("DB_NO_CURRENT_ROW")));
    // The buffer starts as a copy of the row, so unassigned fields keep their values while
    // assigned_ records which ones changed.
    buffer_ = rows_.at(current_);
    assigned_ = QList<bool>(fields_.size(), false);
    state_ = TDataSetState::dsEdit;
}

void TDataSet::Post() {
    checkActive();
    if (state_ == TDataSetState::dsInsert) {
        QList<QVariant> values = buffer_;
        // DoInsert runs before the row enters rows_, so a DoInsert that throws leaves the dataset
        // in insert state with its buffer intact.
        DoInsert(values, assigned_);
        rows_.insert(insertAt_, std::move(values));
        current_ = insertAt_;
        if (uniDirectional_) dropKeptRows();
    } else if (state_ == TDataSetState::dsEdit) {
        // DoUpdate gets the old row, the new values and the changed flags, and is skipped when
        // nothing was assigned; the cached row is replaced either way.
        if (assigned_.contains(true)) DoUpdate(rows_.at(current_), buffer_, assigned_);
        rows_[current_] = buffer_;
    } else {
        // Post in browse state does nothing.
        return;
    }
    state_ = TDataSetState::dsBrowse;
    buffer_.clear();
    assigned_.clear();
    eof_ = bof_ = false;
}

void TDataSet::Cancel() {
    if (state_ != TDataSetState::dsInsert && state_ != TDataSetState::dsEdit) return;
    state_ = TDataSetState::dsBrowse;
    buffer_.clear();
    assigned_.clear();
}

void TDataSet::Delete() {
    checkActive();
    // Deleting a row that is being inserted only drops the buffer; nothing reaches DoDelete.
    if (state_ == TDataSetState::dsInsert) {
        Cancel();
        return;
    }
    if (current_ < 0) throw Exception(SqlMessage(Messages::text("DB_NO_CURRENT_ROW")));
    if (state_ == TDataSetState::dsEdit) Cancel();
    DoDelete(rows_.at(current_));
    rows_.remove(current_);
    // After removing the last buffered row, one more row is fetched to take its place. When none
    // is left, current moves to the new last row, or to -1 when the dataset is empty.
    if (current_ >= rows_.size() && !fetchOne()) current_ = rows_.size() - 1;
    eof_ = current_ < 0;
}

TField& TDataSet::FieldByName(const QString& name) {
    if (TField* f = FindField(name)) return *f;
    throw Exception(SqlMessage(Messages::text("DB_FIELD_NOT_FOUND"), {name}));
}

TField* TDataSet::FindField(const QString& name) {
    // Names are mostly asked for in upper case already: the text itself is tried first.
    auto it = fieldIndex_.constFind(name);
    if (it == fieldIndex_.cend()) it = fieldIndex_.constFind(name.toUpper());
    if (it != fieldIndex_.cend()) return fields_.at(static_cast<size_t>(*it)).get();
    // Letters whose upper case is no single letter compare only folded.
    for (auto& f : fields_)
        if (f->FieldName().compare(name, Qt::CaseInsensitive) == 0) return f.get();
    return nullptr;
}

QList<QVariant> TDataSet::RowValues() const {
    // While editing or inserting, the buffer stands for the row's values.
    if (state_ == TDataSetState::dsInsert || state_ == TDataSetState::dsEdit) return buffer_;
    if (current_ < 0) return {};
    return rows_.at(current_);
}

QVariant TDataSet::fieldValue(int index) const {
    if (state_ == TDataSetState::dsInsert || state_ == TDataSetState::dsEdit)
        return buffer_.at(index);
    if (current_ < 0) return QVariant();
    return rows_.at(current_).at(index);
}

void TDataSet::setFieldValue(int index, const QVariant& v) {
    checkActive();
    if (state_ != TDataSetState::dsInsert && state_ != TDataSetState::dsEdit)
        throw Exception(SqlMessage(Messages::text("DB_NOT_EDITING")));
    // Marks the field as assigned so that Post passes it to DoInsert or DoUpdate as changed.
    buffer_[index] = v;
    assigned_[index] = true;
}
