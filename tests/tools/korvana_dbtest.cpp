// korvana.exe --check against a database made from the shipped script on each real server: the
// built program is copied into an installation folder of its own as korvana.exe, with
// etc/settings.dat written as the setup writes it (INI writer, scrambled password).
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QFile>
#include <QProcess>
#include <map>
#include <memory>

#include "support/FileContent.h"
#include "support/ProductSchema.h"
#include "support/TempDir.h"
#include "util/IniFile.h"
#include "util/Scramble.h"

namespace {

// The program as the build made it.
QString BuiltProgram() {
    return qEnvironmentVariable("KORV_BINARY_DIR") + QStringLiteral("/tools/korvana/korvana");
}

// A port on which nothing listens.
int FreePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), length) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    return port;
}

struct RunResult {
    int code = -1;
    QString out, err;
};

// The connection settings in the order the setup writes them.
struct SettingsFile {
    QString server, database, user, password, protocol;
    bool useSSL = false;
    QString key, cert, ca;
    QString port;  // DBPORT, written only when not empty
};

// One product schema per server for the whole suite (made once: the Firebird script is slow);
// each test starts from the same rows.
class Korvana : public ::testing::TestWithParam<DbServer> {
  protected:
    static std::map<DbServer, std::unique_ptr<ProductSchema>>& Schemas() {
        static std::map<DbServer, std::unique_ptr<ProductSchema>> schemas;
        return schemas;
    }
    static void TearDownTestSuite() { Schemas().clear(); }

    void SetUp() override {
        settings_ = DbSettings(GetParam());
        ASSERT_FALSE(HasFailure()) << "the test servers are not configured";
        std::unique_ptr<ProductSchema>& schema = Schemas()[GetParam()];
        if (!schema) schema = std::make_unique<ProductSchema>(GetParam());
        ASSERT_EQ(schema->error(), QString());
        database_ = schema->connect()->Database;
        Exec({"delete from KRVHYDRANTEN", "delete from SYS_PRG_DB_VERSION",
              "delete from SYSUSERPARAMS", "delete from KRVBENUTZER",
              "delete from KRVFEUERWEHREN"});
        const QString program = dir_.file(QStringLiteral("korvana.exe"));
        ASSERT_TRUE(QFile::copy(BuiltProgram(), program)) << BuiltProgram().toStdString();
        QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        Exec({
            "insert into KRVFEUERWEHREN (ID, BEZEICHNUNG, DIENSTSTELLE, FEUERWEHR) values "
            "(10000000, 'Freiwillige Feuerwehr', 'Meine Stadt', 'Meine Gemeinde')",
            "insert into KRVFEUERWEHREN (ID, BEZEICHNUNG, DIENSTSTELLE, FEUERWEHR) values "
            "(20000000, 'Löschzug', 'Süd', 'Nordheim')",
            "insert into KRVBENUTZER (ID, NAME, PASSWORD) values ('ADMIN', 'Administrator', '" +
                ScrambleValue(QStringLiteral("kelpo")) + "')",
            "insert into SYSUSERPARAMS (ID, FEUERWEHRNUMMER) values ('ADMIN', 20000000)",
            "insert into SYS_PRG_DB_VERSION (ID, PRG_VERSION, DB_VERSION, PRG_BUILD_NR) values "
            "('DEF', '2.3.4', '2.3', 1250)",
            "insert into KRVHYDRANTEN (ID) values (1)",
            "insert into KRVHYDRANTEN (ID) values (2)",
        });
    }

    bool IsMySql() const { return GetParam() == DbServer::MySql; }
    const DbServerSettings& Settings() const { return settings_; }
    const QString& Database() const { return database_; }
    // Runs statements, each committed, on the suite's database.
    void Exec(std::initializer_list<QString> statements) const {
        auto c = Schemas().at(GetParam())->connect(true);
        for (const QString& statement : statements) c->ExecuteDirect(statement);
    }

    // Settings that reach the test's database as the server's administrator.
    SettingsFile Good() const {
        SettingsFile s;
        s.server = Settings().host;
        s.database = Database();
        s.user = Settings().user;
        s.password = Settings().password;
        s.protocol = IsMySql() ? QStringLiteral("mysql") : QStringLiteral("firebird-1.5");
        const int defaultPort = IsMySql() ? 3306 : 3050;
        if (Settings().port != defaultPort) s.port = QString::number(Settings().port);
        return s;
    }

