// The install options page: its checks before a run, a whole run of the program files in this
// process, and how the page looks and behaves while a run is busy.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QThread>

#include "db/DataModules.h"
#include "install/TframeInstallKorvana.h"
#include "platform/SpecialFolders.h"
#include "support/InstallFixture.h"
#include "ui/FMoxMessageDlg.h"
#include "util/IniFile.h"
#include "util/Registry.h"

namespace {

const QString kQuestion = QStringLiteral("Korvana jetzt installieren?");
const char* const kShellFoldersKey =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";

// A page with its own home, registry and system root (no Firebird server registered there),
// and the data module that the checks use.
class InstallPage : public ::testing::Test {
  protected:
    InstallPage() : home_(dir_) {
        platform::SpecialFolders::setSystemRoot(dir_.file("root"));
        page_.PackageDir = dir_.file("paket") + "/";
        page_.SetupExecutable = dir_.file("setup");
    }
    ~InstallPage() override { platform::SpecialFolders::setSystemRoot(QString()); }

    // Sends STARTINSTALL and answers the page's answer.
    QString start() {
        page_.SendParams(StringList{"SETUPART=KORVANA", "MODUS=STARTINSTALL"});
        return page_.MoxAdvSet().OutParams.lines().join(',');
    }
    // The first line of every message shown.
    static QStringList firstLines(const ScriptedMessageAnswers& a) {
        QStringList r;
        for (const ShownMessage& m : a.shown()) r << m.lines.value(0);
        return r;
    }

