// Conversions of values between the database's and the fields' types.

#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <limits>

#include "sql/DataSet.h"
#include "sql/SqlMessages.h"
#include "util/Digits.h"
#include "util/Errors.h"
#include "util/Messages.h"
#include "util/StringList.h"
namespace SqlValue {
namespace {

// ftUnknown counts as text here, so Convert keeps a blank text for an unknown field instead of
// turning it into null.
[[nodiscard]] bool isText(TFieldType t) {
    return t == TFieldType::ftString || t == TFieldType::ftFixedChar || t == TFieldType::ftMemo ||
           t == TFieldType::ftUnknown;
}

// A decimal number text: optional sign, digits, one '.' or ',' and digits.
[[nodiscard]] bool splitDecimal(const QString& text, bool& negative, QString& whole,
                                QString& fraction) {
    // Group 1 holds the sign, 2 the whole digits and 3 the fraction digits; a lone sign or point
    // matches with both digit groups empty and is refused. Example: "-,5" gives negative, an empty
    // whole part and fraction "5".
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
    // Carries from the last digit: each '9' becomes '0' until another digit is raised by one; if
    // all were nines a leading 1 is added, so "0999" gives "1000" and "99" gives "100".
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
    // No whole digits, or a leading zero before more digits such as "012", fail the fast form and
    // go the slow way.
    if (wholeDigits == 0 || (wholeDigits > 1 && text.at(wholeStart) == QLatin1Char('0'))) return -1;
    qsizetype fraction = 0;
    if (i < n && text.at(i) == QLatin1Char('.')) {
        const qsizetype start = ++i;
        for (; i < n && digit(text.at(i)); ++i) nonZero = nonZero || text.at(i) != QLatin1Char('0');
        fraction = i - start;
        // A bare point, or more fraction digits than scale (which would need rounding), sends the
        // text to the slow path.
        if (fraction == 0 || fraction > scale) return -1;
    }
    // Anything after the digits gives -1, and so does a negative zero such as "-0.00", whose sign
    // the slow path then drops.
    return i == n && (!negative || nonZero) ? fraction : -1;
}

// The decimal text of a number text with exactly scale digits after the point (half away from
// zero); empty when the text is no number.
QString decimalText(const QString& text, int scale) {
    // Fast path with scale 2: "12.5" has 1 fraction digit and becomes "12.50"; "12" has none, gets
    // the point too and becomes "12.00".
    if (const qsizetype have = plainFractionDigits(text, scale); have >= 0) {
        if (have == scale) return text;
        return text + (have == 0 ? QStringLiteral(".") : QString()) +
               QString(scale - have, QLatin1Char('0'));
    }
    bool negative = false;
    QString whole, fraction;
    // Texts the decimal pattern refuses, such as "1e3", are read as a double and printed with
    // scale digits; infinities, NaN and unreadable texts give the empty result.
    if (!splitDecimal(text, negative, whole, fraction)) {
        bool ok = false;
        const double d = text.toDouble(&ok);  // exponent forms
        if (!ok || !std::isfinite(d)) return QString();
        return QString::number(d, 'f', scale);
    }
    if (whole.isEmpty()) whole = QStringLiteral("0");
    // Only the first dropped digit decides, and since sign and magnitude are handled apart this
    // rounds half away from zero. Example at scale 2: "-1.995" keeps "99", digits "199" become
    // "200", result "-2.00".
    bool roundUp = fraction.size() > scale && fraction.at(scale) >= '5';
    fraction = fraction.left(scale).leftJustified(scale, '0');
    QString digits = whole + fraction;
    if (roundUp) digits = incrementDigits(digits);
    // Splitting the incremented digits again lets a carry lengthen the whole part: "9.99" at scale
    // 1 gives digits "99", then "100", whole "10", fraction "0".
    whole = digits.left(digits.size() - scale);
    fraction = digits.right(scale);
    while (whole.size() > 1 && whole.startsWith('0')) whole.remove(0, 1);
    if (whole.isEmpty()) whole = QStringLiteral("0");
    // The zero test covers every kept digit after rounding, so "-0.001" at scale 2 prints as
    // "0.00" without a sign.
    const bool zero =
        std::all_of(digits.cbegin(), digits.cend(), [](QChar c) { return c == QLatin1Char('0'); });
    QString result = (negative && !zero ? QStringLiteral("-") : QString()) + whole;
    // Scale 0 writes no point: "2.5" rounds to "3".
    if (scale > 0) result += '.' + fraction;
    return result;
}

// Fills the message's two places with the offending text and the field name; it never returns, so
// callers need no value after it.
[[noreturn]] void badValue(const char* key, const QString& text, const QString& field) {
    throw Exception(SqlMessage(Messages::text(key), {text, field}));
}

// Every type not listed, ftBoolean among them, gets the boolean message.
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
[[nodiscard]] bool textToBool(const QString& raw, bool& ok) {
    // Trimmed and upper-cased first, so "yes" and " On " match; J, JA and NEIN are taken too, and
    // a text that matches no word is left to TryStrToBool, whose answer sets ok.
    const QString t = raw.trimmed().toUpper();
    ok = true;
    if (t == QLatin1String("T") || t == QLatin1String("Y") || t == QLatin1String("TRUE") ||
        t == QLatin1String("YES") || t == QLatin1String("ON") || t == QLatin1String("J") ||
        t == QLatin1String("JA"))
        return true;
    if (t == QLatin1String("F") || t == QLatin1String("N") || t == QLatin1String("FALSE") ||
        t == QLatin1String("NO") || t == QLatin1String("OFF") || t == QLatin1String("NEIN"))
        return false;
    bool result = false;
    ok = TryStrToBool(t, result);
    return result;
}

}  // namespace

QDate ParseDate(const QString& raw) {
    const QString text = raw.trimmed();
    // The forms the servers and this layer write are read directly.
    if (text.size() == 10) {
        int y = -1, m = -1, d = -1;
        if (text.at(2) == '.' && text.at(5) == '.') {
            d = DigitsAt(text, 0, 2), m = DigitsAt(text, 3, 2), y = DigitsAt(text, 6, 4);
        } else if (text.at(4) == '-' && text.at(7) == '-') {
            y = DigitsAt(text, 0, 4), m = DigitsAt(text, 5, 2), d = DigitsAt(text, 8, 2);
        }
        if (y > 0 && m >= 0 && d >= 0 && QDate::isValid(y, m, d)) return QDate(y, m, d);
    }
    // Tried in order, for forms such as d.M.yyyy without leading zeros or eight plain digits; an
    // invalid QDate means none matched.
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
    // Shorter or unpadded forms such as h:mm fall back to QTime::fromString in this order; an
    // invalid QTime means none fit.
    for (const char* f : {"hh:mm:ss", "hh:mm:ss.zzz", "hh:mm", "h:mm:ss", "h:mm", "hh:mm:ss.z"}) {
        const QTime t = QTime::fromString(text, QLatin1String(f));
        if (t.isValid()) return t;
    }
    return QTime();
}

QDateTime ParseDateTime(const QString& raw) {
    QString text = raw.trimmed();
    // Turning each 'T' into a blank lets ISO texts with a 'T' separator split at the first blank,
    // like the dd.MM.yyyy hh:mm:ss form.
    text.replace('T', ' ');
    const qsizetype blank = text.indexOf(' ');
    const QDate date = ParseDate(blank < 0 ? text : text.left(blank));
    if (!date.isValid()) return QDateTime();
    // A date without a time means midnight; a time part that does not parse makes the whole result
    // invalid rather than being dropped.
    if (blank < 0) return QDateTime(date, QTime(0, 0));
    const QTime time = ParseTime(text.mid(blank + 1));
    return time.isValid() ? QDateTime(date, time) : QDateTime();
}

QVariant Convert(const QVariant& v, TFieldType type, int scale, const QString& fieldName) {
    // An invalid QVariant is the null result for every field type.
    if (v.isNull() || !v.isValid()) return QVariant();
    const int id = v.typeId();
    // A date or time that is none (MySQL's zero date "0000-00-00" arrives so) is no value.
    if ((id == QMetaType::QDate && !v.toDate().isValid()) ||
        (id == QMetaType::QTime && !v.toTime().isValid()) ||
        (id == QMetaType::QDateTime && !v.toDateTime().isValid()))
        return QVariant();
    // Text arrives from the driver either as QString or as bytes, which are read as UTF-8.
    const bool fromText = id == QMetaType::QString || id == QMetaType::QByteArray;
    // The value as text, made only where a conversion or a message needs it.
    const auto textOf = [&v, id]() {
        return id == QMetaType::QByteArray ? QString::fromUtf8(v.toByteArray()) : v.toString();
    };
    const QString text = fromText ? textOf() : QString();
    // A blank text for a field that is neither text nor blob counts as null, so an empty string
    // read into a number or date column raises nothing.
    if (fromText && !isText(type) && type != TFieldType::ftBlob && text.trimmed().isEmpty())
        return QVariant();

    switch (type) {
        case TFieldType::ftUnknown:
            return v;
        case TFieldType::ftString:
        case TFieldType::ftFixedChar:
        case TFieldType::ftMemo:
            if (id == QMetaType::QString) return v;
            // Non-text values are written in the forms ToText uses, and booleans as T or F, which
            // textToBool and the parsers above read back.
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
                    return qlonglong(v.toBool() ? 1 : 0);
                case QMetaType::Int:
                case QMetaType::UInt:
                case QMetaType::LongLong:
                case QMetaType::Short:
                case QMetaType::UShort:
                case QMetaType::Char:
                case QMetaType::SChar:
                case QMetaType::UChar:
                    return v.toLongLong();
                case QMetaType::Double:
                case QMetaType::Float: {
                    const double d = v.toDouble();
                    // Doubles beyond about 9.2e18 would not fit a qlonglong and are refused before
                    // llround, which rounds 2.5 to 3 and -2.5 to -3.
                    if (!std::isfinite(d) || std::fabs(d) > 9.2e18)
                        badValue(badKey(type), textOf(), fieldName);
                    return qlonglong(std::llround(d));
                }
                default:
                    break;
            }
            const QString source = fromText ? text : textOf();
            bool ok = false;
            // Text must be a whole number once trimmed: "12.0" is refused here, although the
            // double 12.0 is accepted above.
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
            // A comma serves as the decimal point only when no '.' is present, so "1,5" reads as
            // 1.5.
            if (!t.contains('.')) t.replace(',', '.');
            bool ok = false;
            const double d = t.toDouble(&ok);
            if (!ok) badValue(badKey(type), text, fieldName);
            return d;
        }
        case TFieldType::ftBCD: {
            QString source;
            // Every source becomes number text handed to decimalText, so the result is always a
            // decimal string with exactly scale fraction digits, never a double.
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
            // Any other non-text value is true when its number is not zero.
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
            // A text that is no plain date may still be a date with a time; its time part is then
            // dropped.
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
                // Values in another time spec are rebuilt from their date and time fields, keeping
                // the clock reading and dropping the spec rather than converting it.
                if (dt.timeSpec() == Qt::LocalTime) return v;
                return QDateTime(dt.date(), dt.time());
            }
            // A date alone becomes midnight of that day.
            if (id == QMetaType::QDate) return QDateTime(v.toDate(), QTime(0, 0));
            if (id == QMetaType::QTime) return QDateTime(QDate(1899, 12, 30), v.toTime());
            const QString source = fromText ? text : textOf();
            const QDateTime dt = ParseDateTime(source);
            if (!dt.isValid()) badValue(badKey(type), source, fieldName);
            return dt;
        }
        case TFieldType::ftBlob:
            if (id == QMetaType::QByteArray) return v;
            // Any other value is stored as the UTF-8 bytes of its text form.
            return (fromText ? text : textOf()).toUtf8();
    }
    return v;
}

QString ToText(const QVariant& v, TFieldType type) {
    if (v.isNull() || !v.isValid()) return QString();
    switch (type) {
        case TFieldType::ftFloat: {
            const double d = v.toDouble();
            // Whole numbers below 1e15 in size print as integers, so 42.0 gives "42"; others use
            // up to 15 significant digits, so 0.1 gives "0.1".
            if (d == std::floor(d) && std::fabs(d) < 1e15) return QString::number(qlonglong(d));
            return QString::number(d, 'g', 15);
        }
        case TFieldType::ftBoolean:
            return BoolToStr(v.toBool());
        case TFieldType::ftDate:
            return v.toDate().toString(QStringLiteral("dd.MM.yyyy"));
        case TFieldType::ftTime: {
            const QTime t = v.toTime();
            // Milliseconds are written only when not zero, so a whole-second time keeps the
            // 8-character form ParseTime reads by position.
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
        // For other field types the text follows the value's own type, so text and unknown fields
        // show numbers, booleans and dates as typed fields do.
        default:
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
