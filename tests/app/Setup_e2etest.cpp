// The setup program itself, started under a private X server: as `setup` next to a package, as
// `uninstall.exe` next to an install record, and next to foreign or missing files; and, as an
// ordinary user next to the demo package, a new installation into a registered folder that is
// gone. The program's log categories for messages and page states tell what it showed; xdotool
// plays the user.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <csignal>

#include "support/TempDir.h"
#include "support/UserSetup.h"
#include "support/XServer.h"
#include "util/IniFile.h"
#include "util/Registry.h"

namespace {

// Points of the wizard window (client coordinates) that the user clicks.
constexpr int kNextX = 120 + 328 + 37, kBackX = 120 + 248 + 36, kAbortX = 120 + 168 + 36;
constexpr int kButtonY = 360 + 8 + 12;
constexpr int kLicenceBoxX = 120 + 8 + 7, kLicenceBoxY = 336 + 8;
// "Deinstallieren" on the update page (group at 8, 52; choice at 12, 52 in it).
constexpr int kDeinstallX = 120 + 8 + 12 + 6, kDeinstallY = 52 + 52 + 8;

// One run of the setup program, copied under the given name into a fresh directory.
class SetupRun {
  public:
    SetupRun(const XServer& x, const TempDir& dir, const QString& name) {
        const QString built = qEnvironmentVariable("KORV_BINARY_DIR") + "/app/";
        program_ = dir.file(name);
        copied_ = QFile::copy(built + "setup", program_) &&
                  QFile::copy(built + "korvsetup.chm", dir.file("korvsetup.chm"));
        QFile::setPermissions(program_, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QProcessEnvironment env = x.environment();
        env.insert("XDG_CONFIG_HOME", dir.file("config"));
        env.insert("QT_LOGGING_RULES", "korvana.*.info=true");
        env.insert("LC_ALL", "C.UTF-8");
        process_.setProcessEnvironment(env);
        process_.setWorkingDirectory(dir.path());
        // The log goes to a file: programs that the setup starts write there too, and must not
        // lose their output (or their life) when the setup has ended.
        logFile_ = dir.file("setup.log");
        process_.setStandardOutputFile(QProcess::nullDevice());
        process_.setStandardErrorFile(logFile_);
    }
    ~SetupRun() {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished();
        }
    }

    // Starts the program; false when it could not be copied or started.
    bool start() {
        if (!copied_) return false;
        process_.start(program_, QStringList());
        return process_.waitForStarted(10000);
    }
    // Waits until the log holds text at least `times` times (up to ms).
    bool waitForLog(const QString& text, int times = 1, int ms = 15000) {
        QElapsedTimer t;
        t.start();
        while (log().count(text) < times && t.elapsed() < ms) QThread::msleep(50);
        return log().count(text) >= times;
    }
    // Waits until the program has ended; its exit code, or -1 when it is still running.
    int waitForEnd(int ms = 15000) {
        if (!process_.waitForFinished(ms)) return -1;
        log();
        return process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -2;
    }
    // Everything the program logged so far.
    const QString& log() {
        QFile file(logFile_);
        if (file.open(QIODevice::ReadOnly)) log_ = QString::fromUtf8(file.readAll());
        return log_;
    }
    // True while the program runs.
    bool running() const { return process_.state() == QProcess::Running; }

  private:
    QString program_;
    bool copied_ = false;
    QProcess process_;
    QString logFile_;
    QString log_;
};

class SetupProgram : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { x_ = new XServer; }
    static void TearDownTestSuite() {
        delete x_;
        x_ = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(x_->running()) << "Xvfb and xdotool are needed"; }

    // Answers the message dialog with keys, after it showed text.
    void answerMessage(SetupRun& run, const QString& text, const QStringList& keys) {
        ASSERT_TRUE(run.waitForLog(text)) << run.log().toStdString();
        const QString dialog = x_->waitForWindow("Systemmeldung");
        ASSERT_FALSE(dialog.isEmpty());
        ASSERT_TRUE(x_->keys(dialog, keys));
    }

