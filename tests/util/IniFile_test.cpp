/*
 * Tests the INI functions against files written byte for byte: ReadIniValue and IniFileSnapshot
 * for reading, WriteIniValue, IniAppender and EraseIniSection for changing a file. Reading and
 * writing are driven by parameter tables, where each case names its file content, section and key
 * and states the expected value or the exact bytes after the write. The appender is run step by
 * step beside WriteIniValue on a twin file, and the two must stay identical. Refused or failing
 * writes must leave the original bytes and no extra file.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <QDir>
#include <QFile>
#include <csignal>

#include "support/FileBytes.h"
#include "support/TempDir.h"
#include "util/IniFile.h"

namespace {

// ---- Reading ----

struct ReadCase {
    // Printed with every failed expectation so the case can be found in the table.
    const char* what;
    QByteArray file;
    const char* section;
    const char* key;
    QString expected;  // read with the default "DEF"
};

class IniRead : public ::testing::TestWithParam<ReadCase> {};

TEST_P(IniRead, FollowsTheProfileRules) {
    const ReadCase& c = GetParam();
    TempDir dir;
    // The raw bytes reach the reader unchanged, so CR LF ends, a missing final line end and
    // Windows-1252 bytes are tested as given.
    writeFileBytes(dir.file("setup.inf"), c.file);
    EXPECT_EQ(ReadIniValue(dir.file("setup.inf"), QString::fromUtf8(c.section),
                           QString::fromUtf8(c.key), "DEF"),
              c.expected)
        << c.what;
    // A snapshot read once answers alike.
    EXPECT_EQ(IniFileSnapshot(dir.file("setup.inf"))
                  .value(QString::fromUtf8(c.section), QString::fromUtf8(c.key), "DEF"),
              c.expected)
        << c.what << " (snapshot)";
}

// One file serves most read cases. The header [setup] repeats [SETUP], and KEY appears twice under
// [ Second ], so the first match of a section or key counts. BARE also comes before BARE=later and
// counts as a key with an empty value. The high bytes spell in Windows-1252 the name and value
// that a case asks for in UTF-8.
const QByteArray kSetup =
    "; Paketindex\r\n[SETUP]\r\nFILECOUNT=\r\nINSTALLART=1\r\n  Pfad  =  C:\\Programme\\  \r\n"
    "QUOTED=\"  C:\\Mit Blank\\ "
    "\"\r\nSINGLE='x'\r\nMIXED=\"x'\r\nONEQUOTE=\"\r\nEMPTYQUOTES=\"\"\r\n"
    "BARE\r\nBARE=later\r\nINLINE=a ;b\r\n#HASH=1\r\n;COMMENTED=1\r\nEQ=a=b=c\r\n"
    "\xC4nderung=Gr\xF6\xDF"
    "e\r\n[ Second ] trailing text\r\nKEY=second\r\nKEY=later\r\n[setup]\r\nONLYLATER=1\r\n";

// An empty value gives the default even when it is empty only after quote removal. Outer blanks
// are trimmed before quotes are removed, so blanks inside quotes survive. The long case has 3000
// characters in quotes and expects 2047 with no quote, so the cut comes after the quotes are gone.
INSTANTIATE_TEST_SUITE_P(
    Cases, IniRead,
    ::testing::Values(
        ReadCase{"missing key gives the default", kSetup, "SETUP", "MISSING", "DEF"},
        ReadCase{"empty value gives the default", kSetup, "SETUP", "FILECOUNT", "DEF"},
        ReadCase{"names ignore case", kSetup, "setup", "installart", "1"},
        ReadCase{"key and value trimmed", kSetup, " SETUP ", " pfad ", "C:\\Programme\\"},
        ReadCase{"enclosing double quotes removed, inner blanks kept", kSetup, "SETUP", "QUOTED",
                 "  C:\\Mit Blank\\ "},
        ReadCase{"single quotes removed", kSetup, "SETUP", "SINGLE", "x"},
        ReadCase{"mixed quotes stay", kSetup, "SETUP", "MIXED", "\"x'"},
        ReadCase{"one quote alone stays", kSetup, "SETUP", "ONEQUOTE", "\""},
        ReadCase{"empty quotes read as empty", kSetup, "SETUP", "EMPTYQUOTES", "DEF"},
        ReadCase{"a line without '=' is a key without value", kSetup, "SETUP", "bare", "DEF"},
        ReadCase{"no inline comments", kSetup, "SETUP", "INLINE", "a ;b"},
        ReadCase{"'#' is ordinary text", kSetup, "SETUP", "#HASH", "1"},
        ReadCase{"';' lines are comments", kSetup, "SETUP", "COMMENTED", "DEF"},
        ReadCase{"value after the first '='", kSetup, "SETUP", "EQ", "a=b=c"},
        ReadCase{"Windows-1252 names and values", kSetup, "SETUP", "\xc3\x84NDERUNG",
                 QString::fromUtf8("Größe")},
        ReadCase{"blanks in the header, text after ']'", kSetup, "second", "key", "second"},
        ReadCase{"first matching section counts", kSetup, "SETUP", "ONLYLATER", "DEF"},
        ReadCase{"missing section", kSetup, "OTHER", "KEY", "DEF"},
        ReadCase{"a header without a name ends a section", "[S]\nA=1\n[]\nB=2\n", "S", "B", "DEF"},
        ReadCase{"lines before the first section belong to none", "K=1\n[S]\nX=2\n", "S", "K",
                 "DEF"},
        ReadCase{"LF line ends and no final line end", "[S]\nA=1\nB=2", "S", "B", "2"},
        ReadCase{"values cut at 2047 characters",
                 "[S]\r\nLONG=\"" + QByteArray(3000, 'x') + "\"\r\n", "S", "LONG",
                 QString(2047, 'x')}));

TEST(IniReadFile, MissingOrUnreadableGivesTheDefault) {
    TempDir dir;
    EXPECT_EQ(ReadIniValue(dir.file("missing.inf"), "S", "K", "0"), "0");
    EXPECT_EQ(ReadIniValue(dir.file("no/such/dir/x.inf"), "S", "K", "0"), "0");
    // A directory exists but cannot be read as a file, and both readers then fall back to the
    // default.
    EXPECT_EQ(ReadIniValue(dir.path(), "S", "K", "0"), "0");
    EXPECT_EQ(IniFileSnapshot(dir.file("missing.inf")).value("S", "K", "0"), "0");
    EXPECT_EQ(IniFileSnapshot(dir.path()).value("S", "K", "0"), "0");
}

// ---- Writing ----

struct WriteCase {
    const char* what;
    std::optional<QByteArray> before;  // none: the file does not exist yet
    const char* section;
    const char* key;
    const char* value;
    QByteArray after;
};

class IniWrite : public ::testing::TestWithParam<WriteCase> {};

// The listing includes hidden files because a replacement goes through a work file beside the
// target, and that file must be gone once the write succeeds.
TEST_P(IniWrite, ChangesOnlyWhatItMust) {
    const WriteCase& c = GetParam();
    TempDir dir;
    const QString file = dir.file("settings.dat");
    // An empty QByteArray creates a file with no bytes, unlike nullopt, and both cases expect the
    // same result.
    if (c.before) writeFileBytes(file, *c.before);
    EXPECT_TRUE(WriteIniValue(file, QString::fromUtf8(c.section), QString::fromUtf8(c.key),
                              QString::fromUtf8(c.value)))
        << c.what;
    EXPECT_EQ(readFileBytes(file), c.after) << c.what;
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"settings.dat"})
        << "no work file left behind";
}

// Only the key's line changes: it becomes key=value with the file's spelling of the key and no
// blanks around '=', and it keeps its own line end. A new key goes after the section's last
// non-blank line, so a blank separator before the next header stays. A missing final line end is
// added before appending.
INSTANTIATE_TEST_SUITE_P(
    Cases, IniWrite,
    ::testing::Values(WriteCase{"missing file is created", std::nullopt, "SETUP", "FILECOUNT", "3",
                                "[SETUP]\r\nFILECOUNT=3\r\n"},
                      WriteCase{"empty file", QByteArray(), "SETUP", "FILECOUNT", "3",
                                "[SETUP]\r\nFILECOUNT=3\r\n"},
                      WriteCase{"existing key replaced in place, spelling in the file kept",
                                "[Setup]\r\nInstallArt = 1\r\nX=2\r\n", "SETUP", "INSTALLART", "2",
                                "[Setup]\r\nInstallArt=2\r\nX=2\r\n"},
                      WriteCase{"new key after the section's last line, blank separator kept",
                                "[A]\r\na=1\r\n; note\r\n\r\n[B]\r\nb=1\r\n", "a", "c", "3",
                                "[A]\r\na=1\r\n; note\r\nc=3\r\n\r\n[B]\r\nb=1\r\n"},
                      WriteCase{"a line without '=' is the key's line", "[A]\r\nbare\r\nBARE=x\r\n",
                                "A", "Bare", "1", "[A]\r\nbare=1\r\nBARE=x\r\n"},
                      WriteCase{"new key into an empty section", "[A]\r\n[B]\r\n", "A", "k", "v",
                                "[A]\r\nk=v\r\n[B]\r\n"},
                      WriteCase{"new section at the end without a blank line", "[A]\r\na=1\r\n",
                                "B", "b", "2", "[A]\r\na=1\r\n[B]\r\nb=2\r\n"},
                      WriteCase{"last line without line end", "[A]\r\na=1", "A", "b", "2",
                                "[A]\r\na=1\r\nb=2\r\n"},
                      WriteCase{"comments, odd lines and LF line ends stay byte for byte",
                                "; head\n[A]\n ;c \na=1\nodd line\n\n[B]\n", "A", "a", "9",
                                "; head\n[A]\n ;c \na=9\nodd line\n\n[B]\n"},
                      WriteCase{"Windows-1252 on disk", "[A]\r\n", "A", "ORT", "Lörrach",
                                "[A]\r\nORT=L\xF6rrach\r\n"},
                      WriteCase{"header with blanks matches", "[ A ]\r\n", "A", "k", "v",
                                "[ A ]\r\nk=v\r\n"},
                      WriteCase{"value written exactly as given", "[A]\r\n", "A", "k",
                                " \"quoted\" ", "[A]\r\nk= \"quoted\" \r\n"},
                      WriteCase{"empty value", "[A]\r\nk=1\r\n", "A", "k", "", "[A]\r\nk=\r\n"}));

// The value is stored raw, so reading it back applies the read rules: " \"quoted\" " is trimmed to
// "\"quoted\"" and then loses its quotes, and the empty USER gives the default.
TEST(IniWriteReadBack, ValuesComeBackAsReadingDefines) {
    TempDir dir;
    const QString file = dir.file("settings.dat");
    ASSERT_TRUE(WriteIniValue(file, "DB", "PASSWORT", " \"quoted\" "));
    ASSERT_TRUE(WriteIniValue(file, "DB", "USER", ""));
    ASSERT_TRUE(WriteIniValue(file, "DB", "PFAD", "C:\\Programme\\Feuerwehr Öhringen\\"));
    EXPECT_EQ(ReadIniValue(file, "db", "passwort", "x"), "quoted");
    EXPECT_EQ(ReadIniValue(file, "DB", "USER", "default"), "default");
    EXPECT_EQ(ReadIniValue(file, "DB", "PFAD", ""), "C:\\Programme\\Feuerwehr Öhringen\\");
}

// The appender leaves a file exactly as WriteIniValue does, through a run of writes that append,
// replace, open sections, meet odd file ends and a change made by someone else in between.
TEST(IniAppender, LeavesTheFileAsWriteIniValueDoes) {
    struct Step {
        const char* section;
        const char* key;
        const char* value;
    };
    const Step steps[] = {{"DB", "INSTALLDB", "True"},           {"INSTALL", "FILE_1", "/opt/K/a"},
                          {"INSTALL", "FILE_2", "/opt/K/Größe"}, {"install", "file_1", "/opt/K/b"},
                          {"INSTALL", "FILE_3", "/opt/K/c"},     {"DB", "INSTALLDB", "False"},
                          {"INSTALL", "FILE_4", "/opt/K/d"},     {"SHORTCUT", "X", "1"},
                          {"INSTALL", "FILE_5", "/opt/K/e"},     {"SHORTCUT", "Y", "2"},
                          {"INSTALL", "BAD", "line\nbreak"},     {"SHORTCUT", "Z", "3"}};
    // The start files cover no file, a last line without line end, LF ends with a trailing blank
    // line, and a section that appears twice.
    const QByteArray starts[] = {"", "[DB]\r\nINSTALLDB=x", "[INSTALL]\nFILE_9=z\n\n",
                                 "[INSTALL]\r\nFILE_3=old\r\n[INSTALL]\r\nK=1\r\n"};
    for (const QByteArray& start : starts) {
        TempDir dir;
        const QString expected = dir.file("expected.inf"), actual = dir.file("setup.inf");
        if (!start.isEmpty()) {
            writeFileBytes(expected, start);
            writeFileBytes(actual, start);
        }
        // One appender lives across all steps of a start file, while the expected file gets a
        // fresh WriteIniValue call for each step.
        IniAppender appender(actual);
        int i = 0;
        for (const Step& s : steps) {
            const QString value = QString::fromUtf8(s.value);
            // The results must agree too, so the step with a line break in its value is refused by
            // both and changes neither file.
            EXPECT_EQ(appender.write(s.section, s.key, value),
                      WriteIniValue(expected, s.section, s.key, value));
            EXPECT_EQ(readFileBytes(actual), readFileBytes(expected)) << start.data() << " " << i;
            // Someone else writes in between: the appender must not append after a stale end.
            if (++i == 5) {
                for (const QString& file : {expected, actual})
                    ASSERT_TRUE(WriteIniValue(file, "INSTALL", "FOREIGN", "1"));
            }
        }
    }
}

struct RefusedCase {
    const char* what;
    const char* section;
    const char* key;
    const char* value;
};

class IniWriteRefused : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(IniWriteRefused, LeavesTheFileAsItWas) {
    const RefusedCase& c = GetParam();
    TempDir dir;
    const QString file = dir.file("setup.inf");
    const QByteArray before = "[A]\r\nk=1\r\n";
    writeFileBytes(file, before);
    EXPECT_FALSE(WriteIniValue(file, QString::fromUtf8(c.section), QString::fromUtf8(c.key),
                               QString::fromUtf8(c.value)))
        << c.what;
    EXPECT_EQ(readFileBytes(file), before) << c.what;
}

// A value with CR LF would add a header and a key of its own, and ";k" would read back as a
// comment. A blank key trims to empty, and the last value holds a character without a Windows-1252
// code.
INSTANTIATE_TEST_SUITE_P(
    Cases, IniWriteRefused,
    ::testing::Values(RefusedCase{"line break in the value", "A", "k", "1\r\n[B]\r\nx=2"},
                      RefusedCase{"line break in the section", "A\nB", "k", "1"},
                      RefusedCase{"'=' in the key", "A", "k=x", "1"},
                      RefusedCase{"key that reads as a comment", "A", ";k", "1"},
                      RefusedCase{"empty key", "A", " ", "1"},
                      RefusedCase{"empty section", "", "k", "1"},
                      RefusedCase{"character without a Windows-1252 code", "A", "k",
                                  "Pawe\xc5\x82"}));

TEST(IniWriteFailure, MissingDirectoryCreatesNothing) {
    TempDir dir;
    // The write creates no directory, so a missing folder makes it fail without leaving one
    // behind.
    EXPECT_FALSE(WriteIniValue(dir.file("missing/setup.inf"), "S", "K", "V"));
    EXPECT_FALSE(QDir(dir.file("missing")).exists());
    EXPECT_FALSE(WriteIniValue(dir.path(), "S", "K", "V")) << "a directory is no INI file";
}

// The original survives a replacement that cannot be written completely: the disk runs
// full in the middle of the write (simulated with the file size limit), or the work file
// beside it cannot be created (its name would be too long).
TEST(IniWriteFailure, OriginalStaysIntactWhenTheReplacementFails) {
    TempDir dir;
    const QByteArray before = "[A]\r\nk=1\r\n";

    const QString file = dir.file("settings.dat");
    writeFileBytes(file, before);
    // With SIGXFSZ ignored, writing past the size limit makes the write call fail instead of
    // ending the test process.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit small = old;
    // The limit of 4096 bytes is far below the 100000-character value, so the replacement breaks
    // off in the middle.
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool written = WriteIniValue(file, "A", "k", QString(100000, 'x'));
    // The limit and the handler are restored before the checks, so the rest of the run writes
    // without them.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(written);
    EXPECT_EQ(readFileBytes(file), before);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"settings.dat"});

    // A name of 255 characters leaves no room for a longer work file name beside it, so the write
    // must fail before it touches the original.
    const QString longName = dir.file(QString(255, 'n'));
    writeFileBytes(longName, before);
    EXPECT_FALSE(WriteIniValue(longName, "A", "k", "2"));
    EXPECT_EQ(readFileBytes(longName), before);
}

// ---- Erasing ----

TEST(IniErase, RemovesEverySuchSectionButKeepsComments) {
    TempDir dir;
    const QString file = dir.file("setup.inf");
    // The [B] section holds a comment, a key and a blank line; a second [b] section ends the file
    // with an odd line that has no line end.
    writeFileBytes(file,
                   "[A]\r\na=1\r\n\r\n[B]\r\n; keep\r\nb=1\r\n\r\n[C]\r\nc=1\r\n[b]\r\nb=2\r\nodd");
    // The name is trimmed and matched without case, so both [B] and [b] go with their keys, blank
    // lines and odd lines. Comment lines inside them stay in place.
    EXPECT_TRUE(EraseIniSection(file, " b "));
    EXPECT_EQ(readFileBytes(file), "[A]\r\na=1\r\n\r\n; keep\r\n[C]\r\nc=1\r\n");
    EXPECT_EQ(ReadIniValue(file, "B", "b", "gone"), "gone");
}

TEST(IniErase, NothingToEraseOrNowhereToWrite) {
    TempDir dir;
    const QString file = dir.file("setup.inf");
    writeFileBytes(file, "[A]\na=1");
    // Nothing to erase counts as success, and neither the existing file nor a missing one is
    // touched.
    EXPECT_TRUE(EraseIniSection(file, "MISSING"));
    EXPECT_EQ(readFileBytes(file), "[A]\na=1");
    EXPECT_TRUE(EraseIniSection(dir.file("missing.inf"), "A"));
    EXPECT_FALSE(QFile::exists(dir.file("missing.inf")));
    // Only a path whose directory is missing makes erasing fail.
    EXPECT_FALSE(EraseIniSection(dir.file("missing/setup.inf"), "A"));
}

}  // namespace
