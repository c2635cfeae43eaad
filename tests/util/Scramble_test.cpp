/*
 * Tests the reversible scrambling of stored values. ScrambleValue turns text into a string of
 * three-digit groups: first a random offset from 1 to 90, then one group per character.
 * UnscrambleValue reverses it, and ScrambleKeyCode gives the key letter for a character position
 * and an offset. Fixed samples pin the output of existing data, round trips cover random offsets,
 * and malformed input must give empty text.
 */
#include <gtest/gtest.h>

#include <QRegularExpression>

#include "util/Scramble.h"

namespace {

// Stored values written with the product's key must keep reading back: these pin key and rule.
TEST(Scramble, KnownValuesReadBack) {
    EXPECT_EQ(UnscrambleValue("007161326189173180203186183097118"),
              QString::fromUtf8("Löschzug 1"));
    // Two characters give three groups: the offset, then one group per letter.
    EXPECT_EQ(UnscrambleValue("090148165"), "Ab");
    EXPECT_EQ(ScrambleKeyCode(1, 0), 'B');
    // Position and offset add up: 31 + 90 = 121 addresses the key's last letter.
    EXPECT_EQ(ScrambleKeyCode(31, 90), 'M') << "the last letter of the key";
}

TEST(Scramble, GermanPasswordsRoundTripWithFreshOffsets) {
    const QStringList passwords{"a",      "geheim",   QString::fromUtf8("Größe€1"),
                                "\"'=;,", " blanks ", QString::fromUtf8("ÄÖÜäöüß§µ")};
    const QRegularExpression digits("^[0-9]+$");
    QSet<QString> forms;
    for (const QString& password : passwords) {
        for (int round = 0; round < 20; ++round) {
            const QString scrambled = ScrambleValue(password);
            // One group for the offset plus one per character, so "geheim" scrambles to 3 * 7 = 21
            // digits.
            ASSERT_EQ(scrambled.size(), 3 * (password.size() + 1)) << scrambled.toStdString();
            EXPECT_TRUE(digits.match(scrambled).hasMatch());
            const int offset = scrambled.left(3).toInt();
            EXPECT_GE(offset, 1);
            EXPECT_LE(offset, 90);
            EXPECT_EQ(UnscrambleValue(scrambled), password);
            forms.insert(scrambled);
        }
    }
    // Twenty rounds for each of six passwords must give more than 30 distinct forms.
    EXPECT_GT(forms.size(), 6 * 5) << "offsets are drawn at random";
}

// Longer texts wrap round the key instead of being refused.
TEST(Scramble, TextsLongerThan31CharactersWrapRoundTheKey) {
    const QString text = QString::fromUtf8("Ein sehr langes Passwort für Lörrach 2026!");
    EXPECT_EQ(UnscrambleValue(
                  "090152172192106182170173203109188177187171171202122149170203203188177181199106"
                  "186336201114142323180193169172185100116133130128107"),
              text);
    // 32 + 90 = 122 lands on the same letter as position 1, so positions past the end of the key
    // wrap round.
    EXPECT_EQ(ScrambleKeyCode(32, 90), 'B') << "position 122 is position 1";
    // Fifty fresh offsets must each round-trip the 42-character text.
    for (int round = 0; round < 50; ++round) EXPECT_EQ(UnscrambleValue(ScrambleValue(text)), text);
}

TEST(Scramble, EmptyAndBadInputGiveEmptyText) {
    EXPECT_EQ(ScrambleValue(""), "");
    // A single character without a single-byte code makes the whole result empty, not a partial
    // one.
    EXPECT_EQ(ScrambleValue(QString::fromUtf8("Pawe\u0142")), "") << "no Windows-1252 code";
    // Input is refused when it is empty, when its length is not a multiple of three, or when its
    // groups hold anything but ASCII digits.
    for (const char* bad : {"", "12", "0071613", "007abc", "007 61", "\xd9\xa1\xd9\xa2\xd9\xa3"}) {
        EXPECT_EQ(UnscrambleValue(QString::fromUtf8(bad)), "") << bad;
    }
    // Groups from another key give some other text, not an error.
    EXPECT_EQ(UnscrambleValue("001065065").size(), 2);
    // An offset group with nothing after it gives empty text.
    EXPECT_EQ(UnscrambleValue("005"), "");
}

}  // namespace
