// The job pages answer the commands that start no run as the wizard expects.
#include <gtest/gtest.h>

#include "app/CMoxForm.h"
#include "app/FMoxMessageDlg.h"
#include "install/TframeInstallKorvana.h"
#include "support/TempDir.h"
#include "uninstall/TframeUninstallKorvana.h"
#include "update/TframeUpdateKorvana.h"
#include "util/Files.h"
#include "util/Registry.h"

namespace {

class JobPages : public ::testing::Test {
  protected:
    void SetUp() override { platform::RegistryStore::setDirectory(dir_.file("registry")); }
    void TearDown() override { platform::RegistryStore::setDirectory(QString()); }
    TempDir dir_;
};

TEST_F(JobPages, InstallPageTakesTheDirectoryAndAnswersTrue) {
    TframeInstallKorvana page;
    EXPECT_EQ(page.HelpContext(), 50);
    EXPECT_EQ(page.edInstallDir->text(), GetSpecialFolder("CSIDL_PROGRAM_FILES") + "/Korvana/");
    EXPECT_TRUE(page.edInstallDir->isReadOnly());
    page.SendParams(StringList{"SETUPART=KORVANA", "MODUS=SETINSTALLDIR", "INSTALLDIR=/srv/a=b/"});
    EXPECT_EQ(page.edInstallDir->text(), "/srv/a=b/");
    EXPECT_EQ(page.SetupArt, "KORVANA");
    EXPECT_EQ(page.MoxAdvSet().OutParams, StringList{"ERROR=True"});
    page.SendParams(StringList{"SETUPART=X", "MODUS=ANDERS"});
    EXPECT_EQ(page.SetupArt, "X");
    EXPECT_EQ(page.MoxAdvSet().OutParams, StringList{"ERROR=True"});
    // The run is not part of the page yet: it says so and reports failure, never success.
    ScriptedMessageAnswers answers;
    page.SendParams(StringList{"SETUPART=KORVANA", "MODUS=STARTINSTALL"});
    EXPECT_EQ(page.MoxAdvSet().OutParams, StringList{"ERROR=False"});
    EXPECT_EQ(answers.shown().size(), 1);
}

TEST_F(JobPages, UpdatePageReportsAndSetsTheChoice) {
    RegistryAccess("WRITE", HKEY_LOCAL_MACHINE, "Software\\Korvana", "InstallExe", "/opt/Korvana/");
    TMoxForm wizard;
    QStringList captions;
    wizard.OnGetFormParam = [&](QObject*, const StringList* in) {
        if (in->value("AKTION") == "CAPTION_BTNEXT") captions.append(in->value("CAPTION"));
    };
    TframeUpdateKorvana page(&wizard);
    EXPECT_EQ(page.HelpContext(), 100);
    EXPECT_EQ(page.lbInstallDir->text(), "/opt/Korvana/");

    page.SendParams(StringList{"SETUPART=KORVANA", "MODUS=DOGETAKTION"});
    EXPECT_TRUE(page.MoxAdvSet().OutParams.isEmpty());  // nothing chosen yet
    struct Case {
        QRadioButton* choice;
        QString aktion, caption;
    };
    for (const Case& c :
         {Case{page.rbInstall, "INSTALL", "Weiter"}, Case{page.rbDeinstall, "DEINSTALL", "Weiter"},
          Case{page.rbUpdate, "UPDATE", "Aktualisieren"}}) {
        c.choice->click();
        page.SendParams(StringList{"SETUPART=KORVANA", "MODUS=DOGETAKTION"});
        EXPECT_EQ(page.MoxAdvSet().OutParams, StringList{"AKTION=" + c.aktion});
        EXPECT_EQ(captions.last(), c.caption);
    }
    page.rbInstall->click();
    page.SendParams(StringList{"MODUS=DOSETAKTION_UPDATE"});
    EXPECT_TRUE(page.rbUpdate->isChecked());
    EXPECT_EQ(captions.last(), "Aktualisieren");
}

TEST_F(JobPages, UninstallPageStartsHidden) {
    TframeUninstallKorvana page;
    EXPECT_EQ(page.HelpContext(), 90);
    EXPECT_TRUE(page.pan_install->isHidden());
    EXPECT_EQ(page.MoxLabel2->text(),
              "Klicken Sie auf \"Deinstallieren\" um Korvana von Ihrem System zu entfernen");
    page.SendParams(StringList{"SETUPART=KORVANA", "MODUS=ANDERS"});
    EXPECT_EQ(page.SetupArt, "KORVANA");
    EXPECT_EQ(page.MoxAdvSet().OutParams, StringList{"ERROR=False"});
}

}  // namespace
