/*
 * Keeps one registry root in memory as a flat list of keys, each a list of path parts with its
 * values, and converts it to and from .reg text. Lookups scan that list and compare parts without
 * regard to case, so no two keys differ only in letter case. parse() walks the text line by line:
 * key lines go to readKeyLine(), which answers the index of the key that the next value lines
 * fill, and value lines go to readValueLine(), which decodes their data through valueFromData().
 * Only the first problem is kept in error_, and reading goes on after it. toText() sorts the keys
 * into tree order and writes each value in the plainest form that gives back its exact bytes.
 */
#include "platform/RegistryHive.h"

#include <QtEndian>
#include <algorithm>
#include <optional>

namespace platform {
namespace {

// Both header lines are skipped wherever they appear in the input; toText() writes only kHeader.
constexpr QLatin1String kHeader("Windows Registry Editor Version 5.00");
constexpr QLatin1String kOldHeader("REGEDIT4");
// Hex data is wrapped like regedit does: lines of at most this many characters.
constexpr int kHexLineWidth = 77;

[[nodiscard]] bool sameName(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Parts must match one for one, so a parent does not match its child; deleteKey() cuts a key's
// parts to the right length before it compares.
[[nodiscard]] bool sameParts(const QStringList& a, const QStringList& b) {
    if (a.size() != b.size()) return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (!sameName(a[i], b[i])) return false;
    return true;
}

// Tree order: a parent before its children, siblings alphabetically without regard to case.
[[nodiscard]] bool treeLess(const QStringList& a, const QStringList& b) {
    // Parts are compared up to the shorter length; when all of them match, the shorter path (the
    // parent) comes first. So ["A"] sorts before ["A","B"], and ["a","Z"] before ["B"] because a
    // comes before b.
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const int c = a[i].compare(b[i], Qt::CaseInsensitive);
        if (c != 0) return c < 0;
    }
    return a.size() < b.size();
}

// The short names that .reg files may use for the two roots we keep.
QString rootAlias(const QString& rootName) {
    // Callers compare the answer with a path's first part, which splitPath() never leaves empty,
    // so the empty answer for any other root matches nothing.
    if (sameName(rootName, QStringLiteral("HKEY_LOCAL_MACHINE"))) return QStringLiteral("HKLM");
    if (sameName(rootName, QStringLiteral("HKEY_CURRENT_USER"))) return QStringLiteral("HKCU");
    return QString();
}

// Only backslash and double quote are escaped, which is exactly what readQuoted() undoes.
QString quoted(const QString& text) {
    QString out = QStringLiteral("\"");
    for (const QChar c : text) {
        if (c == '\\' || c == '"') out += '\\';
        out += c;
    }
    return out + '"';
}

// Reads a quoted text starting at text[pos] == '"'; pos ends after the closing quote.
[[nodiscard]] bool readQuoted(const QString& text, qsizetype& pos, QString& out) {
    if (pos >= text.size() || text[pos] != '"') return false;
    out.clear();
    for (++pos; pos < text.size(); ++pos) {
        const QChar c = text[pos];
        if (c == '"') {
            ++pos;
            return true;
        }
        // A backslash escapes only a following backslash or quote; any other backslash is kept, so
        // both "a\b" and "a\\b" read as a\b.
        if (c == '\\' && pos + 1 < text.size() && (text[pos + 1] == '\\' || text[pos + 1] == '"'))
            ++pos;
        out += text[pos];
    }
    return false;
}

// Text that survives the one-line quoted form unchanged.
[[nodiscard]] bool fitsQuotedForm(const QString& text) {
    // quoted() passes line breaks and zero characters through, and parse() splits at '\n' and
    // trims each line, so such text could not be read back as the same text.
    return !text.contains(QChar('\n')) && !text.contains(QChar('\r')) && !text.contains(QChar(0));
}

QString hexData(const QString& prefix, const QByteArray& bytes) {
    QString out = prefix;
    // column counts the characters on the current output line, starting after the prefix.
    int column = static_cast<int>(out.size());
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const QString byte = QStringLiteral("%1").arg(quint8(bytes[i]), 2, 16, QChar('0'));
        const bool last = i + 1 == bytes.size();
        // Each byte but the last needs three characters with its comma, and the line is broken
        // before it when they would pass the width. With "hex:" (column 4), 24 bytes fit on the
        // first line, reaching column 76, and the backslash makes 77. Continuation lines start
        // with a two-space indent, hence column 2. The last byte takes only two characters and
        // never starts a new line.
        if (column + 3 > kHexLineWidth && !last) {
            out += QStringLiteral("\\\n  ");
            column = 2;
        }
        out += byte;
        column += 2;
        if (!last) {
            out += ',';
            ++column;
        }
    }
    return out;
}

[[nodiscard]] bool parseHexBytes(const QString& text, QByteArray& out) {
    out.clear();
    // Removing spaces and tabs also removes the indent of joined continuation lines; an empty
    // remainder is valid and gives no bytes.
    const QString compact = QString(text).remove(' ').remove('\t');
    if (compact.isEmpty()) return true;
    QStringList items = compact.split(',');
    // One trailing comma is allowed; an empty item elsewhere, as in "0a,,0b", makes toUInt() fail
    // and the data is refused.
    if (items.last().isEmpty()) items.removeLast();
    for (const QString& item : items) {
        bool ok = false;
        const uint byte = item.toUInt(&ok, 16);
        // Items of more than two digits, such as "00a", are refused even when their number fits in
        // a byte.
        if (!ok || item.size() > 2 || byte > 0xFF) return false;
        out.append(char(byte));
    }
    return true;
}

// The value that the data part of a value line (after '=') stands for; nothing, with the
// problem described, when the data cannot be read.
std::optional<RegistryValue> valueFromData(const QString& name, const QString& data,
                                           QString& problem) {
    if (data.startsWith('"')) {
        QString text;
        qsizetype end = 0;
        // The quoted text must end the data exactly; anything after the closing quote makes it
        // unreadable.
        if (readQuoted(data, end, text) && end == data.size())
            return RegistryValue::fromString(name, text);
        problem = QStringLiteral("unreadable string");
        return std::nullopt;
    }
    if (data.startsWith(QLatin1String("dword:"), Qt::CaseInsensitive)) {
        bool ok = false;
        const QString digits = data.mid(6).trimmed();
        const uint number = digits.toUInt(&ok, 16);
        // Nine or more digits are refused even when leading zeros keep the number small.
        if (ok && digits.size() <= 8) return RegistryValue::fromDword(name, number);
        problem = QStringLiteral("unreadable dword");
        return std::nullopt;
    }
    if (data.startsWith(QLatin1String("hex"), Qt::CaseInsensitive)) {
        quint32 type = REG_BINARY;
        const qsizetype colon = data.indexOf(':');
        bool ok = colon > 0;
        // "hex:" puts the colon at index 3 and keeps REG_BINARY; "hex(7):" gives the kind "(7)"
        // and type 7; a missing colon leaves ok false.
        if (ok && colon > 3) {  // hex(N): with the value kind N in hexadecimal
            const QString kind = data.mid(3, colon - 3);
            ok = kind.startsWith('(') && kind.endsWith(')');
            if (ok) type = kind.mid(1, kind.size() - 2).toUInt(&ok, 16);
        }
        QByteArray bytes;
        if (ok && parseHexBytes(data.mid(colon + 1), bytes))
            return RegistryValue::fromBytes(name, bytes, type);
        problem = QStringLiteral("unreadable hex data");
        return std::nullopt;
    }
    problem = QStringLiteral("unknown value kind");
    return std::nullopt;
}

}  // namespace

