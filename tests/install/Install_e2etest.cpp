// Installations through the real setup program under a private X server, started as an ordinary
// user (not root) next to the demo package: the user ticks the licence, chooses the options on the
// install page and answers the questions; the files, the install record, the links, the
// registration, the connection settings and the database are then checked from outside.
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "install/support/UserSetup.h"
#include "platform/RegistryStore.h"
#include "platform/sql/ZQuery.h"
#include "support/DbServers.h"
#include "support/FileContent.h"
#include "support/TempDir.h"
#include "tools/korvpack/PackageTool.h"
#include "util/IniFile.h"
#include "util/Registry.h"

namespace {

using namespace wizard_points;

// Owner and mode of a file.
struct FileOwner {
    uid_t uid = 0;
    mode_t mode = 0;
};
FileOwner ownerOf(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return {};
    return {st.st_uid, st.st_mode & 07777};
}

class Installation : public UserSetupTest<> {
  protected:
    // Goes from the licence to the install page and waits until the page shows.
    void toInstallPage(UserSetupRun& run, QString& wizard) {
        wizard = startSetup(run);
        ASSERT_FALSE(wizard.isEmpty()) << run.log().toStdString();
        ASSERT_TRUE(run.waitForLog("PageState=INSTALLKORVANA")) << run.log().toStdString();
    }
    // Installs and answers the success message; the program then ends.
    void installAndFinish(UserSetupRun& run, const QString& wizard) {
        ASSERT_TRUE(x_->click(wizard, kNextX, kButtonY));
        answer(run, "Korvana jetzt installieren?", {"Return"});
        answer(run, "Installation erfolgreich beendet.", {"Return"}, 1, kRunMs);
        EXPECT_EQ(run.waitForEnd(), 0) << run.log().toStdString();
    }

