/*
 * Converts between Windows-1252 bytes and Qt characters, one unit at a time. Codes 0x80 to 0x9F go
 * through the 32-entry table; every other byte equals its Unicode value. FromCp1252 and ToCp1252
 * apply these single-character conversions across whole buffers. ToCp1252 replaces each character
 * without a code by '?' and reports the loss through ok.
 */
#include "util/Cp1252.h"

#include <array>

namespace {

// Characters of the codes 0x80 to 0x9F; the other codes equal their Unicode value.
constexpr std::array<char16_t, 32> kHighControls{
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80-87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88-8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90-97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98-9F
};

}  // namespace

QChar Cp1252ToChar(unsigned char byte) {
    // The table index is the byte less 0x80, so byte 0x93 reads entry 0x13.
    if (byte >= 0x80 && byte <= 0x9F) return QChar(kHighControls[byte - 0x80]);
    return QChar(static_cast<char16_t>(byte));
}

bool CharToCp1252(QChar c, unsigned char& byte) {
    const char16_t u = c.unicode();
    // Unicode values 0x80 to 0x9F are left to the table search, since those byte positions hold
    // other characters.
    if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) {
        byte = static_cast<unsigned char>(u);
        return true;
    }
    // A linear search over 32 entries; the byte is the matching index plus 0x80.
    for (std::size_t i = 0; i < kHighControls.size(); ++i) {
        if (kHighControls[i] == u) {
            byte = static_cast<unsigned char>(0x80 + i);
            return true;
        }
    }
    return false;
}

QString FromCp1252(const QByteArray& bytes) {
    // Each byte yields exactly one UTF-16 unit, so every uninitialized slot gets filled.
    QString text(bytes.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        text[i] = Cp1252ToChar(static_cast<unsigned char>(bytes[i]));
    }
    return text;
}

QByteArray ToCp1252(const QString& text, bool* ok) {
    QByteArray bytes;
    bytes.reserve(text.size());
    bool all = true;
    for (qsizetype i = 0; i < text.size(); ++i) {
        unsigned char byte = 0;
        if (CharToCp1252(text[i], byte)) {
            bytes.append(static_cast<char>(byte));
            continue;
        }
        all = false;
        bytes.append('?');
        // A character outside the basic plane is one character, so one '?'.
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) ++i;
    }
    // ok may be null; it ends false if any character lacked a code.
    if (ok) *ok = all;
    return bytes;
}