RegistryValue RegistryValue::fromString(const QString& name, const QString& text, quint32 type) {
    // utf16() gives the units in host byte order; they are swapped on big-endian hosts so that the
    // data is always little-endian.
    QByteArray data(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    if constexpr (Q_BYTE_ORDER == Q_BIG_ENDIAN) {
        for (qsizetype i = 0; i + 1 < data.size(); i += 2) std::swap(data[i], data[i + 1]);
    }
    // Two zero bytes make the terminating zero unit: "ab" becomes six bytes, 61 00 62 00 00 00.
    data.append(2, '\0');
    return RegistryValue{name, type, data};
}

RegistryValue RegistryValue::fromDword(const QString& name, quint32 number) {
    QByteArray data(4, '\0');
    qToLittleEndian(number, data.data());
    return RegistryValue{name, REG_DWORD, data};
}

RegistryValue RegistryValue::fromBytes(const QString& name, const QByteArray& bytes, quint32 type) {
    return RegistryValue{name, type, bytes};
}

QString RegistryValue::text() const {
    QString out;
    // Reads two bytes at a time, stops at the first zero unit and ignores an odd last byte.
    for (qsizetype i = 0; i + 1 < data.size(); i += 2) {
        const char16_t unit = qFromLittleEndian<quint16>(data.constData() + i);
        if (unit == 0) break;
        out += QChar(unit);
    }
    return out;
}

quint32 RegistryValue::dword() const {
    // Any other size answers 0, which looks the same as a stored zero.
    return data.size() == 4 ? qFromLittleEndian<quint32>(data.constData()) : 0;
}

RegistryHive::RegistryHive(QString rootName) : rootName_(std::move(rootName)) {}

QStringList RegistryHive::splitPath(const QString& path) {
    return path.split('\\', Qt::SkipEmptyParts);
}

// A linear search; an index stays valid until keys_ loses an entry, which only deleteKey() does.
int RegistryHive::indexOfKey(const QStringList& parts) const {
    for (int i = 0; i < keys_.size(); ++i)
        if (sameParts(keys_[i].parts, parts)) return i;
    return -1;
}

RegistryHive::Key& RegistryHive::ensureKey(const QStringList& parts) {
    // Parents first, so that every key of the path exists on its own, as in a real registry.
    for (qsizetype n = 1; n < parts.size(); ++n)
        if (indexOfKey(parts.first(n)) < 0) keys_.append(Key{parts.first(n), {}});
    // An empty parts list, as from a line naming just the root, is a key of its own and is written
    // back as the bare root name.
    const int at = indexOfKey(parts);
    if (at >= 0) return keys_[at];
    keys_.append(Key{parts, {}});
    // The reference points into keys_ and holds only until the next append to it.
    return keys_.last();
}

bool RegistryHive::hasKey(const QString& path) const {
    return indexOfKey(splitPath(path)) >= 0;
}

void RegistryHive::createKey(const QString& path) {
    ensureKey(splitPath(path));
}

bool RegistryHive::deleteKey(const QString& path) {
    const QStringList parts = splitPath(path);
    if (indexOfKey(parts) < 0) return false;
    keys_.removeIf([&](const Key& key) {
        // Removes the key and every key whose leading parts equal its parts, which means all of
        // its subkeys; the other keys keep their order.
        return key.parts.size() >= parts.size() && sameParts(key.parts.first(parts.size()), parts);
    });
    return true;
}

const RegistryValue* RegistryHive::value(const QString& path, const QString& name) const {
    const int at = indexOfKey(splitPath(path));
    if (at < 0) return nullptr;
    for (const RegistryValue& v : keys_[at].values)
        if (sameName(v.name, name)) return &v;
    return nullptr;
}

void RegistryHive::storeValue(Key& key, const RegistryValue& value) {
    for (RegistryValue& v : key.values) {
        // A value that is already there keeps its position and the spelling of its name, and only
        // its kind and data change; a new name is appended, so values are written in the order
        // they were first set.
        if (sameName(v.name, value.name)) {
            v.type = value.type;
            v.data = value.data;
            return;
        }
    }
    key.values.append(value);
}

void RegistryHive::setValue(const QString& path, const RegistryValue& value) {
    storeValue(ensureKey(splitPath(path)), value);
}

bool RegistryHive::deleteValue(const QString& path, const QString& name) {
    const int at = indexOfKey(splitPath(path));
    if (at < 0) return false;
    return keys_[at].values.removeIf(
               [&](const RegistryValue& v) { return sameName(v.name, name); }) > 0;
}

QStringList RegistryHive::keyPaths() const {
    QList<QStringList> all;
    for (const Key& key : keys_) all.append(key.parts);
    // Keys are stored in the order they were created; the sorts here and in toText() give the tree
    // order.
    std::sort(all.begin(), all.end(), treeLess);
    QStringList paths;
    for (const QStringList& parts : all) paths.append(parts.join('\\'));
    return paths;
}

QString RegistryHive::toText() const {
    QList<const Key*> ordered;
    for (const Key& key : keys_) ordered.append(&key);
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const Key* a, const Key* b) { return treeLess(a->parts, b->parts); });
    QString out = kHeader + QLatin1Char('\n');
    for (const Key* key : ordered) {
        out += '\n';
        out += QLatin1Char('[') + (QStringList{rootName_} + key->parts).join(QLatin1Char('\\')) +
               QStringLiteral("]\n");
        for (const RegistryValue& v : key->values) {
            out += v.name.isEmpty() ? QStringLiteral("@") : quoted(v.name);
            out += '=';
            const QString text = v.text();
            // The quoted form is used only when it gives back the bytes exactly: the data must be
            // the text's UTF-16LE units plus one zero unit and nothing more, and the text must fit
            // on one line. A REG_SZ value with a line break or extra bytes falls to the last
            // branch and is written as hex(1).
            if (v.type == REG_SZ && v.data == RegistryValue::fromString({}, text).data &&
                fitsQuotedForm(text)) {
                out += quoted(text);
            } else if (v.type == REG_DWORD && v.data.size() == 4) {
                // For example, 255 is written as dword:000000ff.
                out += QStringLiteral("dword:%1").arg(v.dword(), 8, 16, QChar('0'));
            } else if (v.type == REG_BINARY) {
                out += hexData(QStringLiteral("hex:"), v.data);
            } else {
                // The kind is written in hex without padding: REG_EXPAND_SZ as hex(2): and
                // REG_QWORD as hex(b):.
                out += hexData(QStringLiteral("hex(%1):").arg(v.type, 0, 16), v.data);
            }
            out += '\n';
        }
    }
    return out;
}

