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

#include "app/support/XServer.h"
#include "platform/RegistryStore.h"
#include "platform/sql/ZQuery.h"
#include "support/DbServers.h"
#include "support/FileContent.h"
#include "support/TempDir.h"
#include "tools/korvpack/PackageTool.h"
#include "util/IniFile.h"
#include "util/Registry.h"

namespace {

// Points of the wizard window (client coordinates); the page lies at x 120.
constexpr int kPageX = 120;
constexpr int kNextX = kPageX + 328 + 37, kButtonY = 360 + 8 + 12;
constexpr int kLicenceBoxX = kPageX + 8 + 7, kLicenceBoxY = 336 + 8;
// "Installtion Arbeitsplatz inkl. Datenbank" and "Programmdateien installieren".
constexpr int kWithDatabaseX = kPageX + 8 + 166 + 7, kWithDatabaseY = 2 + 16 + 8;
constexpr int kProgramFilesX = kPageX + 8 + 12 + 7, kProgramFilesY = 83 + 16 + 8;
// On the connection tab: "Firebird Server" and the database field.
constexpr int kFirebirdX = 263, kFirebirdY = 242;
constexpr int kDatabaseFieldX = 435, kDatabaseFieldY = 266;

// The xdotool key names that type text (letters, digits, '_').
QStringList keysFor(const QString& text) {
    QStringList keys;
    for (QChar c : text)
        keys << (c == QLatin1Char('_') ? QStringLiteral("underscore") : QString(c));
    return keys;
}

// The ordinary account the installations run as; created when missing.
const char* const kUser = "korvsetup";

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

// The number of rows of table in the installed database.
int RowCount(DbServer server, const QString& database, const QString& table) {
    TMoxZConnection c;
    DbConfigure(c, DbSettings(server));
    c.Database = database;
    c.Connect();
    TZQuery q(&c);
    q.SQL.add("select count(*) from " + table);
    q.Open();
    return q.Fields(0).AsString().toInt();
}

// The setup program as the ordinary user, with a home of its own below the test's folder.
class UserSetupRun {
  public:
    UserSetupRun(const XServer& x, const QString& dir, const passwd& user)
        : home_(dir + "/home"), package_(dir + "/paket") {
        const QString built = qEnvironmentVariable("KORV_BINARY_DIR");
        QDir().mkpath(package_);
        QDir().mkpath(home_ + "/run");
        ready_ =
            QFile::copy(built + "/demo/setup.inf", package_ + "/setup.inf") &&
            QFile::copy(built + "/demo/setup.dat", package_ + "/setup.dat") &&
            QFile::copy(built + "/app/setup", package_ + "/setup") &&
            QFile::copy(built + "/app/korvsetup.chm", package_ + "/korvsetup.chm") &&
            QProcess::execute("chown", {"-R", QString("%1:%2").arg(user.pw_uid).arg(user.pw_gid),
                                        home_, package_}) == 0 &&
            QFile::setPermissions(home_ + "/run",
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QProcessEnvironment env = x.environment();
        env.insert("HOME", home_);
        env.insert("USER", user.pw_name);
        env.insert("XDG_CONFIG_HOME", home_ + "/.config");
        env.insert("XDG_DATA_HOME", home_ + "/.local/share");
        env.insert("XDG_RUNTIME_DIR", home_ + "/run");
        env.insert("QT_LOGGING_RULES", "korvana.*.info=true");
        env.insert("LC_ALL", "C.UTF-8");
        process_.setProcessEnvironment(env);
        process_.setWorkingDirectory(package_);
        logFile_ = dir + "/setup.log";
        process_.setStandardOutputFile(QProcess::nullDevice());
        process_.setStandardErrorFile(logFile_);
        process_.setProgram("setpriv");
        process_.setArguments({QString("--reuid=%1").arg(user.pw_uid),
                               QString("--regid=%1").arg(user.pw_gid), "--init-groups",
                               package_ + "/setup"});
    }
    ~UserSetupRun() {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished();
        }
    }

    bool start() {
        if (!ready_) return false;
        process_.start();
        return process_.waitForStarted(10000);
    }
    bool waitForLog(const QString& text, int times = 1, int ms = 30000) {
        QElapsedTimer t;
        t.start();
        while (log().count(text) < times && t.elapsed() < ms) {
            if (process_.state() == QProcess::NotRunning) break;
            QThread::msleep(50);
        }
        return log().count(text) >= times;
    }
    int waitForEnd(int ms = 15000) {
        if (!process_.waitForFinished(ms)) return -1;
        return process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -2;
    }
    QString log() const {
        QFile file(logFile_);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    // The user's home and the installation directory of an ordinary user.
    const QString& home() const { return home_; }
    QString installDir() const { return home_ + "/.local/opt/Korvana/"; }

  private:
    QString home_, package_, logFile_;
    bool ready_ = false;
    QProcess process_;
};

class Installation : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { x_ = new XServer; }
    static void TearDownTestSuite() {
        delete x_;
        x_ = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(x_->running()) << "Xvfb and xdotool are needed";
        ASSERT_EQ(::geteuid(), 0u) << "the test creates and becomes an ordinary user";
        if (!::getpwnam(kUser)) {
            ASSERT_EQ(QProcess::execute(
                          "useradd", {"--no-create-home", "--shell", "/usr/sbin/nologin", kUser}),
                      0);
        }
        user_ = ::getpwnam(kUser);
        ASSERT_NE(user_, nullptr);
        // The folders above the home must be searchable for the user and the database server.
        ASSERT_TRUE(QFile::setPermissions(dir_.path(), QFile::ReadOwner | QFile::WriteOwner |
                                                           QFile::ExeOwner | QFile::ReadOther |
                                                           QFile::ExeOther | QFile::ExeGroup));
    }

