// The job pages answer the commands that start no run as the wizard expects.
#include <gtest/gtest.h>

#include <QAbstractButton>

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

// The state of the install options page in one line: checked (+) or not (-), disabled (!),
// hidden (h), for kind, program, database, desktop, group, all users, database group, SSL box,
// SSL tab, "..." of the Firebird file.
QString stateOf(const TframeInstallKorvana& p) {
    auto box = [](const QAbstractButton* b) {
        return QString(b->isChecked() ? "+" : "-") + (b->isEnabled() ? "" : "!") +
               (b->isHidden() ? "h" : "");
    };
    return QStringList{p.rb_InstArbeitsplatz->isChecked() ? "WS" : "WS+DB",
                       box(p.chk_InstallPrg),
                       box(p.chk_InstallDB),
                       box(p.chk_InstallDesktop),
                       box(p.chk_InstallPrgGruppe),
                       box(p.chk_InstallAllVisible),
                       p.grb_Datenbank->isHidden() ? "db:h" : "db",
                       box(p.cbUseSSL),
                       p.SSLTabVisible() ? "ssl" : "ssl:h",
                       p.bt_lookupFBFile->isHidden() ? "fb:h" : "fb"}
        .join(' ');
}

TEST_F(JobPages, InstallPageDefaultsAndOptionInterplay) {
    TframeInstallKorvana page;
    // The first view: workstation only, program files fixed, database off, links for all users.
    EXPECT_EQ(stateOf(page), "WS +! -! + + + db:h - ssl:h fb:h");
    EXPECT_TRUE(page.pan_install->isHidden());
    EXPECT_EQ(page.pcVerbindung->currentIndex(), 0);
    EXPECT_EQ(page.db_server->text(), "127.0.0.1");
    EXPECT_EQ(page.db_Shema->text(), "KORVANA");
    EXPECT_EQ(page.DB_user->text(), "root");
    EXPECT_EQ(page.DB_Passwort->text(), "");
    EXPECT_EQ(page.DB_Passwort->echoMode(), QLineEdit::Password);

    page.rb_InstArbeitsplatzAndDB->click();
    EXPECT_EQ(stateOf(page), "WS+DB + + + + + db - ssl:h fb:h");
    page.chk_InstallPrg->click();  // a database-only installation: no links
    EXPECT_EQ(stateOf(page), "WS+DB - + -! -! -! db - ssl:h fb:h");
    page.chk_InstallPrg->click();
    EXPECT_EQ(stateOf(page), "WS+DB + + - - - db - ssl:h fb:h");
    page.chk_InstallDesktop->click();
    EXPECT_EQ(stateOf(page), "WS+DB + + + - - db - ssl:h fb:h");
    page.chk_InstallDesktop->click();
    EXPECT_EQ(stateOf(page), "WS+DB + + - - -! db - ssl:h fb:h");
    page.chk_InstallDB->click();
    EXPECT_EQ(stateOf(page), "WS+DB + - - - -! db:h - ssl:h fb:h");
    page.rb_InstArbeitsplatz->click();
    EXPECT_EQ(stateOf(page), "WS +! -! - - -! db:h - ssl:h fb:h");
}

TEST_F(JobPages, InstallPageServerDefaults) {
    TframeInstallKorvana page;
    page.rb_InstArbeitsplatzAndDB->click();
    page.cbUseSSL->click();
    EXPECT_TRUE(page.SSLTabVisible());
    const int wide = page.db_Shema->width();
    page.DB_user->setText("ich");

    page.rb_firebirdserver->click();
    const QString dir = page.edInstallDir->text();
    EXPECT_EQ(page.db_Shema->text(), dir + "Datenbank/KORVANA.gdb");
    EXPECT_EQ(page.DB_user->text(), "sysdba");
    EXPECT_EQ(page.DB_Passwort->text(), "plumbgate");
    EXPECT_EQ(stateOf(page), "WS+DB + + + + + db -h ssl:h fb");
    EXPECT_LT(page.db_Shema->width(), wide);
    EXPECT_LE(page.db_Shema->geometry().right(), page.bt_lookupFBFile->x());

    // Another directory later does not move the database file.
    page.BrowseInstallDir = [](QWidget*) { return QString("/srv/daten"); };
    page.btInstallDirClick();
    EXPECT_EQ(page.edInstallDir->text(), "/srv/daten/Korvana/");
    EXPECT_EQ(page.db_Shema->text(), dir + "Datenbank/KORVANA.gdb");
    page.OpenDialogSSL = [](QWidget*) { return QString("/srv/fb/KORV.GDB"); };
    page.bt_lookupFBFileClick();
    EXPECT_EQ(page.db_Shema->text(), "/srv/fb/KORV.GDB");

    // Back to MySQL: its defaults again, SSL offered again but off.
    page.rb_mysqlserver->click();
    EXPECT_EQ(page.db_Shema->text(), "KORVANA");
    EXPECT_EQ(page.DB_user->text(), "root");
    EXPECT_EQ(page.DB_Passwort->text(), "");
    EXPECT_EQ(stateOf(page), "WS+DB + + + + + db - ssl:h fb:h");
    EXPECT_EQ(page.db_Shema->width(), wide);

    // The SSL files; a cancelled chooser changes nothing.
    page.OpenDialogSSL = [](QWidget*) { return QString("/etc/ssl/a.pem"); };
    page.btClientKeyClick();
    page.btClientCertClick();
    page.btClientCAClick();
    EXPECT_EQ(page.edClientKey->text(), "/etc/ssl/a.pem");
    EXPECT_EQ(page.edClientCert->text(), "/etc/ssl/a.pem");
    EXPECT_EQ(page.edClientCa->text(), "/etc/ssl/a.pem");
    page.OpenDialogSSL = [](QWidget*) { return QString(); };
    page.BrowseInstallDir = [](QWidget*) { return QString(); };
    page.btClientKeyClick();
    page.btInstallDirClick();
    EXPECT_EQ(page.edClientKey->text(), "/etc/ssl/a.pem");
    EXPECT_EQ(page.edInstallDir->text(), "/srv/daten/Korvana/");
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