    static XServer* x_;
    TempDir dir_;
};

XServer* SetupProgram::x_ = nullptr;

TEST_F(SetupProgram, NextToAPackageWalksFromTheLicenceToTheOtherPages) {
    ASSERT_TRUE(WriteIniValue(dir_.file("setup.inf"), "SYSTEM", "INSTALLART", "KORVANA"));
    SetupRun run(*x_, dir_, "setup");
    ASSERT_TRUE(run.start());
    const QString wizard = x_->waitForWindow("Installtion Korvana 2.3.4");
    ASSERT_FALSE(wizard.isEmpty()) << run.log().toStdString();
    EXPECT_TRUE(run.waitForLog("PageState=LIZENZ"));

    // Next without the tick: the refusal, and the licence page stays.
    ASSERT_TRUE(x_->click(wizard, kNextX, kButtonY));
    answerMessage(run, "Lizenzbedinngungen wurden nicht akzeptiert.", {"Return"});

    // With the tick and no installation: the install options page; Back returns.
    ASSERT_TRUE(x_->click(wizard, kLicenceBoxX, kLicenceBoxY));
    ASSERT_TRUE(x_->click(wizard, kNextX, kButtonY));
    EXPECT_TRUE(run.waitForLog("PageState=INSTALLKORVANA")) << run.log().toStdString();
    ASSERT_TRUE(x_->click(wizard, kBackX, kButtonY));
    EXPECT_TRUE(run.waitForLog("PageState=LIZENZ", 2)) << run.log().toStdString();

    // With an installation registered in the user's hive: the update page.
    const QString inst = dir_.file("inst") + "/";
    ASSERT_TRUE(QDir().mkpath(inst));
    ASSERT_TRUE(WriteIniValue(inst + "setup.inf", "INSTALL", "INSTALLART", "KORVANA"));
    platform::RegistryStore::setDirectory(dir_.file("config/korvana-registry"));
    RegistryAccess("WRITE", HKEY_LOCAL_MACHINE, "Software\\Korvana", "InstallExe", inst);
    platform::RegistryStore::setDirectory(QString());
    ASSERT_TRUE(x_->click(wizard, kNextX, kButtonY));
    EXPECT_TRUE(run.waitForLog("PageState=UPDATEKORVANA")) << run.log().toStdString();

    // Abort, answered "Ja" (the focus starts on "Nein").
    ASSERT_TRUE(x_->click(wizard, kAbortX, kButtonY));
    answerMessage(run, "Installation wirklich abbrechen?", {"Tab", "Return"});
    EXPECT_EQ(run.waitForEnd(), 0);
}