    void WriteSettings(const SettingsFile& s) {
        const QString file = dir_.file(QStringLiteral("etc/settings.dat"));
        QDir().mkpath(dir_.file(QStringLiteral("etc")));
        QFile::remove(file);
        const QString section = QStringLiteral("DBLOGIN");
        const std::pair<const char*, QString> keys[] = {
            {"DBSERVER", s.server},
            {"DBNAME", s.database},
            {"USERNAME", s.user},
            {"PASSWORT", ScrambleValue(s.password)},
            {"UseStandardVerb", QStringLiteral("False")},
            {"UseSSL", s.useSSL ? QStringLiteral("True") : QStringLiteral("False")},
            {"SSL_ClientKey", s.key},
            {"SSL_ClientCert", s.cert},
            {"SSL_ClientCA", s.ca},
            {"DB_PROTOKOLL", s.protocol},
        };
        for (const auto& [key, value] : keys)
            ASSERT_TRUE(WriteIniValue(file, section, QLatin1String(key), value)) << key;
        if (!s.port.isEmpty()) {
            ASSERT_TRUE(WriteIniValue(file, section, "DBPORT", s.port));
        }
    }

    // Runs korvana.exe with arguments; KORVANA_PASSWORD is passwordEnv (unset when null).
    RunResult Check(const QStringList& arguments = {"--check"},
                    const QString& passwordEnv = QString()) const {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("KORVANA_PASSWORD"));
        if (!passwordEnv.isNull()) env.insert(QStringLiteral("KORVANA_PASSWORD"), passwordEnv);
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        p.setProcessEnvironment(env);
        p.start(dir_.file(QStringLiteral("korvana.exe")), arguments);
        RunResult run;
        if (!p.waitForFinished(60000)) {
            p.kill();
            p.waitForFinished();
            ADD_FAILURE() << "korvana.exe did not end";
            return run;
        }
        run.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        run.out = QString::fromUtf8(p.readAllStandardOutput());
        run.err = QString::fromUtf8(p.readAllStandardError());
        return run;
    }

    DbServerSettings settings_;
    QString database_;
    TempDir dir_;
};

// The facts of ADMIN's fire brigade, the version record and the row counts, and the login with
// the initial password.
TEST_P(Korvana, CheckPrintsTheFactsAndLogsInWithTheInitialPassword) {
    WriteSettings(Good());
    const RunResult run = Check();
    EXPECT_EQ(run.code, 0) << run.out.toStdString() << run.err.toStdString();
    for (const char* line : {"Datenbank: ", "Feuerwehr: 20000000 Löschzug Süd Nordheim",
                             "Programmversion: 2.3.4 (Build 1250)", "Datenbankversion: 2.3",
                             "Hydranten: 2", "Mitglieder: 0", "Anmeldung als ADMIN: erfolgreich"})
        EXPECT_TRUE(run.out.contains(QString::fromUtf8(line))) << line << "\n"
                                                               << run.out.toStdString();
    EXPECT_TRUE(run.out.contains(Database())) << run.out.toStdString();
    EXPECT_TRUE(run.err.isEmpty()) << run.err.toStdString();
}

// Without a usable parameter of ADMIN the first fire brigade is shown; a database without a
// version record still connects and logs in.
TEST_P(Korvana, FirstFireBrigadeWithoutParameterAndNoVersionRecord) {
    Exec({"delete from SYSUSERPARAMS", "delete from SYS_PRG_DB_VERSION"});
    WriteSettings(Good());
    const RunResult run = Check();
    EXPECT_EQ(run.code, 0) << run.out.toStdString() << run.err.toStdString();
    EXPECT_TRUE(run.out.contains(
        QString::fromUtf8("Feuerwehr: 10000000 Freiwillige Feuerwehr Meine Stadt Meine Gemeinde")))
        << run.out.toStdString();
    EXPECT_TRUE(run.out.contains(QString::fromUtf8("Programmversion: kein Versionsdatensatz")))
        << run.out.toStdString();
}

