#pragma once
// The real programs run as an ordinary user (the account "korvsetup" or another one, created when
// missing) on a private X server: the setup program next to a copy of a demo package, and the
// programs of the installation it made (korvana.exe, uninstall.exe), all with one home of their
// own below the test's folder. Also the points of the wizard the user clicks, the MySQL schema of
// one test, the installed database, the package's files and the installed application's own
// check.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QThread>

#include <memory>

#include <pwd.h>
#include <unistd.h>

#include "sql/ZQuery.h"
#include "support/DbServers.h"
#include "support/FileContent.h"
#include "support/TempDir.h"
#include "support/XServer.h"
#include "tools/korvpack/PackageTool.h"

// How long a whole installation run may take on a loaded machine (Firebird creates its
// database file).
constexpr int kRunMs = 180000;

// Points of the wizard window (client coordinates); the page lies at x 120.
namespace wizard_points {
constexpr int kPageX = 120;
constexpr int kNextX = kPageX + 328 + 37, kAbortX = kPageX + 168 + 36, kButtonY = 360 + 8 + 12;
constexpr int kLicenceBoxX = kPageX + 8 + 7, kLicenceBoxY = 336 + 8;
// On the install page: "Installtion Arbeitsplatz inkl. Datenbank", "Programmdateien installieren".
constexpr int kWithDatabaseX = kPageX + 8 + 166 + 7, kWithDatabaseY = 2 + 16 + 8;
constexpr int kProgramFilesX = kPageX + 8 + 12 + 7, kProgramFilesY = 83 + 16 + 8;
// On the connection tab: "Firebird Server" and the database field.
constexpr int kFirebirdX = 263, kFirebirdY = 242;
constexpr int kDatabaseFieldX = 435, kDatabaseFieldY = 266;
// On the update page: the option of a new installation, and "Datenbank aktualisieren" and "Nur
// Datenbank aktualisieren" beside the options.
constexpr int kNewInstallationX = kPageX + 8 + 12 + 7, kNewInstallationY = 52 + 34 + 8;
constexpr int kUpdateBoxX = kPageX + 8 + 190 + 7, kUpdateDatabaseY = 52 + 16 + 8,
              kUpdateOnlyDatabaseY = 52 + 34 + 8;
}  // namespace wizard_points

// The xdotool key names that type text (letters, digits, '_', and the '/', '.' and '-' of paths).
inline QStringList keysFor(const QString& text) {
    static const QMap<QChar, QString> named = {
        {'_', "underscore"}, {'/', "slash"}, {'.', "period"}, {'-', "minus"}};
    QStringList keys;
    for (QChar c : text) keys << named.value(c, QString(c));
    return keys;
}

// The ordinary account the programs run as (by default "korvsetup"); created when missing (the
// test runs as root).
inline const passwd* OrdinaryUser(const char* name = "korvsetup") {
    if (!::getpwnam(name))
        QProcess::execute("useradd", {"--no-create-home", "--shell", "/usr/sbin/nologin", name});
    return ::getpwnam(name);
}

// The demo packages of the build: build/demo (the current database version) and build/demo-old
// (an older one, to update from).
enum class DemoPackage { Current, Older };

