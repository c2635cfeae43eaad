// The job pages answer the commands that start no run as the wizard expects.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDir>

#include "install/TframeInstallKorvana.h"
#include "support/FileContent.h"
#include "support/TempDir.h"
#include "ui/CMoxForm.h"
#include "ui/FMoxMessageDlg.h"
#include "uninstall/TframeUninstallKorvana.h"
#include "update/TframeUpdateKorvana.h"
#include "util/Files.h"
#include "util/IniFile.h"
#include "util/Registry.h"
#include "util/Scramble.h"

namespace {

// Fixture for every test below: SetUp points the registry store at a file inside a fresh temporary
// directory, so each RegistryAccess write lands there, and TearDown resets the setting before dir_
// itself is removed.
class JobPages : public ::testing::Test {
  protected:
    void SetUp() override { platform::RegistryStore::setDirectory(dir_.file("registry")); }
    void TearDown() override { platform::RegistryStore::setDirectory(QString()); }
    TempDir dir_;
};

// Checks that the commands which start no run answer ERROR=True, and that a declined STARTINSTALL
// answers ERROR=False after asking exactly once.
TEST_F(JobPages, InstallPageTakesTheDirectoryAndAnswersTrue) {
    TframeInstallKorvana page;
    EXPECT_EQ(page.HelpContext(), 50);
    EXPECT_EQ(page.edInstallDir->text(), GetSpecialFolder("CSIDL_PROGRAM_FILES") + "/Korvana/");
    EXPECT_TRUE(page.edInstallDir->isReadOnly());
    // The directory is everything after the first '=' of INSTALLDIR, so "/srv/a=b/" keeps its
    // inner '='; SETUPART is stored as given.
    page.SendParams(StringList{"SETUPART=KORVANA", "MODUS=SETINSTALLDIR", "INSTALLDIR=/srv/a=b/"});
    EXPECT_EQ(page.edInstallDir->text(), "/srv/a=b/");
    EXPECT_EQ(page.SetupArt, "KORVANA");
    EXPECT_EQ(page.MoxAdvSet().OutParams, StringList{"ERROR=True"});
    // An unknown MODUS still records SETUPART ("X") and answers ERROR=True, like SETINSTALLDIR.
    page.SendParams(StringList{"SETUPART=X", "MODUS=ANDERS"});
    EXPECT_EQ(page.SetupArt, "X");
    EXPECT_EQ(page.MoxAdvSet().OutParams, StringList{"ERROR=True"});
    // STARTINSTALL asks first; "Nein" ends it as failed, with nothing installed.
    ScriptedMessageAnswers answers({"NO"});
    // The scripted answer "NO" declines the question, so the answer is ERROR=False, one dialog
    // with one line was shown, and pan_install stays hidden because nothing ran.
    page.SendParams(StringList{"SETUPART=KORVANA", "MODUS=STARTINSTALL"});
    EXPECT_EQ(page.MoxAdvSet().OutParams, StringList{"ERROR=False"});
    ASSERT_EQ(answers.shown().size(), 1);
    EXPECT_EQ(answers.shown()[0].lines, QStringList{"Korvana jetzt installieren?"});
    EXPECT_TRUE(page.pan_install->isHidden());
}

// The state of the install options page in one line: checked (+) or not (-), disabled (!),
// hidden (h), for kind, program, database, desktop, group, all users, database group, SSL box,
// SSL tab, "..." of the Firebird file.
QString stateOf(const TframeInstallKorvana& p) {
    // Encodes one check box as its mark plus flags, for example checked and disabled gives "+!",
    // unchecked and hidden gives "-h".
    auto box = [](const QAbstractButton* b) {
        return QString(b->isChecked() ? "+" : "-") + (b->isEnabled() ? "" : "!") +
               (b->isHidden() ? "h" : "");
    };
    // The first token is "WS" only while the workstation radio is checked; the ten tokens are
    // joined by single spaces in the order the comment above lists them.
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

// Walks one click sequence and checks the state string after each step, so each expected string
// depends on the clicks before it.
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

    // Workstation plus database enables the program and database boxes, checks the database box
    // and shows the database group.
    page.rb_InstArbeitsplatzAndDB->click();
    EXPECT_EQ(stateOf(page), "WS+DB + + + + + db - ssl:h fb:h");
    page.chk_InstallPrg->click();  // a database-only installation: no links
    // Unchecking the program box unchecks and disables desktop, group and all users.
    EXPECT_EQ(stateOf(page), "WS+DB - + -! -! -! db - ssl:h fb:h");
    page.chk_InstallPrg->click();
    // Checking the program box again enables those three boxes but leaves them unchecked, all
    // users still enabled.
    EXPECT_EQ(stateOf(page), "WS+DB + + - - - db - ssl:h fb:h");
    page.chk_InstallDesktop->click();
    EXPECT_EQ(stateOf(page), "WS+DB + + + - - db - ssl:h fb:h");
    page.chk_InstallDesktop->click();
    // With desktop unchecked again and group unchecked, all users becomes disabled; at the
    // previous step, with desktop checked, it was enabled.
    EXPECT_EQ(stateOf(page), "WS+DB + + - - -! db - ssl:h fb:h");
    page.chk_InstallDB->click();
    // Unchecking the database box hides the database group box; the link boxes keep their state.
    EXPECT_EQ(stateOf(page), "WS+DB + - - - -! db:h - ssl:h fb:h");
    page.rb_InstArbeitsplatz->click();
    // Back to workstation only: program is forced checked and disabled, database unchecked and
    // disabled, the other boxes are left as they were.
    EXPECT_EQ(stateOf(page), "WS +! -! - - -! db:h - ssl:h fb:h");
}

// Switching between the two servers replaces the schema, user and password fields with each
// server's defaults and moves the SSL and file-chooser controls.
TEST_F(JobPages, InstallPageServerDefaults) {
    TframeInstallKorvana page;
    page.rb_InstArbeitsplatzAndDB->click();
    // Checking SSL under MySQL shows the SSL tab; Firebird later hides both.
    page.cbUseSSL->click();
    EXPECT_TRUE(page.SSLTabVisible());
    // The MySQL width of the schema field, compared after Firebird narrows it to make room for the
    // "..." button and after MySQL restores it.
    const int wide = page.db_Shema->width();
    page.DB_user->setText("ich");

    // Firebird overwrites the user's "ich" with sysdba, sets the fixed default password and turns
    // the schema into a file under the install directory; the SSL box ends unchecked and hidden.
    page.rb_firebirdserver->click();
    const QString dir = page.edInstallDir->text();
    EXPECT_EQ(page.db_Shema->text(), dir + "Datenbank/KORVANA.gdb");
    EXPECT_EQ(page.DB_user->text(), "sysdba");
    EXPECT_EQ(page.DB_Passwort->text(), "plumbgate");
    EXPECT_EQ(stateOf(page), "WS+DB + + + + + db -h ssl:h fb");
    // The schema field must end at or left of the "..." button so the two do not overlap.
    EXPECT_LT(page.db_Shema->width(), wide);
    EXPECT_LE(page.db_Shema->geometry().right(), page.bt_lookupFBFile->x());

    // Another directory later does not move the database file.
    page.BrowseInstallDir = [](QWidget*) { return QString("/srv/daten"); };
    // The browse hook result gets the product folder and a trailing separator appended, for
    // example "/srv/daten" becomes "/srv/daten/Korvana/"; the Firebird file already set stays.
    page.btInstallDirClick();
    EXPECT_EQ(page.edInstallDir->text(), "/srv/daten/Korvana/");
    EXPECT_EQ(page.db_Shema->text(), dir + "Datenbank/KORVANA.gdb");
    page.OpenDialogSSL = [](QWidget*) { return QString("/srv/fb/KORV.GDB"); };
    // The Firebird "..." button uses the same OpenDialogSSL hook as the SSL choosers and writes
    // its result into the schema field.
    page.bt_lookupFBFileClick();
    EXPECT_EQ(page.db_Shema->text(), "/srv/fb/KORV.GDB");

    // Back to MySQL: its defaults again, SSL offered again but off.
    page.rb_mysqlserver->click();
    // MySQL restores its schema, user and password defaults; the SSL box is shown again,
    // unchecked, and the field width returns to the recorded one.
    EXPECT_EQ(page.db_Shema->text(), "KORVANA");
    EXPECT_EQ(page.DB_user->text(), "root");
    EXPECT_EQ(page.DB_Passwort->text(), "");
    EXPECT_EQ(stateOf(page), "WS+DB + + + + + db - ssl:h fb:h");
    EXPECT_EQ(page.db_Shema->width(), wide);

    // The SSL files; a cancelled chooser changes nothing.
    page.OpenDialogSSL = [](QWidget*) { return QString("/etc/ssl/a.pem"); };
    // One hook result feeds all three SSL choosers, each writing only its own field.
    page.btClientKeyClick();
    page.btClientCertClick();
    page.btClientCAClick();
    EXPECT_EQ(page.edClientKey->text(), "/etc/ssl/a.pem");
    EXPECT_EQ(page.edClientCert->text(), "/etc/ssl/a.pem");
    EXPECT_EQ(page.edClientCa->text(), "/etc/ssl/a.pem");
    // An empty result from either hook counts as cancelled: key and install directory keep their
    // earlier values.
    page.OpenDialogSSL = [](QWidget*) { return QString(); };
    page.BrowseInstallDir = [](QWidget*) { return QString(); };
    page.btClientKeyClick();
    page.btInstallDirClick();
    EXPECT_EQ(page.edClientKey->text(), "/etc/ssl/a.pem");
    EXPECT_EQ(page.edInstallDir->text(), "/srv/daten/Korvana/");
}

// Checks how the update page reports the chosen action and which caption it asks the wizard to
// show on the next button.
TEST_F(JobPages, UpdatePageReportsAndSetsTheChoice) {
    // Registers the install directory the page reads at construction and shows in lbInstallDir.
    RegistryAccess("WRITE", HKEY_LOCAL_MACHINE, "Software\\Korvana", "InstallExe", "/opt/Korvana/");
    TMoxForm wizard;
    QStringList captions;
    // Collects each caption the page sends through the wizard with AKTION=CAPTION_BTNEXT, so the
    // last entry is the caption in force.
    wizard.OnGetFormParam = [&](QObject*, const StringList* in) {
        if (in->value("AKTION") == "CAPTION_BTNEXT") captions.append(in->value("CAPTION"));
    };
    TframeUpdateKorvana page(&wizard);
    EXPECT_EQ(page.HelpContext(), 100);
    EXPECT_EQ(page.lbInstallDir->text(), "/opt/Korvana/");

    // With no radio button checked, DOGETAKTION answers nothing at all.
    page.SendParams(StringList{"SETUPART=KORVANA", "MODUS=DOGETAKTION"});
    EXPECT_TRUE(page.MoxAdvSet().OutParams.isEmpty());  // nothing chosen yet
    struct Case {
        QRadioButton* choice;
        QString aktion, caption;
    };
    // Each choice answers its own AKTION; only the update choice asks for "Aktualisieren", the
    // others for "Weiter".
    for (const Case& c :
         {Case{page.rbInstall, "INSTALL", "Weiter"}, Case{page.rbDeinstall, "DEINSTALL", "Weiter"},
          Case{page.rbUpdate, "UPDATE", "Aktualisieren"}}) {
        c.choice->click();
        page.SendParams(StringList{"SETUPART=KORVANA", "MODUS=DOGETAKTION"});
        EXPECT_EQ(page.MoxAdvSet().OutParams, StringList{"AKTION=" + c.aktion});
        EXPECT_EQ(captions.last(), c.caption);
    }
    page.rbInstall->click();
    // DOSETAKTION_UPDATE checks the update choice from outside and sends its caption, as a click
    // would.
    page.SendParams(StringList{"MODUS=DOSETAKTION_UPDATE"});
    EXPECT_TRUE(page.rbUpdate->isChecked());
    EXPECT_EQ(captions.last(), "Aktualisieren");
}

TEST_F(JobPages, UpdatePageKeepsTheChoiceWhenTheWindowIsRestored) {
    // Showing the page selects "Aktualisieren"; the window coming back from the task bar is no
    // new showing of the page and must not undo the user's choice.
    TMoxForm wizard;
    TframeUpdateKorvana page(&wizard);
    // Showing the wizard shows the page, which selects the update choice.
    wizard.show();
    EXPECT_TRUE(page.rbUpdate->isChecked());
    page.rbDeinstall->click();
    // Minimizing and restoring the window leaves the user's uninstall choice checked.
    wizard.setWindowState(Qt::WindowMinimized);
    wizard.setWindowState(Qt::WindowNoState);
    EXPECT_TRUE(page.rbDeinstall->isChecked());
    // Hiding and showing the page itself counts as a new showing and selects the update choice
    // again.
    page.hide();
    page.show();
    EXPECT_TRUE(page.rbUpdate->isChecked());
}

// One install described by its record and settings lines, with the database-update, Firebird and
// SSL states the page must show for it.
struct UpdateFillCase {
    const char* name;
    QStringList record;    // SECTION/KEY=VALUE lines of the install record
    QStringList settings;  // KEY=VALUE lines of section DBLOGIN of etc/settings.dat
    bool databaseUpdate;
    bool firebird;
    bool ssl;
};

// Parameterized over UpdateFillCase while keeping the registry redirection of JobPages.
class UpdatePageFill : public JobPages, public ::testing::WithParamInterface<UpdateFillCase> {};

// Writes the install record and settings from the case, registers the directory, builds the page
// and compares its controls; c.name labels each failure.
TEST_P(UpdatePageFill, ReadsTheInstallation) {
    const UpdateFillCase& c = GetParam();
    const QString inst = dir_.file("inst") + "/";
    ASSERT_TRUE(QDir().mkpath(inst + "etc"));
    for (const QString& line : c.record) {
        // Splits at the first '/', for example "ONLINEUPDATE/INSTALLDB=True" gives section
        // "ONLINEUPDATE" and "INSTALLDB=True".
        const QString section = line.section('/', 0, 0), rest = line.section('/', 1);
        ASSERT_TRUE(WriteIniValue(inst + "setup.inf", section, StringList::nameOf(rest),
                                  StringList::valueOf(rest)));
    }
    for (const QString& line : c.settings)
        ASSERT_TRUE(WriteIniValue(inst + "etc/settings.dat", "DBLOGIN", StringList::nameOf(line),
                                  StringList::valueOf(line)));
    // The write returns the value written, so equality with inst confirms the registration.
    ASSERT_EQ(RegistryAccess("WRITE", HKEY_LOCAL_MACHINE, "Software\\Korvana", "InstallExe", inst),
              inst);
    // Snapshot to prove below that building the page writes nothing into the record.
    const QByteArray recordBefore = readFile(inst + "setup.inf");

    TframeUpdateKorvana page;
    EXPECT_EQ(page.lbInstallDir->text(), inst);
    EXPECT_EQ(page.chk_instaldb->isChecked(), c.databaseUpdate) << c.name;
    EXPECT_EQ(page.chk_instaldb->isHidden(), !c.databaseUpdate) << c.name;
    EXPECT_EQ(page.cb_upd_Only_DB->isHidden(), !c.databaseUpdate) << c.name;
    EXPECT_EQ(page.gb_DBOptions->isHidden(), !c.databaseUpdate) << c.name;
    EXPECT_EQ(page.rb_firebirdserver->isChecked(), c.firebird) << c.name;
    EXPECT_EQ(page.rb_mysqlserver->isChecked(), !c.firebird) << c.name;
    EXPECT_EQ(page.bt_lookupFBFile->isHidden(), !c.firebird) << c.name;
    EXPECT_EQ(page.cbUseSSL->isChecked(), c.ssl) << c.name;
    EXPECT_EQ(page.SSLTabVisible(), c.ssl) << c.name;
    EXPECT_EQ(page.HelpContext(), 100);
    // Building the page leaves the record as it was: a request for a database update stays
    // until an update has carried it out.
    EXPECT_EQ(readFile(inst + "setup.inf"), recordBefore);
    // Only when the only-database box is enabled: unchecking the database update must clear and
    // disable that box and hide the database options.
    if (c.databaseUpdate && page.cb_upd_Only_DB->isEnabled()) {
        page.cb_upd_Only_DB->setChecked(true);
        page.chk_instaldb->click();
        EXPECT_FALSE(page.cb_upd_Only_DB->isChecked());
        EXPECT_FALSE(page.cb_upd_Only_DB->isEnabled());
        EXPECT_TRUE(page.gb_DBOptions->isHidden());
    }
}

// As the cases show, INSTALLDB counts as set when True or 1 in section DB or ONLINEUPDATE; a
// protocol other than exactly "mysql" selects Firebird, so "MySQL" does, while no protocol keeps
// MySQL; USESSL counts for "1", "true" and "True" but not "yes", "0" or "False".
INSTANTIATE_TEST_SUITE_P(
    Cases, UpdatePageFill,
    ::testing::Values(
        UpdateFillCase{"database installed", {"DB/INSTALLDB=True"}, {}, true, false, false},
        UpdateFillCase{"request from outside",
                       {"DB/INSTALLDB=False", "ONLINEUPDATE/INSTALLDB=True"},
                       {},
                       true,
                       false,
                       false},
        UpdateFillCase{
            "neither", {"DB/INSTALLDB=False"}, {"DB_PROTOKOLL=mysql"}, false, false, false},
        UpdateFillCase{"no files", {}, {}, false, false, false},
        UpdateFillCase{"protocol in other case", {}, {"DB_PROTOKOLL=MySQL"}, false, true, false},
        UpdateFillCase{"firebird",
                       {"DB/INSTALLDB=1"},
                       {"DB_PROTOKOLL=firebird-1.5", "USESSL=True"},
                       true,
                       true,
                       true},  // USESSL is read after the protocol, as stored
        UpdateFillCase{"ssl yes", {}, {"USESSL=yes"}, false, false, false},
        UpdateFillCase{"ssl 1", {}, {"USESSL=1"}, false, false, true},
        UpdateFillCase{"ssl 0", {}, {"USESSL=0"}, false, false, false},
        UpdateFillCase{"ssl true", {}, {"USESSL=true"}, false, false, true},
        UpdateFillCase{"ssl False", {}, {"USESSL=False"}, false, false, false}));

// Checks that the settings fill the fields and that a database-update request survives until
// DatabaseUpdateDone.
TEST_F(JobPages, UpdatePageFieldsAndASecondStart) {
    const QString inst = dir_.file("inst") + "/";
    ASSERT_TRUE(QDir().mkpath(inst + "etc"));
    const QString settings = inst + "etc/settings.dat";
    // The password is stored through ScrambleValue; the page must show it unscrambled, non-ASCII
    // characters included.
    for (const auto& [key, value] : {std::pair<QString, QString>{"DBSERVER", "db.feuerwehr.local"},
                                     {"DBNAME", "KORVANA"},
                                     {"USERNAME", "kommandant"},
                                     {"PASSWORT", ScrambleValue("Schlauch-Größe7")},
                                     {"SSL_ClientKey", "/etc/k.pem"},
                                     {"SSL_ClientCert", "/etc/c.pem"},
                                     {"SSL_ClientCA", "/etc/ca.pem"}})
        ASSERT_TRUE(WriteIniValue(settings, "DBLOGIN", key, value));
    ASSERT_TRUE(WriteIniValue(inst + "setup.inf", "INSTALL", "INSTALLART", "KORVANA"));
    // The request from outside that the first two pages must offer.
    ASSERT_TRUE(WriteIniValue(inst + "setup.inf", "ONLINEUPDATE", "INSTALLDB", "True"));
    RegistryAccess("WRITE", HKEY_LOCAL_MACHINE, "Software\\Korvana", "InstallExe", inst);
    {
        TframeUpdateKorvana page;
        EXPECT_EQ(page.edDBServer->text(), "db.feuerwehr.local");
        EXPECT_EQ(page.edDBFile->text(), "KORVANA");
        EXPECT_EQ(page.edDBUser->text(), "kommandant");
        EXPECT_EQ(page.edDBPasswort->text(), "Schlauch-Größe7");
        EXPECT_EQ(page.edClientKey->text(), "/etc/k.pem");
        EXPECT_EQ(page.edClientCert->text(), "/etc/c.pem");
        EXPECT_EQ(page.edClientCa->text(), "/etc/ca.pem");
        EXPECT_TRUE(page.chk_instaldb->isChecked());
        page.OpenDialogSSL = [](QWidget*) { return QString("/srv/fb/K.GDB"); };
        // On the update page the Firebird "..." button fills edDBFile.
        page.bt_lookupFBFileClick();
        EXPECT_EQ(page.edDBFile->text(), "/srv/fb/K.GDB");
    }
    // Destroying the page leaves the other keys of the record as they were.
    EXPECT_EQ(ReadIniValue(inst + "setup.inf", "INSTALL", "INSTALLART", ""), "KORVANA");
    // The setup was stopped before an update: the next start offers the database update again.
    {
        // The first page never carried out a database update, so the request is still offered.
        TframeUpdateKorvana second;
        EXPECT_TRUE(second.chk_instaldb->isChecked());
        EXPECT_FALSE(second.gb_DBOptions->isHidden());
        // An update carried out its database step: the request is fulfilled.
        second.DatabaseUpdateDone();
    }
    // DatabaseUpdateDone removed the request key, hence the default "-", while INSTALLART stays.
    EXPECT_EQ(ReadIniValue(inst + "setup.inf", "ONLINEUPDATE", "INSTALLDB", "-"), "-");
    EXPECT_EQ(ReadIniValue(inst + "setup.inf", "INSTALL", "INSTALLART", ""), "KORVANA");
    // With the request gone and no DB section, nothing asks for a database update any more.
    TframeUpdateKorvana third;
    EXPECT_FALSE(third.chk_instaldb->isChecked());
    EXPECT_TRUE(third.gb_DBOptions->isHidden());
}

// The registered directory lacks a trailing '/': the page appends it and still finds
// etc/settings.dat and setup.inf under it.
TEST_F(JobPages, UpdatePageAddsAMissingSeparatorToTheDirectory) {
    const QString inst = dir_.file("inst");
    ASSERT_TRUE(QDir().mkpath(inst + "/etc"));
    ASSERT_TRUE(WriteIniValue(inst + "/etc/settings.dat", "DBLOGIN", "DBSERVER", "db.local"));
    ASSERT_TRUE(WriteIniValue(inst + "/setup.inf", "DB", "INSTALLDB", "True"));
    RegistryAccess("WRITE", HKEY_LOCAL_MACHINE, "Software\\Korvana", "InstallExe", inst);
    TframeUpdateKorvana page;
    EXPECT_EQ(page.lbInstallDir->text(), inst + "/");
    EXPECT_EQ(page.edDBServer->text(), "db.local");
    EXPECT_TRUE(page.chk_instaldb->isChecked());
}

TEST_F(JobPages, UpdatePageWithoutInstallationTouchesNoFile) {
    // The page is built at every start; without a registered installation the install record
    // next to the current directory (the package's own) must stay as it is.
    ASSERT_TRUE(WriteIniValue(dir_.file("setup.inf"), "ONLINEUPDATE", "INSTALLDB", "True"));
    // Makes the temporary directory current, so its setup.inf is the record next to the current
    // directory.
    const QString before = QDir::currentPath();
    QDir::setCurrent(dir_.path());
    {
        TframeUpdateKorvana page;
        EXPECT_TRUE(page.lbInstallDir->text().isEmpty());
        EXPECT_TRUE(page.chk_instaldb->isHidden());
    }
    // Restores the previous directory before checking the record.
    QDir::setCurrent(before);
    // The request key is still "True": building the page without a registered installation wrote
    // nothing.
    EXPECT_EQ(ReadIniValue(dir_.file("setup.inf"), "ONLINEUPDATE", "INSTALLDB", ""), "True");
}

// The uninstall page answers an unknown MODUS with ERROR=False, where the install page answers
// ERROR=True.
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
