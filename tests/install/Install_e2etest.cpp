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

#include "install/Package.h"
#include "platform/RegistryStore.h"
#include "sql/ZQuery.h"
#include "support/DbServers.h"
#include "support/FileContent.h"
#include "support/TempDir.h"
#include "support/UserSetup.h"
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

// Where a run's write fails, and what the run must then have left.
enum class WriteFault {
    Uninstaller,   // the copy of the setup program as uninstall.exe
    FileCount,     // FILECOUNT and INSTALLART of the install record
    LinkKey,       // the record's key of the desktop link
    LinkSave,      // the desktop link itself
    LinkFolder,    // the folder of the program group (a folder the user may not write)
    InstallExe,    // the product key's InstallExe
    RemovalEntry,  // the removal entry
};

// The FILE_ entries of the record of a workstation installation of the demo package into inst,
// in their order ("FILE_1=...\r\n").
QStringList RecordFileEntries(const QString& inst) {
    const QString index = qEnvironmentVariable("KORV_BINARY_DIR") + "/demo/setup.inf";
    QStringList files;
    const int count = ReadIniValue(index, "SYSTEM", "FILECOUNT", "0").toInt();
    for (int i = 1; i <= count; ++i) {
        const QString path =
            PackageRelativePath(ReadIniValue(index, "FILENAME", QString::number(i), ""));
        if (!IsPackageDatabaseFile(path)) files << path;
    }
    files << "uninstall.exe";
    QStringList entries;
    for (int i = 1; i <= files.size(); ++i)
        entries << QString("FILE_%1=%2%3\r\n").arg(i).arg(inst, files[i - 1]);
    return entries;
}

// The bytes of the local-machine hive that holds InstallExe = inst alone.
qint64 HiveWithInstallExe(const QString& inst) {
    TempDir scratch;
    platform::RegistryStore::setDirectory(scratch.path());
    const bool written = RegistryAccess("WRITE", HKEY_LOCAL_MACHINE, "Software\\Korvana",
                                        "InstallExe", inst) == inst;
    const qint64 size = QFileInfo(platform::RegistryStore::hiveFile(HKEY_LOCAL_MACHINE)).size();
    platform::RegistryStore::setDirectory(QString());
    return written ? size : -1;
}