// A program of the user: the setup program of a demo package copied below dir, or another program
// (of the installation); its standard error goes to a log named after the program.
class UserSetupRun {
  public:
    UserSetupRun(const XServer& x, const QString& dir, const passwd& user,
                 const QString& program = QString(), DemoPackage demo = DemoPackage::Current)
        : home_(dir + "/home"),
          package_(dir + (demo == DemoPackage::Current ? "/paket" : "/paket-alt")),
          demo_(demo == DemoPackage::Current ? "/demo/" : "/demo-old/"),
          user_(user) {
        ready_ = preparePackage();
        const QString path = program.isEmpty() ? package_ + "/setup" : program;
        QProcessEnvironment env = x.environment();
        env.insert("HOME", home_);
        env.insert("USER", user.pw_name);
        env.insert("XDG_CONFIG_HOME", home_ + "/.config");
        env.insert("XDG_DATA_HOME", home_ + "/.local/share");
        env.insert("XDG_RUNTIME_DIR", home_ + "/run");
        env.insert("QT_LOGGING_RULES", "korvana.*.info=true");
        env.insert("LC_ALL", "C.UTF-8");
        process_.setProcessEnvironment(env);
        process_.setWorkingDirectory(QFileInfo(path).path());
        logFile_ = dir + "/" + QFileInfo(path).fileName() + ".log";
        process_.setStandardOutputFile(QProcess::nullDevice());
        process_.setStandardErrorFile(logFile_);
        process_.setProgram("setpriv");
        process_.setArguments(asUser() << path);
    }
    ~UserSetupRun() {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished();
        }
    }
    UserSetupRun(const UserSetupRun&) = delete;
    UserSetupRun& operator=(const UserSetupRun&) = delete;

    // Sets name=value in the program's environment (before start).
    void setEnvironment(const QString& name, const QString& value) {
        QProcessEnvironment env = process_.processEnvironment();
        env.insert(name, value);
        process_.setProcessEnvironment(env);
    }
    // Starts the program; false when it could not be started.
    bool start() {
        if (!ready_) return false;
        process_.start();
        return process_.waitForStarted(10000);
    }
    // Waits until the log holds text at least `times` times (up to ms, not after the end).
    bool waitForLog(const QString& text, int times = 1, int ms = 30000) {
        QElapsedTimer t;
        t.start();
        while (log().count(text) < times && t.elapsed() < ms) {
            if (process_.state() == QProcess::NotRunning) break;
            QThread::msleep(50);
        }
        return log().count(text) >= times;
    }
    // Waits until the program has ended; its exit code, -1 while it runs, -2 after a crash.
    int waitForEnd(int ms = 15000) {
        if (!process_.waitForFinished(ms)) return -1;
        return process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -2;
    }
    // Everything the program wrote to its standard error so far.
    QString log() const {
        QFile file(logFile_);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    // The user's home and the installation directory of an ordinary user.
    const QString& home() const { return home_; }
    QString installDir() const { return home_ + "/.local/opt/Korvana/"; }

    // Runs "korvana.exe --check" of the installation as the user, from the installation
    // directory; its exit code and output.
    std::pair<int, QString> korvanaCheck() const {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", home_);
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("XDG_RUNTIME_DIR", home_ + "/run");
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.setWorkingDirectory(installDir());
        p.start("setpriv", asUser() << installDir() + "korvana.exe"
                                    << "--check");
        if (!p.waitForFinished(60000)) return {-1, QString()};
        return {p.exitCode(), QString::fromUtf8(p.readAll())};
    }

  private:
    // setpriv's arguments that become the user.
    QStringList asUser() const {
        return {QString("--reuid=%1").arg(user_.pw_uid), QString("--regid=%1").arg(user_.pw_gid),
                "--init-groups"};
    }
    // The package and the home, given to the user, each made at its first run in the folder only
    // (the database server's own files in the home must keep their owner).
    bool preparePackage() { return prepareHome() && preparePackageFolder(); }
    bool prepareHome() {
        if (QFileInfo::exists(home_)) return true;
        return QDir().mkpath(home_ + "/run") && giveToUser(home_) &&
               QFile::setPermissions(home_ + "/run",
                                     QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    bool preparePackageFolder() {
        if (QFile::exists(package_ + "/setup")) return true;
        const QString built = qEnvironmentVariable("KORV_BINARY_DIR");
        QDir().mkpath(package_);
        return QFile::copy(built + demo_ + "setup.inf", package_ + "/setup.inf") &&
               QFile::copy(built + demo_ + "setup.dat", package_ + "/setup.dat") &&
               QFile::copy(built + "/app/setup", package_ + "/setup") &&
               QFile::copy(built + "/app/korvsetup.chm", package_ + "/korvsetup.chm") &&
               giveToUser(package_);
    }
    // Gives the folder and everything below it to the user.
    bool giveToUser(const QString& folder) const {
        return QProcess::execute(
                   "chown", {"-R", QString("%1:%2").arg(user_.pw_uid).arg(user_.pw_gid), folder}) ==
               0;
    }

    QString home_, package_, demo_, logFile_;
    const passwd& user_;
    bool ready_ = false;
    QProcess process_;
};

// The files below dir (trailing '/'), relative to it, sorted.
inline QStringList FilesBelow(const QString& dir) {
    QStringList files;
    QDirIterator it(dir, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) files << it.next().mid(dir.size());
    files.sort();
    return files;
}

// The files of a demo package by their paths in it, unpacked into the folder work.
inline QMap<QString, QByteArray> DemoPackageFiles(const QString& work,
                                                  DemoPackage demo = DemoPackage::Current) {
    korvpack::ExtractPackage(qEnvironmentVariable("KORV_BINARY_DIR") +
                                 (demo == DemoPackage::Current ? "/demo" : "/demo-old"),
                             work);
    QMap<QString, QByteArray> files;
    for (const QString& f : FilesBelow(work + "/")) files[f] = readFile(work + "/" + f);
    return files;
}

// What lnkinfo (liblnk-utils) reads from a link file.
inline QString LinkInfo(const QString& link) {
    QProcess p;
    p.start("lnkinfo", {link});
    p.waitForFinished(10000);
    return QString::fromUtf8(p.readAllStandardOutput());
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
    ScopedSchema(const ScopedSchema&) = delete;
    ScopedSchema& operator=(const ScopedSchema&) = delete;
    // The schema's name.
    const QString& name() const { return name_; }

  private:
    static inline int count_ = 0;
    QString name_;
};

// A connection to the installed database as the server's administrator (auto-commit on).
// Raises Exception when it does not open.
inline std::unique_ptr<TMoxZConnection> ConnectInstalled(DbServer server, const QString& database) {
    auto c = std::make_unique<TMoxZConnection>();
    DbConfigure(*c, DbSettings(server));
    c->Database = database;
    c->Connect();
    return c;
}

// The number of rows of table in the installed database.
inline int RowCount(DbServer server, const QString& database, const QString& table) {
    const auto c = ConnectInstalled(server, database);
    TZQuery q(c.get());
    q.SQL.add("select count(*) from " + table);
    q.Open();
    return q.Fields(0).AsString().toInt();
}

// The database of an installation by run on server: the MySQL schema mySqlSchema, or the
// Firebird file that the install page proposes.
inline QString InstalledDatabase(const UserSetupRun& run, DbServer server,
                                 const QString& mySqlSchema) {
    return server == DbServer::MySql ? mySqlSchema : run.installDir() + "Datenbank/KORVANA.gdb";
}

// The setup program connects on the servers' default ports, as the installed application does.
inline void ExpectDefaultPorts() {
    EXPECT_EQ(DbSettings(DbServer::MySql).port, 3306) << "the private MySQL server must use 3306";
    EXPECT_EQ(DbSettings(DbServer::Firebird).port, 3050)
        << "the private Firebird server must use 3050";
}

// Runs of the user's programs: one X server for the suite, the account, and a folder of the
// test's own that the user and the database server may search.
template <class Base = ::testing::Test>
class UserSetupTest : public Base {
  protected:
    static void SetUpTestSuite() { x_ = new XServer; }
    static void TearDownTestSuite() {
        delete x_;
        x_ = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(x_->running()) << "Xvfb and xdotool are needed";
        ASSERT_EQ(::geteuid(), 0u) << "the test creates and becomes an ordinary user";
        user_ = OrdinaryUser(account());
        ASSERT_NE(user_, nullptr);
        ASSERT_TRUE(QFile::setPermissions(dir_.path(), QFile::ReadOwner | QFile::WriteOwner |
                                                           QFile::ExeOwner | QFile::ReadOther |
                                                           QFile::ExeOther | QFile::ExeGroup));
    }

    // The account of the test's programs. A test whose run looks for running programs of its
    // user (the update: korvana.exe) takes one of its own, so that the programs other tests
    // start at the same time stay out of its sight.
    virtual const char* account() const { return "korvsetup"; }

    // Starts the setup program of the package and goes past the licence; the wizard's window,
    // empty when it did not show.
    QString startSetup(UserSetupRun& run) {
        if (!run.start()) return QString();
        const QString wizard = x_->waitForWindow("Installtion Korvana 2.3.4");
        if (wizard.isEmpty() ||
            !x_->click(wizard, wizard_points::kLicenceBoxX, wizard_points::kLicenceBoxY) ||
            !x_->click(wizard, wizard_points::kNextX, wizard_points::kButtonY))
            return QString();
        return wizard;
    }
    // Installs program files and database from the package of run on server: into the MySQL
    // schema mySqlSchema, or into the Firebird file that the page proposes in the installation's
    // folder "Datenbank" (InstalledDatabase). Over an existing installation the setup shows the
    // update page first, where the user chooses a new installation, and the user agrees to
    // replace the database. The program has ended when this returns without a fatal failure.
    void installWithDatabase(UserSetupRun& run, DbServer server, const QString& mySqlSchema,
                             bool overExisting = false) {
        using namespace wizard_points;
        const QString wizard = startSetup(run);
        ASSERT_FALSE(wizard.isEmpty()) << run.log().toStdString();
        if (overExisting) {
            ASSERT_TRUE(run.waitForLog("PageState=UPDATEKORVANA")) << run.log().toStdString();
            ASSERT_TRUE(x_->click(wizard, kNewInstallationX, kNewInstallationY));
            ASSERT_TRUE(x_->click(wizard, kNextX, kButtonY));
        }
        ASSERT_TRUE(run.waitForLog("PageState=INSTALLKORVANA")) << run.log().toStdString();
        ASSERT_TRUE(x_->click(wizard, kWithDatabaseX, kWithDatabaseY));
        if (server == DbServer::MySql) {
            ASSERT_TRUE(x_->click(wizard, kDatabaseFieldX, kDatabaseFieldY));
            ASSERT_TRUE(x_->keys(wizard, QStringList{"ctrl+a"} + keysFor(mySqlSchema)));
        } else {
            ASSERT_TRUE(x_->click(wizard, kFirebirdX, kFirebirdY));
        }
        ASSERT_TRUE(x_->click(wizard, kNextX, kButtonY));
        answer(run, "Korvana jetzt installieren?", {"Return"});
        // "Yes" lies before the focused "No".
        if (overExisting) answer(run, "existiert bereits", {"Tab", "Return"}, 1, kRunMs);
        answer(run, "Installation erfolgreich beendet.", {"Return"}, 1, kRunMs);
        ASSERT_EQ(run.waitForEnd(), 0) << run.log().toStdString();
    }

    // Answers the next message dialog with keys once the program has shown text `times` times
    // (waiting up to ms).
    static void answer(UserSetupRun& run, const QString& text, const QStringList& keys,
                       int times = 1, int ms = 30000) {
        ASSERT_TRUE(run.waitForLog(text, times, ms)) << run.log().toStdString();
        const QString dialog = x_->waitForWindow("Systemmeldung");
        ASSERT_FALSE(dialog.isEmpty());
        ASSERT_TRUE(x_->keys(dialog, keys));
    }

    static inline XServer* x_ = nullptr;
    TempDir dir_;
    const passwd* user_ = nullptr;
};