void RegistryHive::setError(const QString& what) {
    // Only the first problem is kept; parse() clears error_ when it starts, so a problem recorded
    // after parse() shows only when parsing found none.
    if (error_.isEmpty()) error_ = what;
}

void RegistryHive::fail(int lineNumber, const QString& what) {
    if (error_.isEmpty()) error_ = QStringLiteral("line %1: %2").arg(lineNumber).arg(what);
}

int RegistryHive::readKeyLine(const QString& line, int lineNumber) {
    if (!line.endsWith(']')) {
        fail(lineNumber, QStringLiteral("key line without closing bracket"));
        return kSkippedKey;
    }
    // Drops the brackets; a '-' right after '[' marks a deletion.
    QString inner = line.mid(1, line.size() - 2);
    const bool remove = inner.startsWith('-');
    if (remove) inner.remove(0, 1);
    QStringList parts = splitPath(inner);
    // The first part must be the root's full name or its alias, so "[HKLM\Software]" is accepted
    // in the local-machine hive; removing it next leaves a path relative to the root.
    if (parts.isEmpty() ||
        !(sameName(parts.first(), rootName_) || sameName(parts.first(), rootAlias(rootName_)))) {
        fail(lineNumber, QStringLiteral("key outside %1").arg(rootName_));
        return kSkippedKey;
    }
    parts.removeFirst();
    if (remove) {  // [-key] deletes the key; value lines below it are ignored
        (void)deleteKey(parts.join('\\'));  // a key that is not there has nothing to delete
        return kSkippedKey;
    }
    ensureKey(parts);
    // parse() carries an index between lines rather than a reference into keys_.
    return indexOfKey(parts);
}