    TempDir dir_;
    ScopedHome home_;
    TgDBModul module_;
    TframeInstallKorvana page_;
};

TEST_F(InstallPage, NothingChosenOrTheQuestionRefusedEndsWithoutARun) {
    page_.rb_InstArbeitsplatzAndDB->setChecked(true);
    page_.chk_InstallPrg->setChecked(false);
    page_.chk_InstallDB->setChecked(false);
    ScriptedMessageAnswers answers({"NO"});
    EXPECT_EQ(start(), "ERROR=False");
    EXPECT_TRUE(answers.shown().isEmpty());

    page_.chk_InstallPrg->setChecked(true);
    EXPECT_EQ(start(), "ERROR=False");
    ASSERT_EQ(answers.shown().size(), 1);
    EXPECT_EQ(answers.shown()[0].lines, QStringList{kQuestion});
    EXPECT_EQ(answers.shown()[0].params.value("FOCUSBUTTON"), "YES");
    EXPECT_TRUE(page_.pan_install->isHidden());
}

TEST_F(InstallPage, FieldChecksMarkTheFieldAndNameTheFault) {
    struct Case {
        const char* what;
        bool mySql;
        const char* server;
        const char* name;
        const char* user;
        QLineEdit* TframeInstallKorvana::*field;  // the field marked; null: none
        const char* message;                      // first line of the error
    };
    const char* required = "Für dieses Feld ist eine Eingabe erforderlich";
    const char* noLetter = "Ungültige Eingabe für den Namen der Datenbank!";
    const Case cases[] = {
        {"no server", true, "", "KORVANA", "root", &TframeInstallKorvana::db_server, required},
        {"no database", true, "127.0.0.1", "", "root", &TframeInstallKorvana::db_Shema, required},
        {"digits only", true, "127.0.0.1", "2024", "root", &TframeInstallKorvana::db_Shema,
         noLetter},
        {"underscores only", true, "127.0.0.1", "__", "root", &TframeInstallKorvana::db_Shema,
         noLetter},
        {"accented letters only", true, "127.0.0.1", "\u00c4\u00d6\u00dc", "root",
         &TframeInstallKorvana::db_Shema, noLetter},
        // Letters whose upper case is made of the letters A to Z: sharp s, dotless i, long s,
        // the ligature ff.
        {"123\u00df", true, "127.0.0.1", "123\u00df", "root", &TframeInstallKorvana::db_Shema,
         noLetter},
        {"dotless i, long s, ff", true, "127.0.0.1", "\u0131\u017f\ufb00", "root",
         &TframeInstallKorvana::db_Shema, noLetter},
        {"no user", true, "127.0.0.1", "KORVANA", "", &TframeInstallKorvana::DB_user, required},
        {"no user, a name in lower case", true, "127.0.0.1", "feuerwehr_2", "",
         &TframeInstallKorvana::DB_user, required},
        {"no user for Firebird", false, "127.0.0.1", "2024", "", &TframeInstallKorvana::DB_user,
         required},
    };
    page_.rb_InstArbeitsplatzAndDB->setChecked(true);
    for (const Case& c : cases) {
        (c.mySql ? page_.rb_mysqlserver : page_.rb_firebirdserver)->setChecked(true);
        page_.db_server->setText(c.server);
        page_.db_Shema->setText(c.name);
        page_.DB_user->setText(c.user);
        ScriptedMessageAnswers answers;
        EXPECT_EQ(start(), "ERROR=False") << c.what;
        EXPECT_EQ(firstLines(answers), (QStringList{kQuestion, c.message})) << c.what;
        QLineEdit* field = page_.*(c.field);
        EXPECT_EQ(field->palette().color(QPalette::Base), QColor(Qt::red)) << c.what;
        EXPECT_TRUE(field->hasFocus() || !page_.isVisible()) << c.what;
        EXPECT_EQ(page_.focusWidget() ? page_.focusWidget() : field, field) << c.what;
    }
    // A corrected field loses its red at the next start.
    page_.DB_user->setText("sysdba");
    ScriptedMessageAnswers answers({"YES", "NO"});
    start();
    EXPECT_NE(page_.DB_user->palette().color(QPalette::Base), QColor(Qt::red));
}

TEST_F(InstallPage, AServerThatDoesNotAnswerIsReportedTwice) {
    page_.rb_InstArbeitsplatzAndDB->setChecked(true);
    page_.db_server->setText("127.0.0.2");  // nothing listens there
    ScriptedMessageAnswers answers;
    EXPECT_EQ(start(), "ERROR=False");
    ASSERT_EQ(answers.shown().size(), 3);
    EXPECT_EQ(answers.shown()[2].lines,
              QStringList{"Es konnte keine Verbindung zur Datenbank aufgebaut werden"});
}

TEST_F(InstallPage, WithoutAFirebirdServerTheInstallerIsOffered) {
    page_.rb_InstArbeitsplatzAndDB->setChecked(true);
    page_.rb_firebirdserver->setChecked(true);
    page_.db_Shema->setText("2024");  // the letter rule is MySQL's
    for (const char* answer : {"NO", "YES"}) {
        // The run then stops at the missing package, after the checks.
        ScriptedMessageAnswers answers({"YES", answer});
        EXPECT_EQ(start(), "ERROR=False");
        const QStringList lines = firstLines(answers);
        ASSERT_EQ(lines.size(), 3) << lines.join('|').toStdString();
        EXPECT_EQ(lines[1],
                  "Firebirdserver scheint nicht auf Ihrem System installiert worden sein!");
        EXPECT_EQ(answers.shown()[1].params.value("FOCUSBUTTON"), "NO");
        EXPECT_TRUE(lines[2].contains("Die Setupdatei")) << lines[2].toStdString();
        EXPECT_EQ(page_.InstallFBServer, QString(answer) == "YES");
    }
}

TEST_F(InstallPage, ARunningKorvanaStopsTheInstallation) {
    // The installed application, waiting in its window for the password.
    const QString program = dir_.file("bin/korvana.exe");
    ASSERT_TRUE(QDir().mkpath(dir_.file("bin")));
    ASSERT_TRUE(
        QFile::copy(qEnvironmentVariable("KORV_BINARY_DIR") + "/tools/korvana/korvana", program));
    QProcess korvana;
    korvana.start(program, {});
    ASSERT_TRUE(korvana.waitForStarted());
    QThread::msleep(300);
    ASSERT_EQ(korvana.state(), QProcess::Running);
    ScriptedMessageAnswers answers;
    EXPECT_EQ(start(), "ERROR=False");
    EXPECT_EQ(firstLines(answers),
              (QStringList{kQuestion, "Beenden Sie Korvana, um die Installation fortzuführen!"}));
    EXPECT_TRUE(page_.pan_install->isHidden());
    korvana.kill();
    korvana.waitForFinished();
}

TEST_F(InstallPage, AWorkstationInstallationPlacesFilesLinksAndRegistration) {
    TestPackage package(SmallPackageFiles());
    page_.PackageDir = package.dir();
    ASSERT_TRUE(writeFile(page_.SetupExecutable, "SETUP"));
    const QString installDir = dir_.file("Programme/Korvana") + "/";
    page_.SendParams(
        StringList{"SETUPART=KORVANA", "MODUS=SETINSTALLDIR", "INSTALLDIR=" + installDir});
    ScriptedMessageAnswers answers;
    EXPECT_EQ(start(), "ERROR=True") << firstLines(answers).join('|').toStdString();
    EXPECT_EQ(firstLines(answers), QStringList{kQuestion});

    const QString record = installDir + "setup.inf";
    EXPECT_EQ(ReadIniValue(record, "DB", "INSTALLDB", ""), "False");
    EXPECT_EQ(ReadIniValue(record, "INSTALL", "FILECOUNT", ""), "4");
    EXPECT_EQ(ReadIniValue(record, "INSTALL", "INSTALLART", ""), "KORVANA");
    EXPECT_EQ(ReadIniValue(record, "INSTALL", "FILE_4", ""), installDir + "uninstall.exe");
    EXPECT_EQ(readFile(installDir + "korvana.exe"), "PROGRAM");
    EXPECT_FALSE(QFile::exists(installDir + "Datenbank"));
    EXPECT_FALSE(QFile::exists(installDir + "etc/settings.dat"));
    EXPECT_EQ(ReadIniValue(record, "SHORTCUT", "DESKTOPLNK", ""), dir_.file("Desktop/Korvana.lnk"));
    EXPECT_TRUE(QFile::exists(dir_.file("Desktop/Korvana.lnk")));
    EXPECT_EQ(RegistryAccess("READ", HKEY_LOCAL_MACHINE, "Software\\Korvana", "InstallExe"),
              installDir);
    EXPECT_EQ(RegistryAccess("READ", HKEY_LOCAL_MACHINE, QString(UNINSTALL_KEY) + "KORVANA",
                             "UninstallString"),
              installDir + "uninstall.exe");
    // The status panel stays; the page is usable again.
    EXPECT_FALSE(page_.pan_install->isHidden());
    EXPECT_EQ(page_.pgbinstallStatus->maximum(), 7);
    EXPECT_TRUE(page_.gbOptionen->isEnabled());
}

// An installation directory that other accounts may change (writable by all, or below a folder
// writable by all without the sticky bit) is refused by the page's checks, with the field marked
// and the deciding folder named, and nothing is written. The run judges the folder again: one
// that was opened to all after the checks is refused as well.
TEST_F(InstallPage, AFolderOthersMayChangeIsRefusedBeforeAnythingIsWritten) {
    TestPackage package(SmallPackageFiles());
    page_.PackageDir = package.dir();
    ASSERT_TRUE(writeFile(page_.SetupExecutable, "SETUP"));
    const QFile::Permissions open = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                    QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                    QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
    const QString refused = "In das Installationsverzeichnis";
    const struct {
        const char* what;
        const char* openFolder;   // made writable by all
        const char* installDir;   // below dir_
        bool openedDuringChecks;  // made writable by all while the checks ask about Firebird
    } cases[] = {
        {"the folder itself", "offen", "offen", false},
        {"its parent", "eltern", "eltern/Korvana", false},
        {"opened after the checks", "spaeter", "spaeter/Korvana", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString openFolder = dir_.file(c.openFolder);
        const QString installDir = dir_.file(c.installDir) + "/";
        ASSERT_TRUE(QDir().mkpath(openFolder));
        if (!c.openedDuringChecks) {
            ASSERT_TRUE(QFile::setPermissions(openFolder, open));
        }
        page_.SendParams(
            StringList{"SETUPART=KORVANA", "MODUS=SETINSTALLDIR", "INSTALLDIR=" + installDir});
        // With the database on Firebird the checks ask whether to install its server.
        page_.rb_InstArbeitsplatzAndDB->setChecked(c.openedDuringChecks);
        page_.rb_firebirdserver->setChecked(c.openedDuringChecks);
        QStringList shown;
        const MessageAnswerer previous = SetMessageAnswerer([&](TMoxMessageDlg& dialog) {
            shown << dialog.Lines().join('\n');
            if (dialog.Lines().value(0).startsWith("Firebirdserver")) {
                EXPECT_TRUE(QFile::setPermissions(openFolder, open));
                return 2;  // "Nein"
            }
            return 1;  // "Ja" to the question, "Schließen" to the message
        });
        EXPECT_EQ(start(), "ERROR=False");
        SetMessageAnswerer(previous);
        // The question, the Firebird question where it comes, the refusal.
        ASSERT_EQ(shown.size(), c.openedDuringChecks ? 3 : 2) << shown.join("|").toStdString();
        EXPECT_TRUE(shown.last().startsWith(refused)) << shown.join("|").toStdString();
        EXPECT_TRUE(shown.last().contains("( " + openFolder + " )")) << shown.last().toStdString();
        EXPECT_EQ(page_.edInstallDir->palette().color(QPalette::Base) == QColor(Qt::red),
                  !c.openedDuringChecks);
        EXPECT_EQ(
            QDir(openFolder)
                .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System),
            QStringList{});
        EXPECT_FALSE(QFileInfo::exists(installDir + "setup.inf"));
        EXPECT_EQ(RegistryAccess("READ", HKEY_LOCAL_MACHINE, "Software\\Korvana", "InstallExe"),
                  QString());
    }
}

// Every write of the run decides it: the uninstaller that cannot be placed, a link that cannot be
// made, a registration that cannot be written each end the run without success, with a message.
// The file list of the record is complete before any link is made, so the uninstaller that a link
// may point to finds INSTALLART beside it.
TEST_F(InstallPage, AFailedWriteEndsTheRunWithoutSuccess) {
    struct Case {
        const char* what;
        const char* message;  // first line of the run's message
        bool recordComplete;  // FILECOUNT and INSTALLART written
    };
    const Case cases[] = {
        {"uninstaller", "'Die Datei", false},
        {"link", "Die Verknüpfung Korvana.lnk konnte nicht angelegt werden:", true},
        {"registration", "Das Installationsverzeichnis konnte nicht in die Registrierung", true},
    };
    TestPackage package(SmallPackageFiles());
    page_.PackageDir = package.dir();
    ASSERT_TRUE(writeFile(page_.SetupExecutable, "SETUP"));
    ASSERT_FALSE(QFile::exists("/Korvana.lnk"));
    for (const Case& c : cases) {
        TempDir target;
        const QString installDir = target.file("Korvana") + "/";
        const QString what = c.what;
        if (what == "uninstaller") {
            ASSERT_TRUE(QDir().mkpath(installDir + "uninstall.exe"));
        }
        // Links for all users lie in the folders the local-machine hive names.
        RegistryAccess("WRITE", HKEY_LOCAL_MACHINE, QString(kShellFoldersKey), "Common Desktop",
                       what == "link" ? QString() : dir_.file("Desktop"));
        const QString hive = platform::RegistryStore::hiveFile(HKEY_LOCAL_MACHINE);
        const QByteArray hiveBefore = readFile(hive);
        page_.SendParams(
            StringList{"SETUPART=KORVANA", "MODUS=SETINSTALLDIR", "INSTALLDIR=" + installDir});
        page_.chk_InstallAllVisible->setChecked(what != "registration");
        if (what == "registration") {  // a line the store does not understand: never rewritten
            ASSERT_TRUE(writeFile(hive, hiveBefore + "keine Zeile eines Eintrags\r\n"));
        }
        ScriptedMessageAnswers answers;
        EXPECT_EQ(start(), "ERROR=False") << c.what;
        const QStringList lines = firstLines(answers);
        ASSERT_EQ(lines.size(), 2) << c.what << lines.join('|').toStdString();
        EXPECT_TRUE(lines[1].startsWith(c.message)) << c.what << lines[1].toStdString();
        const QString record = installDir + "setup.inf";
        EXPECT_EQ(ReadIniValue(record, "INSTALL", "INSTALLART", "<none>"),
                  c.recordComplete ? "KORVANA" : "<none>")
            << c.what;
        EXPECT_EQ(RegistryAccess("READ", HKEY_LOCAL_MACHINE, "Software\\Korvana", "InstallExe"),
                  QString())
            << c.what;
        // An empty shell folder makes no link at the top of the file system.
        EXPECT_FALSE(QFile::exists("/Korvana.lnk")) << c.what;
        QFile::remove("/Korvana.lnk");  // made by a faulty run: not left behind
        ASSERT_TRUE(writeFile(hive, hiveBefore));
    }
}

TEST_F(InstallPage, WhileARunIsBusyTheOptionsAreLockedAndTheStatusCoversNothing) {
    TestPackage package(SmallPackageFiles());
    ASSERT_TRUE(WriteIniValue(package.dir() + "setup.inf", "DATA", "3", "0"));
    page_.PackageDir = package.dir();
    page_.SendParams(StringList{"MODUS=SETINSTALLDIR", "INSTALLDIR=" + dir_.file("K") + "/"});
    page_.show();
    QStringList during;
    const MessageAnswerer previous = SetMessageAnswerer([&](TMoxMessageDlg& dialog) {
        if (dialog.Lines().value(0) == kQuestion) return 1;  // "Ja"
        for (QWidget* w : std::initializer_list<QWidget*>{page_.gbInstallArt, page_.gbOptionen,
                                                          page_.btInstallDir, page_.DB_user})
            during << QString("%1=%2").arg(w->objectName()).arg(w->isEnabled());
        during << QString("panel=%1").arg(page_.pan_install->isVisible());
        return 1;
    });
    EXPECT_EQ(start(), "ERROR=False");
    SetMessageAnswerer(previous);
    EXPECT_EQ(during.join(' '), "gbInstallArt=0 gbOptionen=0 btInstallDir=0 DB_user=0 panel=1");
    // Afterwards the page is as it was: program files fixed, the rest usable.
    EXPECT_TRUE(page_.gbOptionen->isEnabled());
    EXPECT_FALSE(page_.chk_InstallPrg->isEnabled());
    EXPECT_TRUE(page_.chk_InstallDesktop->isEnabled());

    // The panel covers none of the page's controls, with the database group shown.
    page_.rb_InstArbeitsplatzAndDB->setChecked(true);
    const QRect panel = page_.pan_install->geometry();
    for (QWidget* w : page_.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (w == page_.pan_install || w->isHidden()) continue;
        EXPECT_FALSE(panel.intersects(w->geometry())) << w->objectName().toStdString();
        EXPECT_TRUE(page_.rect().contains(w->geometry())) << w->objectName().toStdString();
    }
}

}  // namespace
