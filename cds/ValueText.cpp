/*
 * Converts column values between typed Qt values and text, in both directions. Each parser trims
 * the text, tries the data packet form first and then the variants other readers write, and
 * answers true only when the text converts; several of them still set value when they answer
 * false. variantText gives the plain form, and packetText gives the packet form for dates, times,
 * date-times and booleans and uses variantText for every other column type. The helpers in the
 * unnamed namespace build the digit strings that both writers share.
 */
#include "cds/ValueText.h"

#include <QLocale>
#include <QRegularExpression>

#include "util/Digits.h"
#include "util/StringList.h"

namespace cds {

namespace {

// True only for a non-empty text made entirely of ASCII '0' to '9'.
[[nodiscard]] bool digitsOnly(QStringView s) {
    if (s.isEmpty()) return false;
    for (QChar c : s) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

// The date as yyyy MM dd with separator between the parts (none when null).
QString dateText(const QDate& d, QChar separator) {
    // Invalid dates and years outside 1..9999 go through QDate::toString with the same pattern,
    // and an invalid date gives an empty text there. Example: 2012-12-09 gives "2012-12-09" with
    // '-' and "20121209" with a null separator.
    if (!d.isValid() || d.year() < 1 || d.year() > 9999) {
        const QString format = separator.isNull() ? QStringLiteral("yyyyMMdd")
                                                  : QStringLiteral("yyyy%1MM%1dd").arg(separator);
        return d.toString(format);
    }
    QString out;
    out.reserve(10);
    AppendDigits(out, d.year(), 4);
    if (!separator.isNull()) out += separator;
    AppendDigits(out, d.month(), 2);
    if (!separator.isNull()) out += separator;
    AppendDigits(out, d.day(), 2);
    return out;
}

QString timeText(const QTime& t, bool packet) {
    if (!t.isValid()) return t.toString(QStringLiteral("hh:mm:ss"));
    QString out;
    out.reserve(12);
    AppendDigits(out, t.hour(), 2);
    out += ':';
    AppendDigits(out, t.minute(), 2);
    out += ':';
    AppendDigits(out, t.second(), 2);
    // The packet form always appends three millisecond digits without a separator, so 14:30:05
    // becomes "14:30:05000". The plain form adds ".mmm" only when the milliseconds are not zero.
    if (packet) {
        AppendDigits(out, t.msec(), 3);
    } else if (t.msec() != 0) {
        out += '.';
        AppendDigits(out, t.msec(), 3);
    }
    return out;
}

QString floatText(double v) {
    // Gives the shortest text that reads back to the same double, always with '.': 0.1 gives "0.1"
    // and 1e20 gives "1e+20".
    return QString::number(v, 'g', QLocale::FloatingPointShortest);
}

}  // namespace

bool parseInteger(const QString& text, qint64& value) {
    QString t = text.trimmed();
    // The leading '+' is dropped because the base-10 read below does not take it, so "+42" gives
    // 42; "0x2A" fails.
    if (t.startsWith('+')) t.remove(0, 1);
    bool ok = false;
    value = t.toLongLong(&ok, 10);
    return ok;
}

bool parseFloat(const QString& text, double& value) {
    QString t = text.trimmed();
    // A comma counts as the decimal mark only when no '.' is present: "23,89" is read as 23.89.
    if (t.contains(',') && !t.contains('.')) t.replace(',', '.');
    bool ok = false;
    value = QLocale::c().toDouble(t, &ok);
    return ok;
}

bool parseFixed(const QString& text, QString& value) {
    // The text is an optional sign, integer digits, then an optional '.' or ',' with fraction
    // digits. Either digit run may be empty, but not both: " -12,5 " gives "-12.5", ".5" gives
    // "0.5", "+7." gives "7", and "." is rejected.
    static const QRegularExpression fixedForm(QStringLiteral("^([+-]?)(\\d*)(?:[.,](\\d*))?$"));
    const QRegularExpressionMatch m = fixedForm.match(text.trimmed());
    if (m.hasMatch()) {
        const QString whole = m.captured(2), frac = m.captured(3);
        if (whole.isEmpty() && frac.isEmpty()) return false;
        value = (m.captured(1) == QLatin1String("-") ? QStringLiteral("-") : QString()) +
                (whole.isEmpty() ? QStringLiteral("0") : whole) +
                (frac.isEmpty() ? QString() : '.' + frac);
        return true;
    }
    // An exponent form is taken through a double; such texts come from float columns only.
    double d = 0;
    if (!parseFloat(text, d)) return false;
    // 'f' with shortest precision writes no exponent, so "1e3" gives "1000".
    value = QString::number(d, 'f', QLocale::FloatingPointShortest);
    return true;
}

bool parseDate(const QString& text, QDate& value) {
    const QString t = text.trimmed();
    // Reads the packet form yyyyMMdd. An impossible date such as 20121332 stores an invalid QDate
    // and answers false.
    if (t.size() == 8 && digitsOnly(t)) {
        value = QDate(t.left(4).toInt(), t.mid(4, 2).toInt(), t.mid(6, 2).toInt());
        return value.isValid();
    }
    static const QRegularExpression isoForm(
        QStringLiteral("^(\\d{4})[-/](\\d{1,2})[-/](\\d{1,2})$"));
    static const QRegularExpression germanForm(
        QStringLiteral("^(\\d{1,2})\\.(\\d{1,2})\\.(\\d{4})$"));
    QRegularExpressionMatch m = isoForm.match(t);
    if (m.hasMatch()) {
        value = QDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
        return value.isValid();
    }
    m = germanForm.match(t);
    if (m.hasMatch()) {
        value = QDate(m.captured(3).toInt(), m.captured(2).toInt(), m.captured(1).toInt());
        return value.isValid();
    }
    return false;
}

bool parseTime(const QString& text, QTime& value) {
    // The forms writers use, hh:mm:ss with or without milliseconds, are read directly.
    const QStringView t = QStringView(text).trimmed();
    // This fast path takes lengths 8, 11, and 12 with '.' at index 8. The milliseconds are the
    // last three characters, so "14:30:05000" and "14:30:05.000" both give 14:30:05. A negative
    // part sends the text on to the regular expression.
    if ((t.size() == 8 || t.size() == 11 || (t.size() == 12 && t.at(8) == '.')) && t.at(2) == ':' &&
        t.at(5) == ':') {
        const int h = DigitsAt(t, 0, 2), m = DigitsAt(t, 3, 2), sec = DigitsAt(t, 6, 2);
        const int ms = t.size() == 8 ? 0 : DigitsAt(t, t.size() - 3, 3);
        if (h >= 0 && m >= 0 && sec >= 0 && ms >= 0) {
            value = QTime(h, m, sec, ms);
            return value.isValid();
        }
    }
    static const QRegularExpression timeForm(
        QStringLiteral("^(\\d{1,2}):(\\d{2})(?::(\\d{2})(?:[.,]?(\\d{1,3})\\d*)?)?$"));
    const QRegularExpressionMatch m = timeForm.match(text.trimmed());
    if (!m.hasMatch()) return false;
    QString ms = m.captured(4);
    while (!ms.isEmpty() && ms.size() < 3) ms += '0';
    value = QTime(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt(), ms.toInt());
    return value.isValid();
}

bool parseDateTime(const QString& text, QDateTime& value) {
    const QString t = text.trimmed();
    // The date part ends at a 'T' or the first blank.
    qsizetype cut = t.indexOf('T');
    if (cut < 0) cut = t.indexOf(' ');
    QDate d;
    if (!parseDate(cut < 0 ? t : t.left(cut), d)) return false;
    QTime time(0, 0);
    if (cut >= 0 && !parseTime(t.mid(cut + 1), time)) return false;
    // A wall-clock value without a time zone: kept in UTC, which skips no hour, so that a time
    // that the local zone skips when summer time begins is still a valid value.
    value = QDateTime(d, time, Qt::UTC);
    return value.isValid();
}

bool parseBoolean(const QString& text, bool& value) {
    const QString t = text.trimmed();
    if (TryStrToBool(t, value)) return true;
    const QString u = t.toUpper();
    // These are checked only after TryStrToBool declines, and on the upper-cased text, so "yes",
    // "y" and "t" work in any letter case.
    if (u == QLatin1String("T") || u == QLatin1String("Y") || u == QLatin1String("YES")) {
        value = true;
        return true;
    }
    if (u == QLatin1String("F") || u == QLatin1String("N") || u == QLatin1String("NO")) {
        value = false;
        return true;
    }
    return false;
}

bool parseBase64(const QString& text, QByteArray& value) {
    QByteArray raw = text.toLatin1();
    // Blanks, tabs and line ends are stripped so that wrapped Base64 decodes. Any other character
    // outside the alphabet aborts the decode and answers false.
    raw.replace(' ', "").replace('\r', "").replace('\n', "").replace('\t', "");
    const auto result =
        QByteArray::fromBase64Encoding(raw, QByteArray::AbortOnBase64DecodingErrors);
    if (!result) return false;
    value = *result;
    return true;
}

QString variantText(const QVariant& v) {
    switch (v.typeId()) {
        case QMetaType::Double:
        case QMetaType::Float:
            return floatText(v.toDouble());
        case QMetaType::QDate:
            return dateText(v.toDate(), '-');
        case QMetaType::QTime:
            return timeText(v.toTime(), false);
        case QMetaType::QDateTime: {
            const QDateTime dt = v.toDateTime();
            return dateText(dt.date(), '-') + ' ' + timeText(dt.time(), false);
        }
        case QMetaType::Bool:
            return BoolToStr(v.toBool());
        case QMetaType::QByteArray:
            return QString::fromLatin1(v.toByteArray().toBase64());
        default:
            return v.toString();
    }
}

QString packetText(const FieldDef& def, const QVariant& v) {
    switch (def.type) {
        case FieldType::Date:
            return dateText(v.toDate(), QChar());
        case FieldType::Time:
            return timeText(v.toTime(), true);
        case FieldType::DateTime:
        case FieldType::SqlTimeStamp: {
            const QDateTime dt = v.toDateTime();
            // Both timestamp types share one packet form, e.g. "20171001T00:00:00000"; the value's
            // time spec is not written.
            return dateText(dt.date(), QChar()) + 'T' + timeText(dt.time(), true);
        }
        case FieldType::Boolean:
            return v.toBool() ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
        default:
            return variantText(v);
    }
}

}  // namespace cds
