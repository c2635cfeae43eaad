/*
 * Checks the Windows-1252 conversion both ways, including the range 0x80 to 0x9F where it differs
 * from Latin-1. ToCp1252 reports through its flag whether every character had a code, and
 * CharToCp1252 converts one character.
 */
#include <gtest/gtest.h>

#include "util/Cp1252.h"

namespace {

TEST(Cp1252, GermanTextAndTheHighCodes) {
    const QString text = QString::fromUtf8("Größe Übung „Löschzug“ – 5 € ß Ÿ");
    const QByteArray bytes(
        "Gr\xF6\xDF"
        "e \xDC"
        "bung \x84L\xF6schzug\x93 \x96 5 \x80 \xDF \x9F");
    bool ok = false;
    EXPECT_EQ(ToCp1252(text, &ok), bytes);
    EXPECT_TRUE(ok);
    EXPECT_EQ(FromCp1252(bytes), text);
}

TEST(Cp1252, EveryByteSurvivesARoundTrip) {
    QByteArray all;
    for (int b = 0; b < 256; ++b) all.append(static_cast<char>(b));
    const QString text = FromCp1252(all);
    ASSERT_EQ(text.size(), 256);
    // Byte 0x81 has no character in Windows-1252 and comes back as the code point of the same
    // value, which lets the round trip below hold.
    EXPECT_EQ(text[0x81], QChar(0x81));
    bool ok = false;
    EXPECT_EQ(ToCp1252(text, &ok), all);
    EXPECT_TRUE(ok);
}

TEST(Cp1252, CharactersWithoutCodeBecomeOneQuestionMarkEach) {
    bool ok = true;
    // The fire engine character is a surrogate pair of two QChars, yet it gives a single '?'.
    EXPECT_EQ(ToCp1252(QString::fromUtf8("a\u0101b\U0001F692c"), &ok), "a?b?c");
    EXPECT_FALSE(ok);
    unsigned char byte = 0;
    EXPECT_FALSE(CharToCp1252(QChar(0x0101), byte));
    EXPECT_TRUE(CharToCp1252(QChar(0x20AC), byte));
    EXPECT_EQ(byte, 0x80);
}

}  // namespace