TEST_F(SetupProgram, RemovalOnTheUpdatePageStartsTheInstallationsUninstaller) {
    // An installation with its install record and its copy of the program as uninstall.exe; the
    // record holds another program's request for a database update.
    const QString inst = dir_.file("inst") + "/";
    ASSERT_TRUE(QDir().mkpath(inst));
    const QString built = qEnvironmentVariable("KORV_BINARY_DIR") + "/app/";
    ASSERT_TRUE(QFile::copy(built + "setup", inst + "uninstall.exe"));
    QFile::setPermissions(inst + "uninstall.exe",
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    ASSERT_TRUE(WriteIniValue(inst + "setup.inf", "INSTALL", "INSTALLART", "KORVANA"));
    ASSERT_TRUE(WriteIniValue(inst + "setup.inf", "ONLINEUPDATE", "INSTALLDB", "True"));
    platform::RegistryStore::setDirectory(dir_.file("config/korvana-registry"));
    RegistryAccess("WRITE", HKEY_LOCAL_MACHINE, "Software\\Korvana", "InstallExe", inst);
    platform::RegistryStore::setDirectory(QString());

    ASSERT_TRUE(WriteIniValue(dir_.file("setup.inf"), "SYSTEM", "INSTALLART", "KORVANA"));
    SetupRun run(*x_, dir_, "setup");
    ASSERT_TRUE(run.start());
    const QString wizard = x_->waitForWindow("Installtion Korvana 2.3.4");
    ASSERT_FALSE(wizard.isEmpty()) << run.log().toStdString();
    ASSERT_TRUE(x_->click(wizard, kLicenceBoxX, kLicenceBoxY));
    ASSERT_TRUE(x_->click(wizard, kNextX, kButtonY));
    ASSERT_TRUE(run.waitForLog("PageState=UPDATEKORVANA")) << run.log().toStdString();
    ASSERT_TRUE(x_->click(wizard, kDeinstallX, kDeinstallY));
    ASSERT_TRUE(x_->click(wizard, kNextX, kButtonY));
    EXPECT_EQ(run.waitForEnd(), 0) << run.log().toStdString();
    // The setup ended without an update: the request stays for the next start.
    EXPECT_EQ(ReadIniValue(inst + "setup.inf", "ONLINEUPDATE", "INSTALLDB", ""), "True");

    // The uninstaller runs on its own, with its own page; abort it.
    const QString uninstaller = x_->waitForWindow("Deinstalltion Korvana 2.3.4");
    ASSERT_FALSE(uninstaller.isEmpty());
    const qint64 pid = x_->xdotool({"getwindowpid", uninstaller}).out.toLongLong();
    // The uninstaller is not ours to watch: its question shows that the click arrived.
    const QString question = x_->clickFor(uninstaller, kAbortX, kButtonY, "Systemmeldung");
    ASSERT_FALSE(question.isEmpty());
    ASSERT_TRUE(x_->keys(question, {"Tab", "Return"}));
    QElapsedTimer t;
    t.start();
    while (QFile::exists(QString("/proc/%1").arg(pid)) && t.elapsed() < 10000) QThread::msleep(50);
    EXPECT_FALSE(QFile::exists(QString("/proc/%1").arg(pid)));
    if (pid > 0 && QFile::exists(QString("/proc/%1").arg(pid))) ::kill(pid, SIGKILL);
}

TEST_F(SetupProgram, AsUninstallerNextToAnInstallRecord) {
    ASSERT_TRUE(WriteIniValue(dir_.file("setup.inf"), "INSTALL", "INSTALLART", "KORVANA"));
    SetupRun run(*x_, dir_, "uninstall.exe");
    ASSERT_TRUE(run.start());
    const QString wizard = x_->waitForWindow("Deinstalltion Korvana 2.3.4");
    ASSERT_FALSE(wizard.isEmpty()) << run.log().toStdString();
    EXPECT_TRUE(run.waitForLog("PageState=UNINSTALLKORVANA"));
    // Escape does not close the wizard; Abort answered "Nein" neither.
    ASSERT_TRUE(x_->keys(wizard, {"Escape"}));
    ASSERT_TRUE(x_->click(wizard, kAbortX, kButtonY));
    answerMessage(run, "Deinstallation wirklich abbrechen?", {"Return"});
    QThread::msleep(300);
    EXPECT_TRUE(run.running());
    ASSERT_TRUE(x_->click(wizard, kAbortX, kButtonY));
    ASSERT_TRUE(run.waitForLog("Deinstallation wirklich abbrechen?", 2));
    const QString dialog = x_->waitForWindow("Systemmeldung");
    ASSERT_TRUE(x_->keys(dialog, {"Tab", "Return"}));
    EXPECT_EQ(run.waitForEnd(), 0);
}

struct ForeignCase {
    const char* program;
    const char* section;  // where INSTALLART=KORVANA is written; "" = no setup.inf
    const char* message;  // "" = the program ends silently
};

class ForeignFiles : public SetupProgram, public ::testing::WithParamInterface<ForeignCase> {};

TEST_P(ForeignFiles, EndTheProgramBeforeTheWizardShows) {
    const ForeignCase& c = GetParam();
    if (*c.section) {
        ASSERT_TRUE(WriteIniValue(dir_.file("setup.inf"), c.section, "INSTALLART", "KORVANA"));
    }
    SetupRun run(*x_, dir_, c.program);
    ASSERT_TRUE(run.start());
    if (*c.message) {
        answerMessage(run, QString::fromUtf8(c.message), {"Return"});
        EXPECT_TRUE(run.log().contains("MELDART=ERROR"));
    }
    EXPECT_EQ(run.waitForEnd(), 0) << run.log().toStdString();
    EXPECT_FALSE(run.log().contains("PageState")) << run.log().toStdString();
    if (!*c.message) {
        EXPECT_FALSE(run.log().contains("MELDUNG")) << run.log().toStdString();
    }
}

// The user deleted the installation's folder by hand; InstallExe still names it.
class StaleRegistration : public UserSetupTest<> {};

TEST_F(StaleRegistration, LeadsToANewInstallationInThatFolder) {
    using namespace wizard_points;
    UserSetupRun run(*x_, dir_.path(), *user_);
    const QString gone = run.home() + "/Korvana-alt/";
    const QString registry = run.home() + "/.config/korvana-registry";
    platform::RegistryStore::setDirectory(registry);
    ASSERT_EQ(RegistryAccess("WRITE", HKEY_LOCAL_MACHINE, "Software\\Korvana", "InstallExe", gone),
              gone);
    platform::RegistryStore::setDirectory(QString());
    ASSERT_EQ(
        QProcess::execute("chown", {"-R", QString("%1:%2").arg(user_->pw_uid).arg(user_->pw_gid),
                                    run.home() + "/.config"}),
        0);

    const QString wizard = startSetup(run);
    ASSERT_FALSE(wizard.isEmpty()) << run.log().toStdString();
    ASSERT_TRUE(run.waitForLog("PageState=INSTALLKORVANA")) << run.log().toStdString();
    EXPECT_FALSE(run.log().contains("PageState=UPDATEKORVANA"));
    ASSERT_TRUE(x_->click(wizard, kNextX, kButtonY));
    answer(run, "Korvana jetzt installieren?", {"Return"});
    answer(run, "Installation erfolgreich beendet.", {"Return"}, 1, kRunMs);
    ASSERT_EQ(run.waitForEnd(), 0) << run.log().toStdString();

    // The installation went into the remembered folder and registered itself there.
    EXPECT_EQ(ReadIniValue(gone + "setup.inf", "INSTALL", "INSTALLART", ""), "KORVANA");
    EXPECT_GT(QFileInfo(gone + "korvana.exe").size(), 0);
    EXPECT_TRUE(QFileInfo::exists(gone + "uninstall.exe"));
    EXPECT_FALSE(QFileInfo::exists(run.installDir()));
    platform::RegistryStore::setDirectory(registry);
    EXPECT_EQ(RegistryAccess("READ", HKEY_LOCAL_MACHINE, "Software\\Korvana", "InstallExe"), gone);
    EXPECT_EQ(RegistryAccess("READ", HKEY_LOCAL_MACHINE, QString(UNINSTALL_KEY) + "KORVANA",
                             "UninstallString"),
              gone + "uninstall.exe");
    platform::RegistryStore::setDirectory(QString());

    // Now an installation exists there: the next start offers the update.
    UserSetupRun again(*x_, dir_.path(), *user_);
    const QString second = startSetup(again);
    ASSERT_FALSE(second.isEmpty()) << again.log().toStdString();
    EXPECT_TRUE(again.waitForLog("PageState=UPDATEKORVANA")) << again.log().toStdString();
    ASSERT_TRUE(x_->click(second, kAbortX, kButtonY));
    answer(again, "Installation wirklich abbrechen?", {"Tab", "Return"});
    EXPECT_EQ(again.waitForEnd(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ForeignFiles,
    ::testing::Values(ForeignCase{"setup", "", "Notwendige Installationsdateien nicht vorhanden!"},
                      ForeignCase{"uninstall.exe", "",
                                  "Notwendige Installationsdateien nicht vorhanden!"},
                      ForeignCase{"setup", "INSTALL", "Ungültige Installationsdateien!"},
                      ForeignCase{"uninstall.exe", "SYSTEM", ""}));

}  // namespace
