/*
 * Reads and writes comma text and NAME=VALUE lines for StringList, and reads booleans leniently.
 * setCommaText splits items at commas and blanks, and a double-quoted item takes a doubled quote
 * as one quote. commaText quotes exactly the items that setCommaText would otherwise split, so
 * such items read back unchanged. value, setValue and boolValue find their line through
 * indexOfName, which compares the text before the first '=' without regard to case.
 */
#include "util/StringList.h"

namespace {

[[nodiscard]] bool isBlankOrControl(QChar c) {
    // Codes 1 to 32 count as blanks; a NUL character does not, so it stays inside an unquoted
    // item.
    return c.unicode() >= 1 && c.unicode() <= ' ';
}

// An item needs quotes when it holds a blank, a control character, a quote or a comma.
[[nodiscard]] bool needsQuotes(const QString& item) {
    for (QChar c : item) {
        if (isBlankOrControl(c) || c == '"' || c == ',') return true;
    }
    return false;
}

QString quoted(const QString& item) {
    QString out = item;
    // Example: a"b is written as "a""b".
    out.replace('"', QStringLiteral("\"\""));
    return '"' + out + '"';
}

}  // namespace

StringList StringList::fromCommaText(const QString& text) {
    StringList list;
    list.setCommaText(text);
    return list;
}

void StringList::setCommaText(const QString& text) {
    lines_.clear();
    const qsizetype n = text.size();
    qsizetype i = 0;
    auto skipBlanks = [&] {
        while (i < n && isBlankOrControl(text[i])) ++i;
    };
    skipBlanks();
    // An unquoted item ends at a blank or a comma, so "a b" gives the items a and b, and "a,,b"
    // gives a, an empty item and b.
    while (i < n) {
        QString item;
        if (text[i] == '"') {
            ++i;
            // A quote that is never closed takes the rest of the text into the item.
            while (i < n) {
                if (text[i] == '"') {
                    if (i + 1 < n && text[i + 1] == '"') {
                        item += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                item += text[i++];
            }
        } else {
            const qsizetype start = i;
            while (i < n && !isBlankOrControl(text[i]) && text[i] != ',') ++i;
            item = text.mid(start, i - start);
        }
        lines_.append(item);
        skipBlanks();
        if (i < n && text[i] == ',') {
            ++i;
            // Only a comma that ends the text adds an empty item: "a," gives a and an empty item,
            // but "a, " gives only a.
            if (i == n) {
                lines_.append(QString());  // a trailing comma adds an empty item
                break;
            }
            skipBlanks();
        }
    }
}

QString StringList::commaText() const {
    // A single empty item would otherwise be written as empty text, which reads back as no items
    // at all.
    if (lines_.size() == 1 && lines_.first().isEmpty()) return QStringLiteral("\"\"");
    QStringList parts;
    parts.reserve(lines_.size());
    for (const QString& item : lines_) parts.append(needsQuotes(item) ? quoted(item) : item);
    return parts.join(',');
}

void StringList::addBool(const QString& name, bool value) {
    add(name, BoolToStr(value));
}

QString StringList::nameOf(const QString& line) {
    // Only the first '=' splits a line, so "a=b=c" has the name a and the value b=c.
    const qsizetype eq = line.indexOf('=');
    return eq < 0 ? QString() : line.left(eq);
}

QString StringList::valueOf(const QString& line) {
    const qsizetype eq = line.indexOf('=');
    return eq < 0 ? QString() : line.mid(eq + 1);
}

int StringList::indexOfName(const QString& name) const {
    for (int i = 0; i < count(); ++i) {
        const QString& line = lines_.at(i);
        const qsizetype eq = line.indexOf('=');
        // A line without '=' never matches, not even an empty name, while a line such as "=x"
        // matches the empty name.
        if (eq >= 0 && QStringView(line).left(eq).compare(name, Qt::CaseInsensitive) == 0) return i;
    }
    return -1;
}

QString StringList::value(const QString& name) const {
    const int i = indexOfName(name);
    return i < 0 ? QString() : valueOf(lines_.at(i));
}

void StringList::setValue(const QString& name, const QString& value) {
    const int i = indexOfName(name);
    if (i < 0)
        add(name, value);
    else
        lines_[i] = nameOf(lines_.at(i)) + '=' + value;
}

bool StringList::boolValue(const QString& name, bool def) const {
    return StrToBoolDef(value(name), def);
}

bool TryStrToBool(const QString& text, bool& result) {
    const QString t = text.trimmed();
    if (t.isEmpty()) return false;
    // Only plain decimal numbers count as numbers ("inf" and "nan" do not).
    const QChar c = t.front();
    if (c.isDigit() || c == '-' || c == '+' || c == '.') {
        bool ok = false;
        const double d = t.toDouble(&ok);
        if (ok) {
            // Example: "0.0" and "-0" read as false, "12" and "1e3" as true.
            result = d != 0.0;
            return true;
        }
    }
    if (text.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0) {
        result = true;
        return true;
    }
    if (text.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0) {
        result = false;
        return true;
    }
    return false;
}

bool StrToBoolDef(const QString& text, bool def) {
    bool result = def;
    return TryStrToBool(text, result) ? result : def;
}

QString BoolToStr(bool value) {
    return value ? QStringLiteral("True") : QStringLiteral("False");
}
