// The whole life of an installation through the real programs, on each database server, as an
// ordinary user under a private X server: the setup program installs program files and database
// from the demo package, the installed application checks itself, uninstall.exe started from the
// installation directory removes it, and the setup program afterwards offers a new installation.
// Also a second installation into the same folder over the first one before the removal.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <unistd.h>

#include "platform/RegistryStore.h"
#include "support/FileContent.h"
#include "support/TempDir.h"
#include "support/UserSetup.h"
#include "util/IniFile.h"
#include "util/Registry.h"

namespace {

using namespace wizard_points;

class RoundTrip : public UserSetupTest<::testing::TestWithParam<DbServer>> {
  protected:
    void SetUp() override {
        UserSetupTest::SetUp();
        ExpectDefaultPorts();
    }
    void TearDown() override { platform::RegistryStore::setDirectory(QString()); }

    bool onMySql() const { return GetParam() == DbServer::MySql; }
    // Installs program files and database on the test's server, also over an existing
    // installation.
    void install(bool overExisting) {
        UserSetupRun run(*x_, dir_.path(), *user_);
        installWithDatabase(run, GetParam(), schema_.name(), overExisting);
        if (HasFatalFailure()) return;

        // The installed application connects and logs in.
        EXPECT_GT(
            RowCount(GetParam(), InstalledDatabase(run, GetParam(), schema_.name()), "SYSSUCHEK"),
            0);
        const auto [code, facts] = run.korvanaCheck();
        EXPECT_EQ(code, 0) << facts.toStdString();
    }

    // Removes the installation through its own uninstall.exe, started from the folder.
    void uninstall() {
        UserSetupRun run(*x_, dir_.path(), *user_, installDir() + "uninstall.exe");
        ASSERT_TRUE(run.start());
        const QString wizard = x_->waitForWindow("Deinstalltion Korvana 2.3.4");
        ASSERT_FALSE(wizard.isEmpty()) << run.log().toStdString();
        ASSERT_TRUE(run.waitForLog("PageState=UNINSTALLKORVANA")) << run.log().toStdString();
        ASSERT_TRUE(x_->click(wizard, kNextX, kButtonY));
        answer(run, "Deinstallation erfolgreich beendet.", {"Return"}, 1, kRunMs);
        EXPECT_EQ(run.waitForEnd(), 0) << run.log().toStdString();
    }

    // What is left after the removal: uninstall.exe and the user's own file in the folder, no
    // links, no registration, a database folder that held databaseFile in the user's Trash; the
    // setup program of the package then offers a new installation.
    void expectRemoved(const QString& databaseFile) {
        EXPECT_EQ(
            QDir(installDir())
                .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System | QDir::Hidden,
                           QDir::Name),
            QStringList({"Eigene Notizen.txt", "uninstall.exe"}));
        EXPECT_EQ(readFile(installDir() + "Eigene Notizen.txt"), "vom Benutzer");
        for (const QString& link : links_)
            EXPECT_FALSE(QFileInfo::exists(link)) << link.toStdString();
        EXPECT_FALSE(QFileInfo::exists(home() + "/.local/share/applications/Korvana"));

        platform::RegistryStore::setDirectory(home() + "/.config/korvana-registry");
        EXPECT_EQ(RegistryAccess("READ", HKEY_LOCAL_MACHINE, "Software\\Korvana", "InstallExe"),
                  QString());
        EXPECT_EQ(RegistryAccess("READ", HKEY_LOCAL_MACHINE, QString(UNINSTALL_KEY) + "KORVANA",
                                 "UninstallString"),
                  QString());
        platform::RegistryStore::setDirectory(QString());

        // The files of the installation went with the file loop; only what the installation did
        // not write (the Firebird database) keeps the folder, which then goes to the Trash.
        const QString trashed = home() + "/.local/share/Trash/files/Datenbank";
        if (databaseFile.isEmpty()) {
            EXPECT_FALSE(QFileInfo::exists(trashed));
        } else {
            EXPECT_GT(QFileInfo(trashed + '/' + databaseFile).size(), 0);
        }

        UserSetupRun setup(*x_, dir_.path(), *user_);
        const QString wizard = startSetup(setup);
        ASSERT_FALSE(wizard.isEmpty()) << setup.log().toStdString();
        EXPECT_TRUE(setup.waitForLog("PageState=INSTALLKORVANA")) << setup.log().toStdString();
        EXPECT_FALSE(setup.log().contains("PageState=UPDATEKORVANA"));
        ASSERT_TRUE(x_->click(wizard, kAbortX, kButtonY));
        answer(setup, "Installation wirklich abbrechen?", {"Tab", "Return"});
        EXPECT_EQ(setup.waitForEnd(), 0);
    }

    // Remembers the links that the installation made, and adds a file of the user's own.
    void beforeRemoval() {
        const QString record = installDir() + "setup.inf";
        for (const char* key : {"DESKTOPLNK", "STARTMENULNK", "UNINSTALLLNK"}) {
            const QString link = ReadIniValue(record, "SHORTCUT", key, "");
            if (!link.isEmpty()) links_ << link;
        }
        EXPECT_FALSE(links_.isEmpty());
        for (const QString& link : links_)
            EXPECT_TRUE(QFileInfo::exists(link)) << link.toStdString();
        const QString own = installDir() + "Eigene Notizen.txt";
        writeFile(own, "vom Benutzer");
        ASSERT_EQ(::chown(QFile::encodeName(own).constData(), user_->pw_uid, user_->pw_gid), 0);
    }

    QString home() const { return dir_.path() + "/home"; }
    QString installDir() const { return home() + "/.local/opt/Korvana/"; }

    ScopedSchema schema_;
    QStringList links_;
};

TEST_P(RoundTrip, InstallCheckRemove) {
    install(false);
    if (HasFatalFailure()) return;
    beforeRemoval();
    uninstall();
    if (HasFatalFailure()) return;
    expectRemoved(onMySql() ? QString() : "KORVANA.gdb");
}

TEST_P(RoundTrip, SecondInstallationOverTheFirstThenRemove) {
    install(false);
    if (HasFatalFailure()) return;
    install(true);
    if (HasFatalFailure()) return;
    beforeRemoval();
    uninstall();
    if (HasFatalFailure()) return;
    expectRemoved(onMySql() ? QString() : "KORVANA.gdb");
}

INSTANTIATE_TEST_SUITE_P(Servers, RoundTrip, ::testing::Values(DbServer::MySql, DbServer::Firebird),
                         [](const auto& info) {
                             return std::string(info.param == DbServer::MySql ? "MySql"
                                                                              : "Firebird");
                         });

}  // namespace
