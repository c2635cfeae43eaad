/*
 * Turns a text into groups of decimal digits and back. ScrambleValue converts the text to
 * Windows-1252 bytes, draws a random offset and writes that offset, then each byte plus a key
 * letter's code, as three-digit groups. UnscrambleValue reads the offset from the first group and
 * subtracts the same key codes modulo 256. ScrambleKeyCode gives both directions the same pairing
 * of positions with key letters, and either direction answers an empty string on any failure,
 * thrown exceptions included.
 */
#include "util/Scramble.h"

#include <QRandomGenerator>

#include "util/Cp1252.h"

namespace {

// Offsets are drawn from 1 to this value (key length less 31).
constexpr int kMaxOffset = kScrambleKeyLength - 31;

// Every key letter must be A to Z, so each key code lies in 65..90 and a byte plus its key code is
// at most 345, always three digits.
static_assert([] {
    for (int i = 0; i < kScrambleKeyLength; ++i) {
        if (kScrambleKey[i] < 'A' || kScrambleKey[i] > 'Z') return false;
    }
    return true;
}());

// The number of a group of three digits; -1 when it is not one.
int groupValue(const QString& text, qsizetype at) {
    int value = 0;
    for (qsizetype i = at; i < at + 3; ++i) {
        if (text[i] < '0' || text[i] > '9') return -1;
        value = value * 10 + (text[i].unicode() - '0');
    }
    return value;
}

QString threeDigits(int value) {
    return QStringLiteral("%1").arg(value, 3, 10, QLatin1Char('0'));
}

}  // namespace

int ScrambleKeyCode(int position, int offset) {
    // Example: position 32 with offset 90 gives 121 % 121 = 0, which wraps to the key's first
    // letter.
    const int index = (position + offset - 1) % kScrambleKeyLength;
    return static_cast<unsigned char>(kScrambleKey[index]);
}

QString ScrambleValue(const QString& plain) {
    try {
        if (plain.isEmpty()) return {};
        bool ok = false;
        const QByteArray bytes = ToCp1252(plain, &ok);
        if (!ok) return {};
        const int offset = QRandomGenerator::global()->bounded(1, kMaxOffset + 1);
        QString result = threeDigits(offset);
        for (qsizetype i = 0; i < bytes.size(); ++i) {
            const int code = static_cast<unsigned char>(bytes[i]);
            result += threeDigits(code + ScrambleKeyCode(static_cast<int>(i) + 1, offset));
        }
        return result;
    } catch (...) {
        return {};
    }
}

QString UnscrambleValue(const QString& scrambled) {
    try {
        if (scrambled.isEmpty() || scrambled.size() % 3 != 0) return {};
        const int offset = groupValue(scrambled, 0);
        if (offset < 0) return {};
        QString plain;
        for (qsizetype at = 3; at < scrambled.size(); at += 3) {
            const int group = groupValue(scrambled, at);
            if (group < 0) return {};
            const int position = static_cast<int>(at / 3);
            // Adding 256 before the last modulo keeps the code in 0..255 when a group is below its
            // key code: 050 less 70 gives -20, which becomes 236.
            const int code = ((group - ScrambleKeyCode(position, offset)) % 256 + 256) % 256;
            plain += Cp1252ToChar(static_cast<unsigned char>(code));
        }
        return plain;
    } catch (...) {
        return {};
    }
}
