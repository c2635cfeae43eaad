// The real uninstaller, run as an ordinary user under a private X server: uninstall.exe in an
// installation directory removes the installation, and a new start of the setup from a package
// afterwards offers a new installation; a second installation keeps its links and registration;
// a folder the user may not change keeps everything.
#include <gtest/gtest.h>

#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "support/Installation.h"
#include "support/UserProgram.h"
#include "util/IniFile.h"

namespace {

// Points of the wizard window (client coordinates) that the user clicks.
constexpr int kNextX = 120 + 328 + 37, kAbortX = 120 + 168 + 36, kButtonY = 360 + 8 + 12;
constexpr int kLicenceBoxX = 120 + 8 + 7, kLicenceBoxY = 336 + 8;

class Uninstaller : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { x_ = new XServer; }
    static void TearDownTestSuite() {
        delete x_;
        x_ = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(x_->running()) << "Xvfb and xdotool are needed"; }

    // Copies the built setup program to target, executable.
    static bool copyProgram(const QString& target) {
        const QString built = qEnvironmentVariable("KORV_BINARY_DIR") + "/app/setup";
        QFile::remove(target);
        return QFile::copy(built, target) &&
               QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner |
                                                 QFile::ExeOwner | QFile::ReadGroup |
                                                 QFile::ExeGroup | QFile::ReadOther |
                                                 QFile::ExeOther);
    }

    // Starts the installation's uninstall.exe and presses "Deinstallieren".
    static void startUninstall(UserProgram& uninstall) {
        ASSERT_TRUE(uninstall.start());
        const QString wizard = x_->waitForWindow("Deinstalltion Korvana 2.3.4");
        ASSERT_FALSE(wizard.isEmpty()) << uninstall.log().toStdString();
        ASSERT_TRUE(uninstall.waitForLog("PageState=UNINSTALLKORVANA"));
        ASSERT_TRUE(x_->click(wizard, kNextX, kButtonY));
    }

    // Answers the message dialog with keys once the program has shown text.
    static void answerMessage(UserProgram& program, const QString& text, const QStringList& keys) {
        ASSERT_TRUE(program.waitForLog(text)) << program.log().toStdString();
        const QString dialog = x_->waitForWindow("Systemmeldung");
        ASSERT_FALSE(dialog.isEmpty());
        ASSERT_TRUE(x_->keys(dialog, keys));
    }

    static XServer* x_;
    Installation inst;
};

XServer* Uninstaller::x_ = nullptr;

TEST_F(Uninstaller, RemovesTheInstallationAndTheSetupOffersANewOne) {
    inst.makeComplete();
    ASSERT_TRUE(copyProgram(inst.dir + "uninstall.exe"));
    writeFile(inst.dir + "Eigene Notizen.txt", "vom Benutzer");
    const QString package = inst.outside("Paket") + '/';
    QDir().mkpath(package);
    ASSERT_TRUE(copyProgram(package + "setup"));
    ASSERT_TRUE(WriteIniValue(package + "setup.inf", "SYSTEM", "INSTALLART", "KORVANA"));
    ASSERT_TRUE(UserProgram::handOver(inst.root()));

    {
        UserProgram uninstall(*x_, inst.root(), inst.dir + "uninstall.exe");
        ASSERT_TRUE(uninstall.start());
        const QString wizard = x_->waitForWindow("Deinstalltion Korvana 2.3.4");
        ASSERT_FALSE(wizard.isEmpty()) << uninstall.log().toStdString();
        ASSERT_TRUE(uninstall.waitForLog("PageState=UNINSTALLKORVANA"));
        ASSERT_TRUE(x_->click(wizard, kNextX, kButtonY));
        answerMessage(uninstall, "Deinstallation erfolgreich beendet.", {"Return"});
        EXPECT_TRUE(uninstall.log().contains(inst.dir)) << uninstall.log().toStdString();
        // The closing message names where the database folder is now.
        EXPECT_TRUE(uninstall.log().contains("Papierkorb:"));
        EXPECT_TRUE(uninstall.log().contains("(" + inst.trashed("Datenbank") + ")"))
            << uninstall.log().toStdString();
        EXPECT_EQ(uninstall.waitForEnd(), 0) << uninstall.log().toStdString();
    }

    EXPECT_EQ(inst.remaining(), QStringList({"Eigene Notizen.txt", "uninstall.exe"}));
    EXPECT_FALSE(QFileInfo::exists(inst.desktop + "/Korvana.lnk"));
    EXPECT_FALSE(QFileInfo::exists(inst.group));
    EXPECT_EQ(readFile(inst.trashed("Datenbank/KORVANA.FDB")), "db");
    // The Trash's note of it was written by the ordinary user.
    EXPECT_EQ(QFileInfo(inst.outside("data/Trash/info/Datenbank.trashinfo")).ownerId(),
              ::geteuid() == 0 ? UserProgram::kUserId : ::geteuid());
    EXPECT_TRUE(Installation::installExe().isEmpty());
    EXPECT_TRUE(Installation::removalEntry().isEmpty());

    // The setup from the package finds no installation: the install options page.
    UserProgram setup(*x_, inst.root(), package + "setup");
    ASSERT_TRUE(setup.start());
    const QString wizard = x_->waitForWindow("Installtion Korvana 2.3.4");
    ASSERT_FALSE(wizard.isEmpty()) << setup.log().toStdString();
    ASSERT_TRUE(x_->click(wizard, kLicenceBoxX, kLicenceBoxY));
    ASSERT_TRUE(x_->click(wizard, kNextX, kButtonY));
    EXPECT_TRUE(setup.waitForLog("PageState=INSTALLKORVANA")) << setup.log().toStdString();
    ASSERT_TRUE(x_->click(wizard, kAbortX, kButtonY));
    answerMessage(setup, "Installation wirklich abbrechen?", {"Tab", "Return"});
    EXPECT_EQ(setup.waitForEnd(), 0);
}

