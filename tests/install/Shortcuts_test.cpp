// The links of an installation, their record keys and the registration of the program.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "install/Shortcuts.h"
#include "support/InstallFixture.h"
#include "ui/FMoxMessageDlg.h"
#include "util/IniFile.h"
#include "util/Registry.h"
#include "util/ShellLink.h"

namespace {

const char* const kShellFolders =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";

// A home of the test's own, with its desktop and applications folders, and the folders that the
// local-machine hive names for all users.
class ShortcutsTest : public ::testing::Test {
  protected:
    ShortcutsTest() : home_(dir_) {
        RegistryAccess("WRITE", HKEY_LOCAL_MACHINE, kShellFolders, "Common Desktop",
                       dir_.file("common/desktop"));
        RegistryAccess("WRITE", HKEY_LOCAL_MACHINE, kShellFolders, "Common Programs",
                       dir_.file("common/programs"));
    }

    // The bytes a link with these settings has.
    static QByteArray linkBytes(const QString& path, const QString& dir, const QString& args) {
        ShellLink link;
        EXPECT_TRUE(link.SetPath(path));
        EXPECT_TRUE(link.SetWorkingDirectory(dir));
        EXPECT_TRUE(link.SetArguments(args));
        return link.toBytes();
    }

    TempDir dir_;
    ScopedHome home_;
    const QString installDir_ = QStringLiteral("/opt/Korvana/");
};

struct LinkCase {
    const char* what;
    ShortcutOptions options;
    const char* desktopDir;   // relative to the test directory; null: no desktop link
    const char* programsDir;  // the same for the program group
};

class ShortcutCases : public ShortcutsTest, public ::testing::WithParamInterface<LinkCase> {};

TEST_P(ShortcutCases, LinksAndRecordKeysFollowTheOptions) {
    const LinkCase& c = GetParam();
    InstallRecord record(dir_.file("inst"));
    ASSERT_TRUE(QDir().mkpath(dir_.file("inst")));
    ASSERT_TRUE(CreateShortcuts(installDir_, c.options, "korvana", record)) << c.what;

    const QString rec = record.path();
    auto key = [&](const char* name) { return ReadIniValue(rec, "SHORTCUT", name, "<none>"); };
    EXPECT_EQ(key("InstallDesktop"), c.options.desktop ? "True" : "False");
    EXPECT_EQ(key("InstallPrgGruppe"), c.options.programGroup ? "True" : "False");
    EXPECT_EQ(key("InstallAllVisible"), c.options.allUsers ? "True" : "False");

    const QByteArray program =
        linkBytes("\"/opt/Korvana/korvana.exe\"", "\"/opt/Korvana\"", QString());
    if (c.desktopDir) {
        const QString link = dir_.file(c.desktopDir) + "/Korvana.lnk";
        EXPECT_EQ(key("DESKTOPLNK"), link);
        EXPECT_EQ(readFile(link), program);
    } else {
        EXPECT_EQ(key("DESKTOPLNK"), "<none>");
    }
    if (c.programsDir) {
        const QString group = dir_.file(c.programsDir) + "/Korvana/";
        EXPECT_EQ(key("STARTMENULNK"), group + "Korvana.lnk");
        EXPECT_EQ(key("UNINSTALLLNK"), group + "Uninstall.lnk");
        EXPECT_EQ(readFile(group + "Korvana.lnk"), program);
        EXPECT_EQ(readFile(group + "Uninstall.lnk"),
                  linkBytes("/opt/Korvana/uninstall.exe", "/opt/Korvana/", "uninstall"));
    } else {
        EXPECT_EQ(key("STARTMENULNK"), "<none>");
        EXPECT_EQ(key("UNINSTALLLNK"), "<none>");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Options, ShortcutCases,
    ::testing::Values(
        LinkCase{"both for the current user", {true, true, false}, "Desktop", "data/applications"},
        LinkCase{"both for all users", {true, true, true}, "common/desktop", "common/programs"},
        LinkCase{"program group only", {false, true, false}, nullptr, "data/applications"},
        LinkCase{"no links", {false, false, false}, nullptr, nullptr}));

TEST_F(ShortcutsTest, AnotherSetupKindMakesNothing) {
    InstallRecord record(dir_.file("inst"));
    ASSERT_TRUE(QDir().mkpath(dir_.file("inst")));
    EXPECT_TRUE(CreateShortcuts(installDir_, {true, true, false}, "ANDERES", record));
    EXPECT_FALSE(QFile::exists(record.path()));
    EXPECT_FALSE(QFile::exists(dir_.file("Desktop/Korvana.lnk")));
}

// A link that cannot be made stops the step with a message naming it; the record names only the
// links that are there, and no link lands at the top of the file system for a shell folder that
// names no full path.
TEST_F(ShortcutsTest, ALinkThatCannotBeMadeIsNamedAndNotRecorded) {
    struct Case {
        const char* what;
        QString desktop;      // the value "Desktop" of the current user's shell folders
        const char* blocker;  // a file or folder (ending '/') made beforehand; null: none
        QStringList lines;    // of the message
    };
    const QString link = dir_.file("Schreibtisch/Korvana.lnk");
    const QStringList noFolder = {
        "Die Verknüpfung Korvana.lnk konnte nicht angelegt werden:", "",
        "Der Ordner \"Desktop\" ist in der Registrierung",
        "( HKEY_CURRENT_USER\\Software\\MicroSoft\\Windows\\CurrentVersion\\Explorer\\Shell "
        "Folders )",
        "nicht als vollständiger Pfad eingetragen."};
    const QStringList notCreated = {"Die Verknüpfung", "( " + link + " )",
                                    "konnte nicht angelegt werden."};
    const Case cases[] = {
        {"empty shell folder", "", nullptr, noFolder},
        {"relative shell folder", "Schreibtisch", nullptr, noFolder},
        {"a file where the folder should be", dir_.file("Schreibtisch"), "Schreibtisch",
         notCreated},
        {"a folder where the link should be", dir_.file("Schreibtisch"),
         "Schreibtisch/Korvana.lnk/", notCreated},
    };
    ASSERT_FALSE(QFile::exists("/Korvana.lnk"));
    for (const Case& c : cases) {
        TempDir inst;
        InstallRecord record(inst.path());
        RegistryAccess("WRITE", HKEY_CURRENT_USER, kShellFolders, "Desktop", c.desktop);
        if (c.blocker) {
            const QString blocker = dir_.file(c.blocker);
            ASSERT_TRUE(blocker.endsWith('/') ? QDir().mkpath(blocker) : writeFile(blocker, "x"));
        }
        ScriptedMessageAnswers answers;
        EXPECT_FALSE(CreateShortcuts(installDir_, {true, true, false}, "KORVANA", record))
            << c.what;
        ASSERT_EQ(answers.shown().size(), 1) << c.what;
        EXPECT_EQ(answers.shown()[0].lines, c.lines) << c.what;
        EXPECT_EQ(ReadIniValue(record.path(), "SHORTCUT", "InstallDesktop", ""), "True");
        EXPECT_EQ(ReadIniValue(record.path(), "SHORTCUT", "DESKTOPLNK", "<none>"), "<none>");
        // The step stopped there: the program group was not made.
        EXPECT_EQ(ReadIniValue(record.path(), "SHORTCUT", "InstallPrgGruppe", "<none>"), "<none>");
        EXPECT_FALSE(QFile::exists("/Korvana.lnk")) << c.what;
        QFile::remove("/Korvana.lnk");  // made by a faulty step: not left behind
        QDir(dir_.file("Schreibtisch")).removeRecursively();
        QFile::remove(dir_.file("Schreibtisch"));
    }
}

// A link whose path the record cannot hold (a folder named in letters the record's code page
// lacks) goes again, since the uninstaller would not know it; the message says what is left where.
TEST_F(ShortcutsTest, ALinkTheRecordCannotNameGoesAgain) {
    const QString desktop = dir_.file(QString::fromUtf8("Рабочий стол"));
    RegistryAccess("WRITE", HKEY_CURRENT_USER, kShellFolders, "Desktop", desktop);
    TempDir inst;
    InstallRecord record(inst.path());
    ScriptedMessageAnswers answers;
    EXPECT_FALSE(CreateShortcuts(installDir_, {true, true, false}, "KORVANA", record));
    ASSERT_EQ(answers.shown().size(), 1);
    EXPECT_EQ(answers.shown()[0].lines,
              (QStringList{"Die Installationsdatei", "( " + record.path() + " )",
                           "konnte nicht vollständig geschrieben werden.", "",
                           "Die kopierten Dateien liegen in", "( " + installDir_ + " )",
                           "Sie und die Verknüpfungen, die in der Installationsdatei stehen, "
                           "entfernt das",
                           "Deinstallationsprogramm uninstall.exe in diesem Verzeichnis; "
                           "Einträge in der Registrierung",
                           "wurden nicht angelegt."}));
    EXPECT_FALSE(QFile::exists(desktop + "/Korvana.lnk"));
    EXPECT_EQ(ReadIniValue(record.path(), "SHORTCUT", "DESKTOPLNK", "<none>"), "<none>");
}

TEST_F(ShortcutsTest, RegistrationWritesTheProductKeyAndTheRemovalEntry) {
    EXPECT_TRUE(RegisterInstallation(installDir_));
    EXPECT_EQ(RegistryAccess("READ", HKEY_LOCAL_MACHINE, "Software\\Korvana", "InstallExe"),
              installDir_);
    const QString entry = QString(UNINSTALL_KEY) + "KORVANA";
    const std::pair<const char*, QString> values[] = {
        {"DisplayName", "Korvana"},
        {"DisplayVersion", "1.0"},
        {"Publisher", kPublisher},
        {"UninstallString", "/opt/Korvana/uninstall.exe"}};
    for (const auto& [name, value] : values)
        EXPECT_EQ(RegistryAccess("READ", HKEY_LOCAL_MACHINE, entry, name), value) << name;
}

// A local-machine hive that cannot be written (a line the store does not understand: it is never
// rewritten) fails the registration with a message naming the key and where Korvana is; the
// removal entry is then not written either.
TEST_F(ShortcutsTest, RegistrationThatCannotBeWrittenIsReported) {
    const QString hive = platform::RegistryStore::hiveFile(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(writeFile(hive, readFile(hive) + "eine Zeile, die kein Eintrag ist\r\n"));
    const QByteArray before = readFile(hive);
    ScriptedMessageAnswers answers;
    EXPECT_FALSE(RegisterInstallation(installDir_));
    ASSERT_EQ(answers.shown().size(), 1);
    EXPECT_EQ(answers.shown()[0].lines,
              (QStringList{"Das Installationsverzeichnis konnte nicht in die Registrierung",
                           "( HKEY_LOCAL_MACHINE\\Software\\Korvana )", "eingetragen werden.", "",
                           "Korvana ist in", "( /opt/Korvana/ )",
                           "installiert, wird aber beim nächsten Start des Setupprogramms nicht "
                           "gefunden.",
                           "Es kann mit uninstall.exe in diesem Verzeichnis entfernt werden."}));
    EXPECT_EQ(readFile(hive), before);
}

}  // namespace