    // Goes from the licence to the install page and waits until the page shows.
    void toInstallPage(UserSetupRun& run, QString& wizard) {
        ASSERT_TRUE(run.start());
        wizard = x_->waitForWindow("Installtion Korvana 2.3.4");
        ASSERT_FALSE(wizard.isEmpty()) << run.log().toStdString();
        ASSERT_TRUE(x_->click(wizard, kLicenceBoxX, kLicenceBoxY));
        ASSERT_TRUE(x_->click(wizard, kNextX, kButtonY));
        ASSERT_TRUE(run.waitForLog("PageState=INSTALLKORVANA")) << run.log().toStdString();
    }
    // Answers the next message dialog that showed text with keys.
    void answer(UserSetupRun& run, const QString& text, const QStringList& keys, int ms = 30000) {
        ASSERT_TRUE(run.waitForLog(text, 1, ms)) << run.log().toStdString();
        const QString dialog = x_->waitForWindow("Systemmeldung");
        ASSERT_FALSE(dialog.isEmpty());
        ASSERT_TRUE(x_->keys(dialog, keys));
    }
    // Installs and answers the success message; the program then ends.
    void installAndFinish(UserSetupRun& run, const QString& wizard) {
        ASSERT_TRUE(x_->click(wizard, kNextX, kButtonY));
        answer(run, "Korvana jetzt installieren?", {"Return"});
        // Creating and filling a database takes a while on a busy machine.
        answer(run, "Installation erfolgreich beendet.", {"Return"}, 180000);
        EXPECT_EQ(run.waitForEnd(), 0) << run.log().toStdString();
    }

    // The files below the installation directory, relative, sorted.
    static QStringList filesBelow(const QString& dir) {
        QStringList files;
        QDirIterator it(dir, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) files << it.next().mid(dir.size());
        files.sort();
        return files;
    }
    // What lnkinfo reads from a link file.
    static QString lnkinfo(const QString& link) {
        QProcess p;
        p.start("lnkinfo", {link});
        p.waitForFinished(10000);
        return QString::fromUtf8(p.readAllStandardOutput());
    }
    // The demo package's files, unpacked as they are.
    QMap<QString, QByteArray> packageFiles() {
        const QString out = dir_.file("entpackt");
        korvpack::ExtractPackage(qEnvironmentVariable("KORV_BINARY_DIR") + "/demo", out);
        QMap<QString, QByteArray> files;
        for (const QString& f : filesBelow(out + "/")) files[f] = readFile(out + "/" + f);
        return files;
    }

    // Runs "korvana.exe --check" of the installation as the user; its exit code and output.
    std::pair<int, QString> korvanaCheck(const UserSetupRun& run) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", run.home());
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("XDG_RUNTIME_DIR", run.home() + "/run");
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start("setpriv",
                {QString("--reuid=%1").arg(user_->pw_uid), QString("--regid=%1").arg(user_->pw_gid),
                 "--init-groups", run.installDir() + "korvana.exe", "--check"});
        if (!p.waitForFinished(60000)) return {-1, QString()};
        return {p.exitCode(), QString::fromUtf8(p.readAll())};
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
        const auto [code, facts] = korvanaCheck(run);
        EXPECT_EQ(code, 0) << facts.toStdString();
    }

    static XServer* x_;
    TempDir dir_;
    const passwd* user_ = nullptr;
};

XServer* Installation::x_ = nullptr;

TEST_F(Installation, ProgramFilesOnlyAsAnOrdinaryUser) {
    UserSetupRun run(*x_, dir_.path(), *user_);
    QString wizard;
    toInstallPage(run, wizard);
    installAndFinish(run, wizard);

    const QString inst = run.installDir();
    const auto package = packageFiles();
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
    EXPECT_EQ(filesBelow(inst), expected);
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
    EXPECT_TRUE(lnkinfo(desktopLink).contains(inst + "korvana.exe"))
        << lnkinfo(desktopLink).toStdString();
    const QString uninstallLink = ReadIniValue(record, "SHORTCUT", "UNINSTALLLNK", "");
    EXPECT_EQ(uninstallLink, run.home() + "/.local/share/applications/Korvana/Uninstall.lnk");
    const QString info = lnkinfo(uninstallLink);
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

// The MySQL schema of one test, dropped at its end.
class ScopedSchema {
  public:
    ScopedSchema()
        : name_(QString("korv_e2e_%1_%2").arg(QCoreApplication::applicationPid()).arg(++count_)) {}
    ~ScopedSchema() {
        try {
            TMoxZConnection c;
            DbConfigure(c, DbSettings(DbServer::MySql));
            c.Connect();
            c.ExecuteDirect("DROP DATABASE IF EXISTS `" + name_ + "`");
        } catch (const Exception&) {
        }
    }
    const QString& name() const { return name_; }

  private:
    static inline int count_ = 0;
    QString name_;
};

// The setup program connects on the servers' default ports, as the installed application does.
void ExpectDefaultPorts() {
    EXPECT_EQ(DbSettings(DbServer::MySql).port, 3306) << "the private MySQL server must use 3306";
    EXPECT_EQ(DbSettings(DbServer::Firebird).port, 3050)
        << "the private Firebird server must use 3050";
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
    QStringList files = filesBelow(inst);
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
