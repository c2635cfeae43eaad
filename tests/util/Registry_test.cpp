/*
 * Tests the registry emulation that keeps each root key as a text hive file in a directory set
 * through RegistryStore::setDirectory. RegistryAccess takes an operation name, a root, a key path
 * and a value name, and answers the resulting text, or empty on failure. The uninstall-entry
 * helpers and the conditional deletions work on the same hives. The fixture points the store at a
 * fresh temporary directory for each test and clears it afterwards. The test binary also serves as
 * a worker process: a static initializer checks an environment variable before main runs, and when
 * it is set writes values and exits, which lets the concurrency test run several writers at once.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QProcess>
#include <cstdlib>

#include "platform/RegistryStore.h"
#include "platform/SpecialFolders.h"
#include "support/FileContent.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"
#include "util/Registry.h"

using platform::RegistryHive;
using platform::RegistryStore;

namespace {

const QString kProductKey = QStringLiteral("Software\\Korvana");
const QString kShellFolders =
    QStringLiteral("\\Software\\MicroSoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders");
// Four workers writing forty values each give 160 distinct names to look for afterwards.
constexpr int kWorkers = 4;
constexpr int kValuesPerWorker = 40;

// Started again as a worker by the concurrency test, this program writes its share of values
// into the shared hive, checks that a value written before stays readable, and ends.
const int kWorkerRun = [] {
    // Without the variable this is an ordinary test run and the initializer just yields 0.
    const QString dir = qEnvironmentVariable("KORV_REGISTRY_WORKER_DIR");
    if (dir.isEmpty()) return 0;
    const int id = qEnvironmentVariableIntValue("KORV_REGISTRY_WORKER_ID");
    RegistryStore::setDirectory(dir);
    int failures = 0;
    for (int i = 0; i < kValuesPerWorker; ++i) {
        const QString name = QStringLiteral("W%1_%2").arg(id).arg(i);
        // Each worker writes only its own names under the Load subkey, so a name missing
        // afterwards means a write was lost, not overwritten by a sibling.
        if (RegistryAccess("WRITE", HKEY_LOCAL_MACHINE, kProductKey + "\\Load", name, name) != name)
            ++failures;
        // Reading the value the parent wrote before starting the workers checks that concurrent
        // rewrites never expose a hive without it.
        if (RegistryAccess("READ", HKEY_LOCAL_MACHINE, kProductKey, "InstallExe") !=
            "/opt/Korvana/")
            ++failures;
    }
    // _Exit ends the process before gtest's main runs and skips static destructors, so the exit
    // code reports only this worker's failures.
    std::_Exit(failures == 0 ? 0 : 1);
}();

class Registry : public ::testing::Test {
  protected:
    // Each test gets its own hive directory inside its temporary directory.
    void SetUp() override { RegistryStore::setDirectory(dir.path() + "/registry"); }
    // Clearing the directory keeps later tests from writing into a temporary directory that has
    // already been removed.
    void TearDown() override { RegistryStore::setDirectory(QString()); }

    // Reads the raw hive file so tests can check the stored text format.
    QString hiveText(platform::RootKey root) const {
        return QString::fromUtf8(readFile(RegistryStore::hiveFile(root)));
    }
    QString read(const QString& key, const QString& name) const {
        return RegistryAccess("READ", HKEY_LOCAL_MACHINE, key, name);
    }

    TempDir dir;
};

TEST_F(Registry, ReadOfAMissingKeyIsEmptyAndCreatesNothing) {
    EXPECT_EQ(read(kProductKey, "InstallExe"), "");
    EXPECT_EQ(RegistryAccess("READINTEGER", HKEY_LOCAL_MACHINE, kProductKey, "N"), "");
    EXPECT_EQ(RegistryAccess("DELETE", HKEY_LOCAL_MACHINE, kProductKey, "InstallExe"), "");
    // A read, a typed read and a delete on an absent key all leave the registry directory
    // uncreated.
    EXPECT_FALSE(QDir(dir.path() + "/registry").exists());
}

TEST_F(Registry, WriteCreatesTheKeyAndAnswersTheValueReadBack) {
    // A successful write answers the value as read back from the store.
    EXPECT_EQ(
        RegistryAccess("WRITE", HKEY_LOCAL_MACHINE, kProductKey, "InstallExe", "/opt/Korvana/"),
        "/opt/Korvana/");
    // Key path and value name match regardless of letter case, and a leading backslash is ignored.
    EXPECT_EQ(read("\\SOFTWARE\\korvana", "INSTALLEXE"), "/opt/Korvana/");
    // The operation name is also matched without regard to case.
    EXPECT_EQ(RegistryAccess("read", HKEY_LOCAL_MACHINE, kProductKey, "InstallExe"),
              "/opt/Korvana/");
    // The hive file uses the .reg export layout: a bracketed section per key, followed by quoted
    // name=value lines.
    EXPECT_TRUE(
        hiveText(HKEY_LOCAL_MACHINE)
            .contains(
                "[HKEY_LOCAL_MACHINE\\Software\\Korvana]\n\"InstallExe\"=\"/opt/Korvana/\"\n"));
    EXPECT_EQ(RegistryAccess("READ", HKEY_CURRENT_USER, kProductKey, "InstallExe"), "")
        << "the roots are separate hives";
    // A write under HKEY_USERS answers empty.
    EXPECT_EQ(RegistryAccess("WRITE", platform::HKEY_USERS, kProductKey, "InstallExe", "x"), "");
}

TEST_F(Registry, DeleteRemovesTheValueAndKeepsTheKey) {
    RegistryAccess("WRITE", HKEY_LOCAL_MACHINE, kProductKey, "InstallExe", "/opt/Korvana/");
    RegistryAccess("WRITE", HKEY_LOCAL_MACHINE, kProductKey, "Other", "x");
    // Delete also matches the value name case-insensitively, and it answers empty.
    EXPECT_EQ(RegistryAccess("Delete", HKEY_LOCAL_MACHINE, kProductKey, "installexe"), "");
    EXPECT_EQ(read(kProductKey, "InstallExe"), "");
    EXPECT_EQ(read(kProductKey, "Other"), "x");
    RegistryAccess("DELETE", HKEY_LOCAL_MACHINE, kProductKey, "Other");
    // Deleting the last value still leaves the key's section header in the file.
    EXPECT_TRUE(hiveText(HKEY_LOCAL_MACHINE).contains("[HKEY_LOCAL_MACHINE\\Software\\Korvana]\n"));
}

// One row of the number table: the operation, the value text passed in, and the answer expected
// from both the write and the read that follows it.
struct NumberCase {
    const char* operation;
    const char* value;
    const char* answer;  // also what READ... gives afterwards; empty: nothing was written
};

TEST_F(Registry, NumbersAreWrittenAsTheirKindAndReadBack) {
    // In the German locale the decimal separator is a comma, so the float cases check locale-aware
    // parsing and formatting.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // Integers must fit in 32 bits signed: 2147483647 is accepted and one more is refused. Blanks
    // around a number are dropped. A float with a decimal dot or with grouping is refused.
    const NumberCase cases[] = {
        {"WRITEINTEGER", "42", "42"},
        {"WRITEINTEGER", " -7 ", "-7"},
        {"WRITEINTEGER", "2147483647", "2147483647"},
        {"writeinteger", "2147483648", ""},
        {"WRITEINTEGER", "zwölf", ""},
        {"WRITEINTEGER", "", ""},
        {"WRITEFLOAT", "3,5", "3,5"},
        {"WRITEFLOAT", "-0,125", "-0,125"},
        {"WRITEFLOAT", "1234567,25", "1234567,25"},
        {"WRITEFLOAT", "3.5", ""},
        {"WriteFloat", "1.234,5", ""},
        {"WRITEFLOAT", "abc", ""},
    };
    for (const NumberCase& c : cases) {
        // The name joins operation and value, so every row writes its own value, for example
        // "WRITEINTEGER  -7 " with two spaces.
        const QString name = QStringLiteral("%1 %2").arg(c.operation, c.value);
        // The matching read is derived from the upper-cased operation: "writeinteger" becomes
        // "WRITEINTEGER" and then "READINTEGER".
        const QString readOp = QString(c.operation).toUpper().replace("WRITE", "READ");
        EXPECT_EQ(RegistryAccess(c.operation, HKEY_LOCAL_MACHINE, kProductKey, name, c.value),
                  c.answer)
            << name.toStdString();
        // A refused write must leave nothing behind, so the typed read gives empty as well.
        EXPECT_EQ(RegistryAccess(readOp, HKEY_LOCAL_MACHINE, kProductKey, name), c.answer)
            << name.toStdString();
    }
    // The default locale goes back to C so later tests do not run under German formatting.
    QLocale::setDefault(QLocale::c());
    const QString text = hiveText(HKEY_LOCAL_MACHINE);
    // Integers are stored as dword hex: 42 is 0x2a, and -7 in 32-bit two's complement is
    // 0xfffffff9.
    EXPECT_TRUE(text.contains("\"WRITEINTEGER 42\"=dword:0000002a\n"));
    EXPECT_TRUE(text.contains("\"WRITEINTEGER  -7 \"=dword:fffffff9\n"));
    // The float is kept as a hex value of eight bytes rather than as text.
    EXPECT_TRUE(text.contains("\"WRITEFLOAT 3,5\"=hex:00,00,00,00,00,00,0c,40\n"));
}

TEST_F(Registry, AValueOfAnotherKindReadsEmpty) {
    RegistryAccess("WRITE", HKEY_LOCAL_MACHINE, kProductKey, "Text", "12");
    RegistryAccess("WRITEINTEGER", HKEY_LOCAL_MACHINE, kProductKey, "Number", "12");
    // Reads are typed: each one answers empty unless the stored value has the kind it asks for.
    EXPECT_EQ(RegistryAccess("READINTEGER", HKEY_LOCAL_MACHINE, kProductKey, "Text"), "");
    EXPECT_EQ(RegistryAccess("READFLOAT", HKEY_LOCAL_MACHINE, kProductKey, "Number"), "");
    EXPECT_EQ(RegistryAccess("READ", HKEY_LOCAL_MACHINE, kProductKey, "Number"), "");
    EXPECT_EQ(RegistryAccess("READINTEGER", HKEY_LOCAL_MACHINE, kProductKey, "Number"), "12");
    // An unknown operation answers empty and changes nothing, as the read of Text afterwards
    // shows.
    EXPECT_EQ(RegistryAccess("WRITEWHATEVER", HKEY_LOCAL_MACHINE, kProductKey, "Text", "1"), "");
    EXPECT_EQ(read(kProductKey, "Text"), "12");
}

TEST_F(Registry, ExpandStringsReadAsStrings) {
    // The hive is written by hand so it holds a hex(2) expandable string, a kind none of the write
    // operations here produce.
    ASSERT_TRUE(writeFile(
        RegistryStore::hiveFile(HKEY_LOCAL_MACHINE),
        "Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\Software\\Korvana]\n"
        "\"Dir\"=hex(2):25,00,50,00,25,00,00,00\n"));
    // READ returns the text of this kind as it is, leaving the percent signs unexpanded.
    EXPECT_EQ(read(kProductKey, "Dir"), "%P%");
}

TEST_F(Registry, TheRemovalEntryIsWrittenAndDeletedWhole) {
    const QString entry =
        QStringLiteral("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\KORVANA");
    // RegisterUninstall writes the entry's values under the Uninstall key, named after its first
    // argument.
    EXPECT_TRUE(RegisterUninstall("KORVANA", "Korvana", "", "1.0", "Mox Software",
                                  "/opt/Korvana/uninstall.exe"));
    EXPECT_TRUE(RegisterUninstall("OTHER", "Other", "", "2.0", "Someone", "/opt/Other/u"));
    EXPECT_EQ(read(entry, "DisplayName"), "Korvana");
    EXPECT_EQ(read(entry, "DisplayVersion"), "1.0");
    EXPECT_EQ(read(entry, "Publisher"), "Mox Software");
    EXPECT_EQ(read(entry, "UninstallString"), "/opt/Korvana/uninstall.exe");
    // DisplayIcon is stored even though it is empty, directly before DisplayName.
    EXPECT_TRUE(hiveText(HKEY_LOCAL_MACHINE)
                    .contains("\"DisplayIcon\"=\"\"\n\"DisplayName\"=\"Korvana\"\n"));
    // A subkey under the entry checks that unregistering removes the whole subtree.
    RegistryAccess("WRITE", HKEY_LOCAL_MACHINE, entry + "\\Sub", "x", "1");

    // Unregistering matches the entry name case-insensitively.
    EXPECT_TRUE(UnregisterUninstall("korvana"));
    EXPECT_EQ(read(entry, "DisplayName"), "");
    EXPECT_EQ(read(entry + "\\Sub", "x"), "");
    EXPECT_FALSE(hiveText(HKEY_LOCAL_MACHINE).contains("KORVANA"));
    EXPECT_TRUE(UnregisterUninstall("KORVANA")) << "an entry that is gone counts as deleted";
    EXPECT_FALSE(UnregisterUninstall("")) << "an empty name must not delete every entry";
    // A lone backslash is refused like the empty name, and the OTHER entry is still there
    // afterwards.
    EXPECT_FALSE(UnregisterUninstall("\\"));
    EXPECT_EQ(read("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\OTHER", "DisplayName"),
              "Other");
}

TEST_F(Registry, ADamagedHiveIsNeverRewritten) {
    const QByteArray damaged =
        "Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\Software\\Korvana]\n"
        "\"InstallExe\"=\"/opt/Korvana/\"\n\"Broken\"=dword:xyz\n";
    ASSERT_TRUE(writeFile(RegistryStore::hiveFile(HKEY_LOCAL_MACHINE), damaged));
    EXPECT_EQ(read(kProductKey, "InstallExe"), "/opt/Korvana/")
        << "what is readable stays readable";
    // A write, a registration and an unregistration all fail on it, and the file stays byte for
    // byte as written.
    EXPECT_EQ(RegistryAccess("WRITE", HKEY_LOCAL_MACHINE, kProductKey, "New", "1"), "");
    EXPECT_FALSE(RegisterUninstall("KORVANA", "Korvana", "", "1.0", "P", "u"));
    EXPECT_FALSE(UnregisterUninstall("KORVANA"));
    EXPECT_EQ(hiveText(HKEY_LOCAL_MACHINE).toUtf8(), damaged);
}

// Deletions that first ask whose a value or entry is: only what is accepted goes.
TEST_F(Registry, DeletionsOfOurOwnLeaveWhatNamesSomethingElse) {
    // The predicate decides ownership from the stored text, here by its path prefix.
    const auto ours = [](const QString& text) { return text.startsWith("/opt/Korvana/"); };
    const QString entry =
        QStringLiteral("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\KORVANA");
    // With nothing stored, both conditional deletions answer Absent.
    EXPECT_EQ(DeleteRegistryValueIf(HKEY_LOCAL_MACHINE, kProductKey, "InstallExe", ours),
              RegistryDeletion::Absent);
    EXPECT_EQ(UnregisterUninstallIf("KORVANA", ours), RegistryDeletion::Absent);

    RegistryAccess("WRITE", HKEY_LOCAL_MACHINE, kProductKey, "InstallExe", "/srv/Zweite/");
    EXPECT_TRUE(
        RegisterUninstall("KORVANA", "Korvana", "", "1.0", "P", "/srv/Zweite/uninstall.exe"));
    // A value or entry whose text the predicate rejects is reported Foreign and left in place.
    EXPECT_EQ(DeleteRegistryValueIf(HKEY_LOCAL_MACHINE, kProductKey, "InstallExe", ours),
              RegistryDeletion::Foreign);
    EXPECT_EQ(UnregisterUninstallIf("KORVANA", ours), RegistryDeletion::Foreign);
    EXPECT_EQ(read(kProductKey, "InstallExe"), "/srv/Zweite/");
    EXPECT_EQ(read(entry, "DisplayName"), "Korvana");

    // A dword under the same name is Foreign even when the predicate accepts everything.
    RegistryAccess("WRITEINTEGER", HKEY_LOCAL_MACHINE, kProductKey, "InstallExe", "7");
    EXPECT_EQ(DeleteRegistryValueIf(HKEY_LOCAL_MACHINE, kProductKey, "InstallExe",
                                    [](const QString&) { return true; }),
              RegistryDeletion::Foreign)
        << "a value of another kind";
    RegistryAccess("DELETE", HKEY_LOCAL_MACHINE, entry, "UninstallString");
    EXPECT_EQ(UnregisterUninstallIf("KORVANA", [](const QString&) { return true; }),
              RegistryDeletion::Foreign)
        << "an entry without its command";
    // The Foreign answer left the entry in place.
    EXPECT_EQ(read(entry, "DisplayName"), "Korvana");

    RegistryAccess("WRITE", HKEY_LOCAL_MACHINE, kProductKey, "InstallExe", "/opt/Korvana/");
    EXPECT_TRUE(
        RegisterUninstall("KORVANA", "Korvana", "", "1.0", "P", "/opt/Korvana/uninstall.exe"));
    // A damaged hive is never rewritten: what is ours stays, and that is said.
    const QString hive = RegistryStore::hiveFile(HKEY_LOCAL_MACHINE);
    const QByteArray intact = readFile(hive);
    // Appending an unparseable line damages the hive while the owned values stay readable in it.
    ASSERT_TRUE(writeFile(hive, intact + "\"Broken\"=dword:xyz\n"));
    // On the damaged hive both deletions answer Failed, not Deleted or Absent.
    EXPECT_EQ(DeleteRegistryValueIf(HKEY_LOCAL_MACHINE, kProductKey, "InstallExe", ours),
              RegistryDeletion::Failed);
    EXPECT_EQ(UnregisterUninstallIf("KORVANA", ours), RegistryDeletion::Failed);
    ASSERT_TRUE(writeFile(hive, intact));
    // With the intact text restored, both deletions go through.
    EXPECT_EQ(DeleteRegistryValueIf(HKEY_LOCAL_MACHINE, kProductKey, "InstallExe", ours),
              RegistryDeletion::Deleted);
    EXPECT_EQ(UnregisterUninstallIf("KORVANA", ours), RegistryDeletion::Deleted);
    EXPECT_EQ(read(kProductKey, "InstallExe"), "");
    EXPECT_EQ(read(entry, "DisplayName"), "");
    EXPECT_TRUE(hiveText(HKEY_LOCAL_MACHINE).contains("[HKEY_LOCAL_MACHINE\\Software\\Korvana]"))
        << "the product key itself stays";
}

TEST_F(Registry, ShellFoldersComeFromTheUsersFoldersUnlessTheHiveHoldsThem) {
    // HOME and the XDG variables point into the temporary directory, so the folders come only from
    // files the test writes.
    const ScopedEnv home("HOME", QFile::encodeName(dir.path()));
    const ScopedEnv config("XDG_CONFIG_HOME", QFile::encodeName(dir.path() + "/config"));
    const ScopedEnv data("XDG_DATA_HOME", QFile::encodeName(dir.path() + "/data"));
    // user-dirs.dirs names the desktop relative to $HOME, which has to be expanded.
    ASSERT_TRUE(writeFile(dir.path() + "/config/user-dirs.dirs",
                          "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n"));

    const QString desktop = dir.path() + "/Schreibtisch";
    const QString applications = dir.path() + "/data/applications";
    EXPECT_EQ(RegistryAccess("READ", HKEY_CURRENT_USER, kShellFolders, "Desktop"), desktop);
    // Programs is the applications folder under XDG_DATA_HOME.
    EXPECT_EQ(RegistryAccess("READ", HKEY_CURRENT_USER, kShellFolders, "Programs"), applications);
    // Under HKEY_LOCAL_MACHINE the Common names give the same folders as the user's own names.
    EXPECT_EQ(read(kShellFolders, "Common Desktop"), desktop);
    EXPECT_EQ(read(kShellFolders, "Common Programs"), applications);
    EXPECT_EQ(read(kShellFolders, "Desktop"), "") << "Windows keeps Desktop under the user";
    // A folder name with no mapping reads empty.
    EXPECT_EQ(read(kShellFolders, "Fonts"), "");

    // A value written into the hive takes the place of the derived folder.
    RegistryAccess("WRITE", HKEY_CURRENT_USER, kShellFolders, "Desktop", "/srv/desk");
    EXPECT_EQ(RegistryAccess("READ", HKEY_CURRENT_USER, kShellFolders, "Desktop"), "/srv/desk");
}

TEST_F(Registry, FirebirdsDefaultInstanceIsTheInstalledServersFolder) {
    const QString key = QStringLiteral("SOFTWARE\\Firebird Project\\Firebird Server\\Instances");
    const QString root = dir.path() + "/root";
    auto touch = [&](const QString& path) { ASSERT_TRUE(writeFile(root + path, "")); };
    // Every probed path is taken under this root, so the test controls which files exist.
    platform::SpecialFolders::setSystemRoot(root);
    EXPECT_EQ(read(key, "DefaultInstance"), "") << "no server installed";
    // A version folder alone, without the server binary, is not enough.
    touch("/usr/lib/x86_64-linux-gnu/firebird/3.0/firebird.msg");
    EXPECT_EQ(read(key, "DefaultInstance"), "") << "client files without a server";
    // With the server binary present and folders for both 3.0 and 2.5, the 3.0 folder is the
    // answer, with a trailing slash.
    touch("/usr/sbin/firebird");
    touch("/usr/lib/x86_64-linux-gnu/firebird/2.5/firebird.msg");
    EXPECT_EQ(read(key, "DefaultInstance"), root + "/usr/lib/x86_64-linux-gnu/firebird/3.0/");
    // The /opt installation with fbguard takes precedence over the packaged one.
    touch("/opt/firebird/bin/fbguard");
    EXPECT_EQ(read(key, "DefaultInstance"), root + "/opt/firebird/");
    // Clearing the root returns later tests to the real file system.
    platform::SpecialFolders::setSystemRoot(QString());
}

TEST_F(Registry, ProcessesWritingAtTheSameTimeLoseNothing) {
    // The value written first must stay readable throughout the workers' run.
    ASSERT_EQ(
        RegistryAccess("WRITE", HKEY_LOCAL_MACHINE, kProductKey, "InstallExe", "/opt/Korvana/"),
        "/opt/Korvana/");
    QList<QProcess*> workers;
    for (int id = 0; id < kWorkers; ++id) {
        auto* worker = new QProcess;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("KORV_REGISTRY_WORKER_DIR", dir.path() + "/registry");
        env.insert("KORV_REGISTRY_WORKER_ID", QString::number(id));
        worker->setProcessEnvironment(env);
        // Each worker is this same test binary, made a writer by the two environment variables.
        worker->start(QCoreApplication::applicationFilePath(), {});
        workers.append(worker);
    }
    int emptyReads = 0;
    // Meanwhile the parent reads 200 times, and any read without the value counts as a failure.
    for (int i = 0; i < 200; ++i)
        if (read(kProductKey, "InstallExe") != "/opt/Korvana/") ++emptyReads;
    for (QProcess* worker : workers) {
        EXPECT_TRUE(worker->waitForFinished(60000));
        // A nonzero exit code means the worker counted failures; its error output is printed with
        // the failure.
        EXPECT_EQ(worker->exitCode(), 0) << worker->readAllStandardError().toStdString();
        delete worker;
    }
    EXPECT_EQ(emptyReads, 0);
    RegistryHive hive(QStringLiteral("HKEY_LOCAL_MACHINE"));
    // Loading the whole hive must succeed, so the concurrent writes left it parseable.
    ASSERT_TRUE(RegistryStore::load(HKEY_LOCAL_MACHINE, hive)) << hive.error().toStdString();
    // All 160 names must be present, so no write overwrote another worker's.
    for (int id = 0; id < kWorkers; ++id)
        for (int i = 0; i < kValuesPerWorker; ++i) {
            const QString name = QStringLiteral("W%1_%2").arg(id).arg(i);
            EXPECT_EQ(read(kProductKey + "\\Load", name), name);
        }
}

}  // namespace
