/*
 * Checks a registry hive that reads regedit-style text for one root, finds keys and value names
 * regardless of case, and writes the text back. One test path goes parse, then value lookups, then
 * toText. Another goes setValue, then toText, then parse into a second hive, and compares the two
 * hives. The other tests cover key creation and deletion, deletion lines in the text, and parse
 * errors. On an unreadable line, parse returns false and sets error(), but keeps everything else
 * it read.
 */
#include <gtest/gtest.h>

#include "platform/RegistryHive.h"

using platform::RegistryHive;
using platform::RegistryValue;

namespace {

// The sample is already in the exact form toText writes, so the round trip can compare the whole
// text. It holds a string with escaped quotes and backslashes, the default value "@", a dword,
// plain hex and a hex(2) value.
const char* const kSample =
    "Windows Registry Editor Version 5.00\n"
    "\n"
    "[HKEY_LOCAL_MACHINE\\Software]\n"
    "\n"
    "[HKEY_LOCAL_MACHINE\\Software\\Korvana]\n"
    "\"InstallExe\"=\"/opt/Korvana/\"\n"
    "\"Quote\"=\"a \\\"b\\\" c:\\\\d\\\\\"\n"
    "@=\"default\"\n"
    "\"Count\"=dword:0000002a\n"
    "\"Blob\"=hex:00,01,fe,ff\n"
    "\"Path\"=hex(2):25,00,48,00,00,00\n";

TEST(RegistryHive, ReadsTheRegTextAndWritesItBackUnchanged) {
    RegistryHive hive(QStringLiteral("HKEY_LOCAL_MACHINE"));
    ASSERT_TRUE(hive.parse(QString::fromUtf8(kSample))) << hive.error().toStdString();
    // The key path and the value name differ in case from the text, so a match here shows that
    // lookup ignores case.
    EXPECT_EQ(hive.value("software\\KORVANA", "installexe")->text(), "/opt/Korvana/");
    EXPECT_EQ(hive.value("Software\\Korvana", "Quote")->text(), "a \"b\" c:\\d\\");
    // An empty value name finds the default value, written "@" in the text.
    EXPECT_EQ(hive.value("Software\\Korvana", "")->text(), "default");
    EXPECT_EQ(hive.value("Software\\Korvana", "Count")->dword(), 42u);
    EXPECT_EQ(hive.value("Software\\Korvana", "Blob")->data, QByteArray("\x00\x01\xfe\xff", 4));
    const RegistryValue* expand = hive.value("Software\\Korvana", "Path");
    EXPECT_EQ(expand->type, platform::REG_EXPAND_SZ);
    EXPECT_EQ(expand->text(), "%H");
    EXPECT_EQ(hive.toText(), QString::fromUtf8(kSample));
}

TEST(RegistryHive, KeepsEveryValueThroughARoundTrip) {
    RegistryHive hive(QStringLiteral("HKEY_CURRENT_USER"));
    // The explicit length of 21 keeps the embedded null byte. text() stops at that null, while
    // data keeps every byte, and the second hive must give back the same data.
    const QString lines = QString::fromUtf8(QByteArray("zwei\r\nZeilen\0mit Null", 21));
    // The leading and trailing backslashes are dropped from the key path, since the value is later
    // found under "A\\B".
    hive.setValue("\\A\\B\\", RegistryValue::fromString("Multi", lines));
    hive.setValue("A\\B", RegistryValue::fromString("Umlaut \"ä\"", "Grüße \\ ß"));
    hive.setValue("a\\c", RegistryValue::fromBytes("Long", QByteArray(100, '\x7f')));
    // The third argument sets the value's type number, which must survive the round trip
    // unchanged.
    hive.setValue("a\\c", RegistryValue::fromBytes("Qword", QByteArray(8, '\x01'), 11));
    hive.setValue("a\\c", RegistryValue::fromDword("Max", 0xffffffffu));
    const QString text = hive.toText();
    // 100 bytes of hex are too long for one line, so toText continues the line with a comma, a
    // backslash and an indented next line.
    EXPECT_TRUE(text.contains(",\\\n  ")) << "long hex data wraps like regedit's";

    RegistryHive again(QStringLiteral("HKEY_CURRENT_USER"));
    ASSERT_TRUE(again.parse(text)) << again.error().toStdString();
    EXPECT_EQ(again.value("A\\B", "Multi")->text(), "zwei\r\nZeilen");
    EXPECT_EQ(again.value("A\\B", "Multi")->data, hive.value("A\\B", "Multi")->data);
    EXPECT_EQ(again.value("A\\B", "umlaut \"Ä\"")->text(), "Grüße \\ ß");
    EXPECT_EQ(again.value("A\\C", "Long")->data, QByteArray(100, '\x7f'));
    EXPECT_EQ(again.value("A\\C", "Qword")->type, 11u);
    EXPECT_EQ(again.value("A\\C", "Max")->dword(), 0xffffffffu);
    // Writing the re-read hive gives identical text, so the written form is stable.
    EXPECT_EQ(again.toText(), text);
}

TEST(RegistryHive, KeysHaveTheirParentsAndDeleteWithTheirSubkeys) {
    RegistryHive hive(QStringLiteral("HKEY_LOCAL_MACHINE"));
    hive.createKey("Software\\Korvana\\Sub");
    hive.createKey("Software\\Other");
    EXPECT_EQ(hive.keyPaths(), (QStringList{"Software", "Software\\Korvana",
                                            "Software\\Korvana\\Sub", "Software\\Other"}));
    // A differently spelled path reaches the existing key instead of adding a fifth one.
    hive.setValue("SOFTWARE\\korvana", RegistryValue::fromString("X", "1"));
    EXPECT_EQ(hive.keyPaths().size(), 4) << "the key's first spelling stays";
    EXPECT_TRUE(hive.deleteValue("Software\\Korvana", "x"));
    // Deleting a value that is already gone returns false.
    EXPECT_FALSE(hive.deleteValue("Software\\Korvana", "x"));
    EXPECT_TRUE(hive.hasKey("Software\\Korvana"));
    // Deleting the key also removes its subkey Sub, while the parent Software stays. A second
    // delete returns false.
    EXPECT_TRUE(hive.deleteKey("software\\KORVANA"));
    EXPECT_FALSE(hive.deleteKey("Software\\Korvana"));
    EXPECT_EQ(hive.keyPaths(), (QStringList{"Software", "Software\\Other"}));
}

TEST(RegistryHive, AppliesDeletionLinesAndShortRootNames) {
    RegistryHive hive(QStringLiteral("HKEY_CURRENT_USER"));
    // The REGEDIT4 header is accepted, and HKCU means the same as HKEY_CURRENT_USER. "x"=- deletes
    // one value. [-...] deletes a key, and the values after it are ignored. A line starting with
    // ';' is skipped.
    ASSERT_TRUE(
        hive.parse("REGEDIT4\n[HKCU\\A\\B]\n\"x\"=\"1\"\n\"y\"=\"2\"\n[HKEY_CURRENT_USER\\A\\B]\n"
                   "\"x\"=-\n[-HKEY_CURRENT_USER\\A\\C]\n\"ignored\"=\"3\"\n; comment\n"));
    EXPECT_EQ(hive.value("A\\B", "x"), nullptr);
    EXPECT_EQ(hive.value("A\\B", "y")->text(), "2");
    EXPECT_FALSE(hive.hasKey("A\\C"));
}

struct BadLine {
    const char* text;
    const char* why;
};

TEST(RegistryHive, ReportsLinesItCannotReadAndKeepsTheRest) {
    // Every case also holds a readable key K. parse must fail with a message, yet K must still
    // exist afterwards.
    const BadLine cases[] = {
        {"[HKEY_LOCAL_MACHINE\\K]\n\"v\"=dword:123456789\n", "dword too long"},
        {"[HKEY_LOCAL_MACHINE\\K]\n\"v\"=hex:0g\n", "bad hex"},
        {"[HKEY_LOCAL_MACHINE\\K]\n\"v\"=\"open\n", "unclosed string"},
        {"[HKEY_LOCAL_MACHINE\\K]\n\"v\"=qword:1\n", "unknown kind"},
        {"[HKEY_LOCAL_MACHINE\\K]\nplain text\n", "not a value"},
        {"\"v\"=\"1\"\n[HKEY_LOCAL_MACHINE\\K]\n", "value before any key"},
        {"[HKEY_CURRENT_USER\\K]\n\"v\"=\"1\"\n[HKEY_LOCAL_MACHINE\\K]\n", "other root"},
        {"[HKEY_LOCAL_MACHINE\\K\n[HKEY_LOCAL_MACHINE\\K]\n", "open bracket"},
    };
    for (const BadLine& c : cases) {
        RegistryHive hive(QStringLiteral("HKEY_LOCAL_MACHINE"));
        EXPECT_FALSE(hive.parse(QString::fromUtf8(c.text))) << c.why;
        EXPECT_FALSE(hive.error().isEmpty()) << c.why;
        EXPECT_TRUE(hive.hasKey("K")) << c.why;
    }
}

}  // namespace
