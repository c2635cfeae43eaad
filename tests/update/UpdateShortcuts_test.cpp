#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#include "install/InstallRecord.h"
#include "support/FileContent.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"
#include "ui/FMoxMessageDlg.h"
#include "update/UpdateShortcuts.h"
#include "util/IniFile.h"

namespace {

// The links are made again as the install record says, in a home of the test's own.
class UpdateShortcuts : public ::testing::Test {
  protected:
    void SetUp() override {
        installDir = root.file("Korvana") + '/';
        record = installDir + "setup.inf";
        ASSERT_TRUE(writeFile(installDir + "korvana.exe", "program"));
        ASSERT_TRUE(WriteIniValue(record, "SHORTCUT", "DESKTOPLNK", "/old/desktop/Korvana.lnk"));
    }
    void Record(const char* desktop, const char* group) {
        ASSERT_TRUE(WriteIniValue(record, "SHORTCUT", "InstallDesktop", desktop));
        ASSERT_TRUE(WriteIniValue(record, "SHORTCUT", "InstallPrgGruppe", group));
        ASSERT_TRUE(WriteIniValue(record, "SHORTCUT", "InstallAllVisible", "False"));
    }
    bool Exists(const QString& relative) const { return QFileInfo::exists(root.file(relative)); }

    TempDir root;
    ScopedEnv home{"HOME", QFile::encodeName(root.file("home"))};
    ScopedEnv data{"XDG_DATA_HOME", QFile::encodeName(root.file("data"))};
    ScopedEnv config{"XDG_CONFIG_HOME", QFile::encodeName(root.file("config"))};
    QString installDir, record;
};

TEST_F(UpdateShortcuts, TheProgramGroupAsRecorded) {
    Record("False", "True");
    ScriptedMessageAnswers answers;
    ASSERT_TRUE(RecreateShortcuts(installDir, "Korvana"));
    EXPECT_FALSE(Exists("home/Desktop/Korvana.lnk"));
    EXPECT_TRUE(Exists("data/applications/Korvana/Korvana.lnk"));
    EXPECT_TRUE(Exists("data/applications/Korvana/Uninstall.lnk"));
    // Only the uninstall link is written back; what the installation recorded stays.
    InstallRecord r(installDir);
    EXPECT_EQ(r.shortcutValue("UNINSTALLLNK"),
              root.file("data/applications/Korvana/Uninstall.lnk"));
    EXPECT_EQ(r.shortcutValue("DESKTOPLNK"), "/old/desktop/Korvana.lnk");
    EXPECT_TRUE(r.shortcutValue("STARTMENULNK").isEmpty());
    EXPECT_TRUE(answers.shown().isEmpty());
}

TEST_F(UpdateShortcuts, TheDesktopLinkOnlyWhenRecorded) {
    Record("True", "False");
    ASSERT_TRUE(RecreateShortcuts(installDir, "KORVANA"));
    EXPECT_TRUE(Exists("home/Desktop/Korvana.lnk"));
    EXPECT_FALSE(Exists("data/applications/Korvana"));
    EXPECT_TRUE(InstallRecord(installDir).shortcutValue("UNINSTALLLNK").isEmpty());
}

// A link that cannot be saved (a folder lies where it goes) is named and does not stop the step;
// the install record gets only links that exist.
TEST_F(UpdateShortcuts, ALinkThatCannotBeSavedIsNamedAndNotRecorded) {
    Record("True", "True");
    ASSERT_TRUE(QDir().mkpath(root.file("data/applications/Korvana/Uninstall.lnk/x")));
    ScriptedMessageAnswers answers;
    ASSERT_TRUE(RecreateShortcuts(installDir, "KORVANA"));
    EXPECT_TRUE(Exists("home/Desktop/Korvana.lnk"));
    EXPECT_TRUE(Exists("data/applications/Korvana/Korvana.lnk"));
    EXPECT_TRUE(InstallRecord(installDir).shortcutValue("UNINSTALLLNK").isEmpty());
    ASSERT_EQ(answers.shown().size(), 1);
    EXPECT_TRUE(answers.shown()[0].lines.contains(
        "( " + root.file("data/applications/Korvana/Uninstall.lnk") + " )"));
}

// Another install type makes nothing; an option that is no boolean fails the step with a message.
TEST_F(UpdateShortcuts, OtherKindsAndBadOptions) {
    Record("True", "True");
    EXPECT_TRUE(RecreateShortcuts(installDir, "FREMD"));
    EXPECT_FALSE(Exists("home/Desktop"));
    ASSERT_TRUE(WriteIniValue(record, "SHORTCUT", "InstallDesktop", "ja"));
    ScriptedMessageAnswers answers;
    EXPECT_FALSE(RecreateShortcuts(installDir, "KORVANA"));
    EXPECT_FALSE(Exists("home/Desktop"));
    ASSERT_EQ(answers.shown().size(), 1);
    EXPECT_TRUE(answers.shown()[0].params.value("MELDUNG").contains("InstallDesktop ( ja )"));
}

}  // namespace