    // The database tables and the settings that the application needs, and the application's
    // own check that it connects and logs in.
    void expectWorkingInstallation(const UserSetupRun& run, DbServer server,
                                   const QString& database) {
        EXPECT_GT(RowCount(server, database, "SYSSUCHEK"), 0);
        EXPECT_GT(RowCount(server, database, "LGRDRUCKLAYOUT"), 0);
        EXPECT_EQ(RowCount(server, database, "SYS_PRG_DB_VERSION"), 1);
        const QString settings = run.installDir() + "etc/settings.dat";
        EXPECT_EQ(ReadIniValue(settings, "DBLOGIN", "DBNAME", ""), database);
        EXPECT_EQ(ReadIniValue(settings, "DBLOGIN", "DB_PROTOKOLL", ""),
                  server == DbServer::MySql ? "mysql" : "firebird-1.5");
        EXPECT_EQ(ownerOf(settings).mode, 0600u);
        EXPECT_EQ(ownerOf(settings).uid, user_->pw_uid);
        const auto [code, facts] = run.korvanaCheck();
        EXPECT_EQ(code, 0) << facts.toStdString();
    }
};

TEST_F(Installation, ProgramFilesOnlyAsAnOrdinaryUser) {
    UserSetupRun run(*x_, dir_.path(), *user_);
    QString wizard;
    toInstallPage(run, wizard);
    installAndFinish(run, wizard);

    const QString inst = run.installDir();
    const auto package = DemoPackageFiles(dir_.file("entpackt"));
    QStringList expected = {"setup.inf", "uninstall.exe"};
    for (auto it = package.cbegin(); it != package.cend(); ++it) {
        const QString name = it.key().section('/', -1).toUpper();
        const bool database =
            QStringList{"FB_KORVANA.SQL", "MYSQL_KORVANA.SQL",  "SYSSUCHE.EXP",
                        "SYSSUCHE.DAT",   "LGRDRUCKLAYOUT.EXP", "LGRDRUCKLAYOUT.DAT"}
                .contains(name);
        if (database) continue;
        expected << it.key();
        EXPECT_EQ(readFile(inst + it.key()), it.value()) << it.key().toStdString();
    }
    expected.sort();
    EXPECT_EQ(FilesBelow(inst), expected);
    EXPECT_EQ(ownerOf(inst + "uninstall.exe").uid, user_->pw_uid);
    EXPECT_EQ(readFile(inst + "uninstall.exe"),
              readFile(qEnvironmentVariable("KORV_BINARY_DIR") + "/app/setup"));

    const QString record = inst + "setup.inf";
    EXPECT_EQ(ReadIniValue(record, "DB", "INSTALLDB", ""), "False");
    EXPECT_EQ(ReadIniValue(record, "INSTALL", "FILECOUNT", ""),
              QString::number(expected.size() - 1));
    EXPECT_EQ(ReadIniValue(record, "INSTALL", "INSTALLART", ""), "KORVANA");
    EXPECT_FALSE(QFile::exists(inst + "etc/settings.dat"));

    // Links for all users (the default) lie in the folders of the user's own registry.
    const QString desktopLink = ReadIniValue(record, "SHORTCUT", "DESKTOPLNK", "");
    EXPECT_EQ(desktopLink, run.home() + "/Desktop/Korvana.lnk");
    EXPECT_TRUE(LinkInfo(desktopLink).contains(inst + "korvana.exe"))
        << LinkInfo(desktopLink).toStdString();
    const QString uninstallLink = ReadIniValue(record, "SHORTCUT", "UNINSTALLLNK", "");
    EXPECT_EQ(uninstallLink, run.home() + "/.local/share/applications/Korvana/Uninstall.lnk");
    const QString info = LinkInfo(uninstallLink);
    EXPECT_TRUE(info.contains(inst + "uninstall.exe")) << info.toStdString();
    EXPECT_TRUE(info.contains("uninstall")) << info.toStdString();
    EXPECT_EQ(ReadIniValue(record, "SHORTCUT", "InstallAllVisible", ""), "True");

    platform::RegistryStore::setDirectory(run.home() + "/.config/korvana-registry");
    EXPECT_EQ(RegistryAccess("READ", HKEY_LOCAL_MACHINE, "Software\\Korvana", "InstallExe"), inst);
    EXPECT_EQ(RegistryAccess("READ", HKEY_LOCAL_MACHINE, QString(UNINSTALL_KEY) + "KORVANA",
                             "UninstallString"),
              inst + "uninstall.exe");
    platform::RegistryStore::setDirectory(QString());
}

TEST_F(Installation, ProgramFilesAndDatabaseOnMySql) {
    ExpectDefaultPorts();
    ScopedSchema schema;
    UserSetupRun run(*x_, dir_.path(), *user_);
    QString wizard;
    toInstallPage(run, wizard);
    ASSERT_TRUE(x_->click(wizard, kWithDatabaseX, kWithDatabaseY));
    ASSERT_TRUE(x_->click(wizard, kDatabaseFieldX, kDatabaseFieldY));
    ASSERT_TRUE(x_->keys(wizard, QStringList{"ctrl+a"} + keysFor(schema.name())));
    installAndFinish(run, wizard);

    const QString inst = run.installDir();
    EXPECT_EQ(ReadIniValue(inst + "setup.inf", "DB", "INSTALLDB", ""), "True");
    EXPECT_TRUE(QFile::exists(inst + "Datenbank/MYSQL_KORVANA.SQL"));
    expectWorkingInstallation(run, DbServer::MySql, schema.name());
}

TEST_F(Installation, ProgramFilesAndDatabaseOnFirebird) {
    ExpectDefaultPorts();
    UserSetupRun run(*x_, dir_.path(), *user_);
    QString wizard;
    toInstallPage(run, wizard);
    ASSERT_TRUE(x_->click(wizard, kWithDatabaseX, kWithDatabaseY));
    ASSERT_TRUE(x_->click(wizard, kFirebirdX, kFirebirdY));
    installAndFinish(run, wizard);

    // The server, running as its own account, created the file below the user's home.
    const QString inst = run.installDir();
    const QString database = inst + "Datenbank/KORVANA.gdb";
    EXPECT_NE(ownerOf(database).uid, user_->pw_uid);
    EXPECT_FALSE(ownerOf(inst + "Datenbank").mode & 0002) << "never writable for all";
    expectWorkingInstallation(run, DbServer::Firebird, database);
}

TEST_F(Installation, DatabaseOnlyOnFirebird) {
    ExpectDefaultPorts();
    UserSetupRun run(*x_, dir_.path(), *user_);
    QString wizard;
    toInstallPage(run, wizard);
    ASSERT_TRUE(x_->click(wizard, kWithDatabaseX, kWithDatabaseY));
    ASSERT_TRUE(x_->click(wizard, kProgramFilesX, kProgramFilesY));
    ASSERT_TRUE(x_->click(wizard, kFirebirdX, kFirebirdY));
    installAndFinish(run, wizard);

    const QString inst = run.installDir();
    QStringList files = FilesBelow(inst);
    files.removeAll("Datenbank/KORVANA.gdb");
    EXPECT_EQ(files, (QStringList{"Datenbank/FB_KORVANA.SQL", "Datenbank/LGRDRUCKLAYOUT.DAT",
                                  "Datenbank/LGRDRUCKLAYOUT.EXP", "Datenbank/MYSQL_KORVANA.SQL",
                                  "Datenbank/SYSSUCHE.DAT", "Datenbank/SYSSUCHE.EXP", "VERSION.TXT",
                                  "setup.inf", "uninstall.exe"}));
    EXPECT_EQ(ReadIniValue(inst + "setup.inf", "SHORTCUT", "InstallDesktop", "<none>"), "<none>");
    EXPECT_GT(RowCount(DbServer::Firebird, inst + "Datenbank/KORVANA.gdb", "SYSSUCHEK"), 0);
    platform::RegistryStore::setDirectory(run.home() + "/.config/korvana-registry");
    EXPECT_EQ(RegistryAccess("READ", HKEY_LOCAL_MACHINE, "Software\\Korvana", "InstallExe"), inst);
    platform::RegistryStore::setDirectory(QString());
}

}  // namespace
