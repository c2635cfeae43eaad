// The links of an installation, their record keys and the registration of the program.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "install/Shortcuts.h"
#include "support/InstallFixture.h"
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
        link.SetPath(path);
        link.SetWorkingDirectory(dir);
        link.SetArguments(args);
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

}  // namespace