TEST_F(Uninstaller, LeavesTheLinksAndRegistrationOfALaterInstallation) {
    inst.makeComplete();
    ASSERT_TRUE(copyProgram(inst.dir + "uninstall.exe"));
    const QString other = inst.outside("Zweite") + '/';
    inst.makeLaterInstallation(other);
    const QList<QByteArray> linksBefore = inst.linkFiles();
    ASSERT_TRUE(UserProgram::handOver(inst.root()));

    UserProgram uninstall(*x_, inst.root(), inst.dir + "uninstall.exe");
    startUninstall(uninstall);
    answerMessage(uninstall, "Deinstallation erfolgreich beendet.", {"Return"});
    EXPECT_EQ(uninstall.waitForEnd(), 0) << uninstall.log().toStdString();
    // No other message: what belongs to the later installation is not mentioned.
    EXPECT_EQ(uninstall.log().count("MELDUNG="), 1) << uninstall.log().toStdString();

    EXPECT_EQ(inst.remaining(), QStringList({"uninstall.exe"}));
    EXPECT_EQ(inst.linkFiles(), linksBefore);
    Installation::expectRegistered(other);
    EXPECT_EQ(ReadIniValue(other + "setup.inf", "INSTALL", "INSTALLART", ""), "KORVANA");
}

TEST_F(Uninstaller, AFolderTheUserMayNotChangeKeepsEverything) {
    inst.makeComplete();
    ASSERT_TRUE(copyProgram(inst.dir + "uninstall.exe"));
    ASSERT_TRUE(UserProgram::handOver(inst.root()));
    const QStringList before = inst.remaining();
    ASSERT_TRUE(QFile::setPermissions(inst.dir, QFile::ReadOwner | QFile::ExeOwner |
                                                    QFile::ReadGroup | QFile::ExeGroup |
                                                    QFile::ReadOther | QFile::ExeOther));

    UserProgram uninstall(*x_, inst.root(), inst.dir + "uninstall.exe");
    startUninstall(uninstall);
    answerMessage(uninstall, "kann vom Benutzerkonto", {"Return"});
    // Nothing was removed: the uninstall page stays, and Abort ends the program.
    const QString wizard = x_->waitForWindow("Deinstalltion Korvana 2.3.4");
    ASSERT_FALSE(wizard.isEmpty());
    const QString question = x_->clickFor(wizard, kAbortX, kButtonY, "Systemmeldung");
    ASSERT_FALSE(question.isEmpty());
    ASSERT_TRUE(x_->keys(question, {"Tab", "Return"}));
    EXPECT_EQ(uninstall.waitForEnd(), 0) << uninstall.log().toStdString();
    QFile::setPermissions(inst.dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    const QString log = uninstall.log();
    EXPECT_EQ(log.count("MELDUNG="), 2) << log.toStdString();  // the rights, the question
    EXPECT_TRUE(log.contains("( " + inst.dir + " )")) << log.toStdString();
    EXPECT_FALSE(log.contains("Fehler beim Löschen")) << log.toStdString();
    EXPECT_EQ(inst.remaining(), before);
    EXPECT_EQ(readFile(inst.dir + "Datenbank/KORVANA.FDB"), "db");
    EXPECT_TRUE(QFileInfo::exists(inst.desktop + "/Korvana.lnk"));
    EXPECT_TRUE(QFileInfo::exists(inst.group + "/Uninstall.lnk"));
    EXPECT_EQ(Installation::installExe(), inst.dir);
    EXPECT_FALSE(Installation::removalEntry().isEmpty());
}

}  // namespace