// A full disk (the preloaded FullDisk library) or a folder the user may not write at each write of
// a workstation installation with all links: every one ends the run with a message that names
// what failed, never with the success message; the record names only links that are there, and
// no link points to an uninstaller whose record lacks INSTALLART.
TEST_F(Installation, AFailedWriteEndsTheRunWithoutSuccess) {
    struct Case {
        WriteFault fault;
        const char* name;
    };
    const Case cases[] = {
        {WriteFault::Uninstaller, "uninstaller"},  {WriteFault::FileCount, "filecount"},
        {WriteFault::LinkKey, "linkkey"},          {WriteFault::LinkSave, "linksave"},
        {WriteFault::LinkFolder, "linkfolder"},    {WriteFault::InstallExe, "installexe"},
        {WriteFault::RemovalEntry, "removalentry"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString caseDir = QFileInfo(dir_.path()).canonicalFilePath() + "/" + c.name;
        ASSERT_TRUE(QDir().mkpath(caseDir));
        UserSetupRun run(*x_, caseDir, *user_);
        const QString inst = run.installDir();
        const QString home = run.home();
        const QString desktopLink = home + "/Desktop/Korvana.lnk";
        const QString group = home + "/.local/share/applications/Korvana/";
        const QString registry = home + "/.config/korvana-registry";
        const QString applications = home + "/.local/share/applications";
        // The record's first FILE_ entry makes its section (the file is replaced); the later ones
        // and the keys after them are appended, each with one write.
        const QStringList entries = RecordFileEntries(inst);
        const qint64 appended = entries.mid(1).join("").toUtf8().size();
        const qint64 countAndArt =
            QString("FILECOUNT=%1\r\nINSTALLART=KORVANA\r\n").arg(entries.size()).size();
        QString fullDir;  // writes below it use up the budget
        qint64 budget = 0;
        QString message;  // what the run's message says
        switch (c.fault) {
            case WriteFault::Uninstaller:
                fullDir = inst + "uninstall.exe";
                message = inst + "uninstall.exe ),konnte nicht geschrieben werden.";
                break;
            case WriteFault::FileCount:
                fullDir = inst + "setup.inf";
                budget = appended;
                message = "Verknüpfungen und Einträge in der Registrierung wurden nicht angelegt.";
                break;
            case WriteFault::LinkKey:
                fullDir = inst + "setup.inf";
                budget = appended + countAndArt;
                message = "Sie und die Verknüpfungen, die in der Installationsdatei stehen";
                break;
            case WriteFault::LinkSave:
                fullDir = home + "/Desktop";
                message = "( " + desktopLink + " )";
                break;
            case WriteFault::LinkFolder:
                // The applications folder belongs to the system's administrator.
                ASSERT_TRUE(QDir().mkpath(applications));
                ASSERT_EQ(
                    QProcess::execute("chown",
                                      {"-R", QString("%1:%2").arg(user_->pw_uid).arg(user_->pw_gid),
                                       home + "/.local"}),
                    0);
                ASSERT_EQ(QProcess::execute("chown", {"root:root", applications}), 0);
                message = "( " + group + "Korvana.lnk )";
                break;
            case WriteFault::InstallExe:
                fullDir = registry;
                message = "Das Installationsverzeichnis konnte nicht in die Registrierung";
                break;
            case WriteFault::RemovalEntry:
                fullDir = registry;
                budget = HiveWithInstallExe(inst);
                ASSERT_GT(budget, 0);
                message = "Der Eintrag zum Entfernen von Korvana konnte nicht";
                break;
        }
        if (!fullDir.isEmpty()) {
            const QString library =
                qEnvironmentVariable("KORV_BINARY_DIR") + "/tests/update/libkorv_fulldisk.so";
            ASSERT_TRUE(QFile::exists(library)) << library.toStdString();
            run.setEnvironment("LD_PRELOAD", library);
            run.setEnvironment("KORV_FULL_DIR", fullDir);
            run.setEnvironment("KORV_FULL_BYTES", QString::number(budget));
        }

        QString wizard;
        toInstallPage(run, wizard);
        ASSERT_TRUE(x_->click(wizard, kNextX, kButtonY));
        answer(run, "Korvana jetzt installieren?", {"Return"});
        answer(run, message, {"Return"});
        // The page stays, ready for another run; no success is claimed.
        EXPECT_FALSE(run.waitForLog("Installation erfolgreich beendet.", 1, 1500))
            << run.log().toStdString();
        EXPECT_EQ(run.waitForEnd(100), -1);

        const QString record = inst + "setup.inf";
        const bool recordComplete =
            c.fault != WriteFault::Uninstaller && c.fault != WriteFault::FileCount;
        EXPECT_EQ(ReadIniValue(record, "INSTALL", "INSTALLART", "<none>"),
                  recordComplete ? "KORVANA" : "<none>");
        // Links exist exactly where the record names them, and only beside a working uninstaller.
        const bool desktopMade = c.fault == WriteFault::LinkFolder ||
                                 c.fault == WriteFault::InstallExe ||
                                 c.fault == WriteFault::RemovalEntry;
        EXPECT_EQ(QFile::exists(desktopLink), desktopMade);
        EXPECT_EQ(ReadIniValue(record, "SHORTCUT", "DESKTOPLNK", "<none>"),
                  desktopMade ? desktopLink : "<none>");
        const bool groupMade =
            c.fault == WriteFault::InstallExe || c.fault == WriteFault::RemovalEntry;
        EXPECT_EQ(QFile::exists(group + "Uninstall.lnk"), groupMade);
        EXPECT_EQ(ReadIniValue(record, "SHORTCUT", "UNINSTALLLNK", "<none>"),
                  groupMade ? group + "Uninstall.lnk" : "<none>");
        platform::RegistryStore::setDirectory(registry);
        EXPECT_EQ(RegistryAccess("READ", HKEY_LOCAL_MACHINE, "Software\\Korvana", "InstallExe"),
                  c.fault == WriteFault::RemovalEntry ? inst : QString());
        EXPECT_EQ(RegistryAccess("READ", HKEY_LOCAL_MACHINE, QString(UNINSTALL_KEY) + "KORVANA",
                                 "UninstallString"),
                  QString());
        platform::RegistryStore::setDirectory(QString());
    }
}

}  // namespace