void RegistryHive::readValueLine(const QString& line, int lineNumber, int keyIndex) {
    // Value lines under a deleted or rejected key are dropped silently; the key line has already
    // reported any problem.
    if (keyIndex == kSkippedKey) return;
    if (keyIndex == kNoKey) {
        fail(lineNumber, QStringLiteral("value outside a key"));
        return;
    }
    QString name;
    qsizetype pos = 0;
    if (line.startsWith('@')) {
        // "@" stands for the default value, whose name stays empty.
        pos = 1;
    } else if (!readQuoted(line, pos, name)) {
        fail(lineNumber, QStringLiteral("unreadable line"));
        return;
    }
    while (pos < line.size() && line[pos].isSpace()) ++pos;
    if (pos >= line.size() || line[pos] != '=') {
        fail(lineNumber, QStringLiteral("value without '='"));
        return;
    }
    const QString data = line.mid(pos + 1).trimmed();
    Key& key = keys_[keyIndex];
    if (data == QLatin1String("-")) {  // "name"=- deletes the value
        // Deleting a value that is not there is no error.
        key.values.removeIf([&](const RegistryValue& v) { return sameName(v.name, name); });
        return;
    }
    QString problem;
    if (const auto value = valueFromData(name, data, problem))
        storeValue(key, *value);
    else
        fail(lineNumber, problem);
}

bool RegistryHive::parse(const QString& input) {
    error_.clear();
    QString text = input;
    // A leading byte order mark is dropped so that it does not spoil the first line.
    if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
    // Lines are split only at '\n'; trimming each line also removes the '\r' of CRLF text.
    const QStringList lines = text.split('\n');
    int keyIndex = kNoKey;  // the key the value lines belong to
    for (int i = 0; i < lines.size(); ++i) {
        const int lineNumber = i + 1;
        QString line = lines[i].trimmed();
        if (line.isEmpty() || line.startsWith(';') || line == kHeader || line == kOldHeader)
            continue;
        if (line.startsWith('[')) {
            keyIndex = readKeyLine(line, lineNumber);
            continue;
        }
        // Hex data may continue over further lines, each but the last ending with a backslash.
        while (line.endsWith('\\') && line.contains(QLatin1String("=hex")) &&
               i + 1 < lines.size()) {
            line.chop(1);
            line += lines[++i].trimmed();
        }
        readValueLine(line, lineNumber, keyIndex);
    }
    // True only when this call recorded no problem.
    return error_.isEmpty();
}

}  // namespace platform
