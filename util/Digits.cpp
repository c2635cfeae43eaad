/*
 * Parses and formats fixed-width runs of ASCII decimal digits by hand, giving -1 at the first
 * non-digit and padding output with leading zeros.
 */
#include "util/Digits.h"

int DigitsAt(QStringView text, qsizetype at, int count) {
    int n = 0;
    for (qsizetype i = at; i < at + count; ++i) {
        const char16_t c = text.at(i).unicode();
        // Only ASCII '0' to '9' count, so "1a" gives -1.
        if (c < '0' || c > '9') return -1;
        n = n * 10 + (c - '0');
    }
    return n;
}

int DigitsAt(const char* p, int count) {
    int n = 0;
    for (int i = 0; i < count; ++i) {
        const char c = p[i];
        if (c < '0' || c > '9') return -1;
        n = n * 10 + (c - '0');
    }
    return n;
}

void AppendDigits(QString& out, int n, int width) {
    char16_t digits[4];
    // Fills from the last digit backwards: n = 7 and width 3 give "007".
    for (int i = width - 1; i >= 0; --i) {
        digits[i] = char16_t('0' + n % 10);
        n /= 10;
    }
    out.append(reinterpret_cast<const QChar*>(digits), width);
}