// Every way the check can fail gives exit code 1 and a message that says why.
TEST_P(Korvana, FailuresGiveExitCodeOneAndSayWhy) {
    struct Case {
        const char* name;
        std::function<void(SettingsFile&)> settings;  // null: no settings file at all
        QStringList arguments;
        QString passwordEnv;
        const char* expected;  // in standard output or standard error
    };
    const int freePort = FreePort();
    const Case cases[] = {
        {"wrong password",
         [](SettingsFile&) {},
         {"--check"},
         "kelp",
         "Anmeldung als ADMIN: Das Passwort des Benutzers ADMIN ist falsch."},
        {"wrong password from the environment",
         [](SettingsFile&) {},
         {"--check"},
         "Kelpo",
         "Das Passwort des Benutzers ADMIN ist falsch."},
        {"empty password",
         [](SettingsFile&) {},
         {"--check"},
         "",
         "Das Passwort des Benutzers ADMIN ist falsch."},
        {"no settings file", nullptr, {"--check"}, {}, "sind nicht vorhanden."},
        {"server down (nothing on the port)",
         [freePort](SettingsFile& s) { s.port = QString::number(freePort); },
         {"--check"},
         {},
         "Die Verbindung zur Datenbank konnte nicht hergestellt werden."},
        {"wrong database password",
         [](SettingsFile& s) { s.password += "x"; },
         {"--check"},
         {},
         "Die Verbindung zur Datenbank konnte nicht hergestellt werden."},
        {"port that is none",
         [](SettingsFile& s) { s.port = "33o6"; },
         {"--check"},
         {},
         "nennen keinen gültigen Port (DBPORT=33o6)."},
        {"no database named",
         [](SettingsFile& s) { s.database.clear(); },
         {"--check"},
         {},
         "nennen keine Datenbank (DBNAME)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(dir_.file(QStringLiteral("etc/settings.dat")));
        if (c.settings) {
            SettingsFile s = Good();
            c.settings(s);
            WriteSettings(s);
        }
        const RunResult run = Check(c.arguments, c.passwordEnv);
        EXPECT_EQ(run.code, 1) << run.out.toStdString() << run.err.toStdString();
        EXPECT_TRUE((run.out + run.err).contains(QString::fromUtf8(c.expected)))
            << run.out.toStdString() << run.err.toStdString();
    }
    // The password is the user's, not a database's: a right one from the environment logs in.
    WriteSettings(Good());
    EXPECT_EQ(Check({"--check"}, "kelpo").code, 0);
}

// A locked ADMIN and a database without ADMIN are refused; a password changed by the program's
// users is what counts.
TEST_P(Korvana, LoginFollowsTheUserTable) {
    WriteSettings(Good());
    Exec({"update KRVBENUTZER set PASSWORD='" + ScrambleValue(QStringLiteral("Wache 7!")) + "'"});
    EXPECT_EQ(Check({"--check"}, "Wache 7!").code, 0);
    EXPECT_EQ(Check().code, 1);
    Exec({"update KRVBENUTZER set KZ_GESPERRT='T'"});
    RunResult run = Check({"--check"}, "Wache 7!");
    EXPECT_EQ(run.code, 1);
    EXPECT_TRUE(run.out.contains(QString::fromUtf8("Der Benutzer ADMIN ist gesperrt.")))
        << run.out.toStdString();
    Exec({"delete from KRVBENUTZER"});
    run = Check();
    EXPECT_EQ(run.code, 1);
    EXPECT_TRUE(run.out.contains(QString::fromUtf8("nicht angelegt"))) << run.out.toStdString();
}

// MySQL with SSL: a user that must present a client certificate logs in only when UseSSL and the
// files of settings.dat are used. Firebird ignores the SSL keys.
TEST_P(Korvana, SslSettingsReachMySqlAndAreIgnoredForFirebird) {
    SettingsFile s = Good();
    if (!IsMySql()) {
        s.useSSL = true;
        s.key = s.cert = s.ca = QStringLiteral("/nirgends/datei.pem");
        WriteSettings(s);
        const RunResult run = Check();
        EXPECT_EQ(run.code, 0) << run.out.toStdString() << run.err.toStdString();
        return;
    }
    s.user = Settings().x509User;
    s.password.clear();
    s.key = Settings().sslKey;
    s.cert = Settings().sslCert;
    s.ca = Settings().sslCa;
    WriteSettings(s);
    EXPECT_EQ(Check().code, 1) << "without UseSSL the certificate must not be sent";
    s.useSSL = true;
    WriteSettings(s);
    const RunResult run = Check();
    EXPECT_EQ(run.code, 0) << run.out.toStdString() << run.err.toStdString();
}

// The command line: usage with --help, exit code 2 for what it does not know.
TEST(KorvanaCommandLine, UsageAndWrongArguments) {
    TempDir dir;
    const QString program = dir.file(QStringLiteral("korvana.exe"));
    ASSERT_TRUE(QFile::copy(BuiltProgram(), program));
    auto run = [&](const QStringList& args) {
        QProcess p;
        p.start(program, args);
        p.waitForFinished(30000);
        return std::make_pair(
            p.exitCode(), QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError()));
    };
    auto [code, text] = run({"--help"});
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(text.contains("--check")) << text.toStdString();
    std::tie(code, text) = run({"--check", "--verbose"});
    EXPECT_EQ(code, 2);
    EXPECT_TRUE(text.contains("--verbose")) << text.toStdString();
    // The password never travels on the command line, where every account could read it.
    for (const QStringList& args :
         {QStringList{"--password=kelpo"}, QStringList{"--check", "--password=kelpo"},
          QStringList{"--check", "--password", "kelpo"}}) {
        std::tie(code, text) = run(args);
        EXPECT_EQ(code, 2) << args.join(' ').toStdString();
        EXPECT_TRUE(text.contains("--password")) << text.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Servers, Korvana, KORV_DB_SERVERS);

}  // namespace
