// The database creation of an installation on both servers, from the shipped scripts.

#include <gtest/gtest.h>

#include <QUuid>

#include "install/DatabaseCreation.h"
#include "support/DatabaseSteps.h"

namespace {

// A display that records the status texts.
class RecordingProgress : public NoRunProgress {
  public:
    void setStatus(const QString& text) override { statuses.append(text); }
    QStringList statuses;
};

class DatabaseCreationTest : public StepsFixture<DbTest> {
  protected:
    // The product tables and views of the test's database, upper case, sorted.
    QStringList ProductObjects() {
        auto c = OpenConnection();
        StringList names;
        c->GetTableNames(QString(), names);
        QStringList product;
        for (const QString& n : names)
            if (IsProductObjectName(n)) product << n.toUpper();
        product.sort();
        return product;
    }
    // Replaces the shipped script of the server by lines.
    void WriteScript(const QString& text) {
        QFile file(DbFile(IsMySql() ? "MYSQL_KORVANA.SQL" : "FB_KORVANA.SQL"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text.toUtf8());
    }
    // Runs the server's creation step for the test's database (the MySQL schema exists).
    bool Create() {
        return IsMySql() ? CreateMySQLDatabase(Params(), InstallDir(), true, progress)
                         : CreateFirebirdDatabase(Params(), InstallDir(), progress, ask_);
    }
    RecordingProgress progress;
};

// An existing MySQL schema loses the product's tables and views and keeps the others; the
// script then builds the whole product schema in it.
TEST_P(DatabaseCreationTest, ExistingMySqlSchemaIsEmptiedOfTheProduct) {
    if (!IsMySql()) GTEST_SKIP() << "MySQL only";
    Exec({"CREATE TABLE KRVMITGLIED (ID INTEGER)", "CREATE TABLE SYSPARAMS (ID INTEGER)",
          "CREATE TABLE krvalt (ID INTEGER)",
          "CREATE VIEW VIEW_KRVMITGLIED AS SELECT ID FROM "
          "KRVMITGLIED",
          "CREATE TABLE ABC (ID INTEGER)", "INSERT INTO ABC VALUES (1)"});
    ASSERT_TRUE(Create()) << dialogs_.texts().join('\n').toStdString();
    EXPECT_TRUE(dialogs_.texts().isEmpty());
    EXPECT_EQ(progress.statuses, (QStringList{"Erstelle Datenbank. Bitte warten...",
                                              "Datenbank erfolgreich erstellt"}));
    const QStringList objects = ProductObjects();
    EXPECT_FALSE(objects.contains("KRVALT"));
    EXPECT_FALSE(objects.contains("KRVMITGLIED"));  // not a table of the script
    EXPECT_TRUE(objects.contains("SYS_PRG_DB_VERSION"));
    EXPECT_GT(objects.size(), 50);
    EXPECT_EQ(Rows("select ID from ABC"), QStringList{"1"});
}

// A new MySQL schema whose name holds a backquote, a quote and a semicolon is created under
// exactly that name, and the grant for a user with a quote and a backslash names it correctly.
TEST_P(DatabaseCreationTest, NewMySqlSchemaWithAnOddName) {
    if (!IsMySql()) GTEST_SKIP() << "MySQL only";
    const QString unique = QUuid::createUuid().toString(QUuid::Id128).left(8);
    const QString schema = "korv_n`x'y;" + unique;
    const QString user = "korv_g'x\\" + unique;
    const QString userText = "'" + QString(user).replace("\\", "\\\\").replace("'", "''") + "'";
    TConnectionParams params = Params();
    params.database = schema;
    const bool created = CreateMySQLDatabase(params, InstallDir(), false, progress);
    TMoxZConnection admin;
    DbConfigure(admin, Settings());
    admin.Connect();
    StringList grants;
    try {
        admin.ExecuteDirect("CREATE USER " + userText + "@'%'");
        admin.ExecuteDirect(GrantStatement(schema, user));
        TZQuery q(&admin);
        q.SQL.add("SHOW GRANTS FOR " + userText + "@'%'");
        q.Open();
        for (; !q.Eof(); q.Next()) grants.add(q.Fields(0).AsString());
    } catch (const Exception& e) {
        ADD_FAILURE() << e.message().toStdString();
    }
    admin.ExecuteDirect("DROP USER IF EXISTS " + userText + "@'%'");
    TMoxZConnection inSchema;
    DbConfigure(inSchema, Settings());
    inSchema.Database = schema;
    StringList tables;
    try {
        inSchema.Connect();
        inSchema.GetTableNames(QString(), tables);
    } catch (const Exception& e) {
        ADD_FAILURE() << e.message().toStdString();
    }
    admin.ExecuteDirect("DROP DATABASE IF EXISTS `" + QString(schema).replace("`", "``") + "`");
    EXPECT_TRUE(created) << dialogs_.texts().join('\n').toStdString();
    EXPECT_GT(tables.count(), 50);
    EXPECT_TRUE(grants.text().contains("ON `korv\\_n``x'y;" + unique + "`.*"))
        << grants.text().toStdString();
}

// The server's global sql_mode set to mode for the life of the object (new sessions take it), the
// old one put back at the end.
class ScopedGlobalSqlMode {
  public:
    ScopedGlobalSqlMode(const DbServerSettings& settings, const QString& mode) {
        DbConfigure(admin_, settings);
        admin_.Connect();
        old_ = SelectRows(admin_, "SELECT @@GLOBAL.sql_mode").value(0);
        admin_.ExecuteDirect("SET GLOBAL sql_mode = '" + mode + "'");
    }
    ~ScopedGlobalSqlMode() {
        try {
            admin_.ExecuteDirect("SET GLOBAL sql_mode = '" + old_ + "'");
        } catch (const Exception& e) {
            ADD_FAILURE() << "the server's sql_mode stays changed: " << e.message().toStdString();
        }
    }
    ScopedGlobalSqlMode(const ScopedGlobalSqlMode&) = delete;
    ScopedGlobalSqlMode& operator=(const ScopedGlobalSqlMode&) = delete;

  private:
    TMoxZConnection admin_;
    QString old_;
};

// On a server whose mode lets GRANT create accounts, the creation of a new schema creates no
// account: neither the server's administrator without a password nor a login with one gets an
// account at '%'; an account at '%' that exists keeps its own password and reaches the schema.
TEST_P(DatabaseCreationTest, NewSchemaLeavesNoAccountWithoutPassword) {
    if (!IsMySql()) GTEST_SKIP() << "MySQL only";
    const struct {
        const char* name;
        bool ownLogin;          // a login of the test's own with a password, else the server's
        const char* atAnyHost;  // the password of the login's account at '%' before, or none
    } cases[] = {{"administrator without password", false, nullptr},
                 {"login with password", true, nullptr},
                 {"login with an account at any host", true, "alt-Kennwort"}};
    TMoxZConnection admin;
    DbConfigure(admin, Settings());
    admin.Connect();
    const auto withoutPassword = [&admin] {
        return SelectRows(admin,
                          "SELECT CONCAT(User, '@', Host) FROM mysql.user "
                          "WHERE authentication_string = '' ORDER BY 1");
    };
    // Opens a connection of login with password to schema: empty, or the server's message when
    // it does not open.
    const auto loginError = [this](const QString& login, const QString& password,
                                   const QString& schema) {
        TMoxZConnection c;
        DbConfigure(c, Settings());
        c.User = login;
        c.Password = password;
        c.Database = schema;
        try {
            c.Connect();
            return QString();
        } catch (const Exception& e) {
            return e.message();
        }
    };
    const ScopedGlobalSqlMode noMode(Settings(), "");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString unique = QUuid::createUuid().toString(QUuid::Id128).left(8);
        const QString schema = "korv_grant_" + unique;
        TConnectionParams params = Params();
        params.database = schema;
        if (c.ownLogin) {
            params.user = "korv_grant_" + unique;
            params.password = "Seite'\\Kennwort";
            const QString account = "'" + params.user + "'";
            const QString password = "'Seite''\\\\Kennwort'";
            for (const char* host : {"localhost", "127.0.0.1"})
                admin.ExecuteDirect(
                    QString("CREATE USER %1@'%2' IDENTIFIED BY %3; ").arg(account, host, password));
            for (const char* host : {"localhost", "127.0.0.1"})
                admin.ExecuteDirect(QString("GRANT ALL PRIVILEGES ON *.* TO %1@'%2' WITH GRANT "
                                            "OPTION")
                                        .arg(account, host));
            if (c.atAnyHost)
                admin.ExecuteDirect(
                    QString("CREATE USER %1@'%' IDENTIFIED BY '%2'").arg(account, c.atAnyHost));
        }
        const QStringList before = withoutPassword();
        const bool created = CreateMySQLDatabase(params, InstallDir(), false, progress);
        const QStringList after = withoutPassword();
        QString atAnyHost;  // the server's message when the login at '%' fails
        if (c.ownLogin) {
            // Only the account at '%' is left to log in with.
            for (const char* host : {"localhost", "127.0.0.1"})
                admin.ExecuteDirect(QString("DROP USER '%1'@'%2'").arg(params.user, host));
            atAnyHost =
                loginError(params.user, c.atAnyHost ? c.atAnyHost : params.password, schema);
            admin.ExecuteDirect("DROP USER IF EXISTS '" + params.user + "'@'%'");
        }
        admin.ExecuteDirect("DROP DATABASE IF EXISTS `" + schema + "`");
        for (const QString& account : after)
            if (!before.contains(account))
                admin.ExecuteDirect("DROP USER IF EXISTS '" + account.section('@', 0, 0) + "'@'" +
                                    account.section('@', 1) + "'");
        EXPECT_TRUE(created) << dialogs_.texts().join('\n').toStdString();
        EXPECT_EQ(after.join(", ").toStdString(), before.join(", ").toStdString());
        // Only an account that was there reaches the schema from any host.
        if (c.ownLogin) {
            EXPECT_EQ(atAnyHost.isEmpty(), c.atAnyHost != nullptr) << atAnyHost.toStdString();
        }
    }
}

// An existing Firebird database file is not lost: the user is asked, "Nein" keeps it and stops,
// "Ja" moves it aside and creates the new database in its place.
TEST_P(DatabaseCreationTest, ExistingFirebirdFileIsMovedAsideAfterAsking) {
    if (IsMySql()) GTEST_SKIP() << "Firebird only";
    Exec({"CREATE TABLE BRIGADE_DATA (ID INTEGER)", "INSERT INTO BRIGADE_DATA VALUES (42)"});
    dialogs_.push("NO");
    EXPECT_FALSE(Create());
    ASSERT_EQ(dialogs_.shown().size(), 1);
    EXPECT_TRUE(dialogs_.shown().at(0).lines.join('\n').contains(Database()));
    EXPECT_EQ(progress.statuses.last(), "Datenbank konnte nicht erstellt werden");
    EXPECT_EQ(Rows("select ID from BRIGADE_DATA"), QStringList{"42"});

    dialogs_.clearShown();
    dialogs_.push("YES");
    ASSERT_TRUE(Create()) << dialogs_.texts().join('\n').toStdString();
    EXPECT_EQ(dialogs_.shown().size(), 1);
    EXPECT_EQ(progress.statuses.last(), "Datenbank erfolgreich erstellt");
    EXPECT_GT(ProductObjects().size(), 50);
    const QFileInfo file(Database());
    const QStringList aside = QDir(file.path()).entryList({file.fileName() + ".*.bak"});
    ASSERT_EQ(aside.size(), 1);
    // The old file is intact under its new name.
    TMoxZConnection old;
    DbConfigure(old, Settings());
    old.Database = file.path() + '/' + aside.at(0);
    old.Connect();
    TZQuery q(&old);
    q.SQL.add("select ID from BRIGADE_DATA");
    q.Open();
    EXPECT_EQ(q.Fields(0).AsString(), "42");
}

// Only a file of this machine is moved aside, and only for a server on this machine. 0.0.0.0
// reaches the test's server here but is none of the names by which the setup knows this
// machine: it stands for a server elsewhere, whose path says nothing about the files here. A
// folder at the path is never moved. The user would agree to every question.
TEST_P(DatabaseCreationTest, OnlyALocalFirebirdFileIsMovedAside) {
    if (IsMySql()) GTEST_SKIP() << "Firebird only";
    Exec({"CREATE TABLE BRIGADE_DATA (ID INTEGER)", "INSERT INTO BRIGADE_DATA VALUES (42)"});
    const QFileInfo file(Database());
    const auto asideCount = [&file] {
        return QDir(file.path()).entryList({file.fileName() + ".*.bak"}, QDir::AllEntries).size();
    };
    TConnectionParams elsewhere = Params();
    elsewhere.hostName = "0.0.0.0";

    // The host reaches the server: a new database is created through it.
    elsewhere.database = Database() + ".fern.fdb";
    const bool created = CreateFirebirdDatabase(elsewhere, InstallDir(), progress, ask_);
    DropFirebirdDatabase(elsewhere.database);
    ASSERT_TRUE(created) << dialogs_.texts().join('\n').toStdString();

    // The same path as a local file: left alone, no question; the server refuses to overwrite.
    elsewhere.database = Database();
    dialogs_.clearShown();
    dialogs_.push("YES");
    EXPECT_FALSE(CreateFirebirdDatabase(elsewhere, InstallDir(), progress, ask_));
    EXPECT_FALSE(dialogs_.texts().join('\n').contains("existiert bereits"));
    EXPECT_EQ(asideCount(), 0);
    EXPECT_EQ(Rows("select ID from BRIGADE_DATA"), QStringList{"42"});

    // A folder at the path of a local server.
    TConnectionParams folder = Params();
    folder.database = Database() + ".ordner";
    ASSERT_TRUE(QDir().mkpath(folder.database + "/inhalt"));
    dialogs_.clearShown();
    dialogs_.push("YES");
    EXPECT_FALSE(CreateFirebirdDatabase(folder, InstallDir(), progress, ask_));
    EXPECT_FALSE(dialogs_.texts().join('\n').contains("existiert bereits"));
    EXPECT_TRUE(QFileInfo(folder.database + "/inhalt").isDir());
    EXPECT_EQ(QDir(file.path()).entryList({file.fileName() + ".ordner.*"}, QDir::AllEntries),
              QStringList{});
    QDir(folder.database).removeRecursively();
}

// A database made for a migration writes without forced writes until the caller ends that; one
// made by an installation has them from the start.
TEST_P(DatabaseCreationTest, FirebirdForcedWritesDeferredUntilEnded) {
    if (IsMySql()) GTEST_SKIP() << "Firebird only";
    const QString forcedWrites = "select MON$FORCED_WRITES from MON$DATABASE";
    SchemaStepOptions options;
    options.confirmExistingFirebirdFile = false;
    options.deferFirebirdWrites = true;
    ASSERT_TRUE(CreateFirebirdDatabase(Params(), InstallDir(), progress, ask_, options))
        << dialogs_.texts().join('\n').toStdString();
    EXPECT_GT(ProductObjects().size(), 50);
    EXPECT_EQ(Rows(forcedWrites), QStringList{"0"});
    EndDeferredFirebirdWrites(Params());
    EXPECT_EQ(Rows(forcedWrites), QStringList{"1"});
    EndDeferredFirebirdWrites(Params());  // nothing left to end
    EXPECT_EQ(Rows(forcedWrites), QStringList{"1"});

    options.deferFirebirdWrites = false;
    ASSERT_TRUE(CreateFirebirdDatabase(Params(), InstallDir(), progress, ask_, options));
    EXPECT_EQ(Rows(forcedWrites), QStringList{"1"});
}

// A failing statement ends the script: what ran before stays, the error is reported and the
// status says so. A missing script and a login that fails are reported as well.
TEST_P(DatabaseCreationTest, Failures) {
    if (!IsMySql()) {
        dialogs_.push("YES");  // the test's own (empty) database file is in the way
    }
    WriteScript(QString::fromUtf8("\xEF\xBB\xBF") +
                (IsMySql() ? "CREATE DATABASE `KORVANA`;\r\nUSE `KORVANA`;\r\n" : "") +
                "-- tables\r\nCREATE TABLE KRVA (ID INTEGER);\r\nCREATE TABLE KRVB (ID "
                "NOSUCHTYPE);\r\nCREATE TABLE KRVC (ID INTEGER);\r\n");
    EXPECT_FALSE(Create());
    EXPECT_EQ(ProductObjects(), QStringList{"KRVA"});
    EXPECT_EQ(progress.statuses.last(), "Datenbank konnte nicht erstellt werden");
    EXPECT_EQ(dialogs_.shown().size(), IsMySql() ? 1 : 2);

    dialogs_.clearShown();
    QFile::remove(DbFile(IsMySql() ? "MYSQL_KORVANA.SQL" : "FB_KORVANA.SQL"));
    if (!IsMySql()) dialogs_.push("YES");
    EXPECT_FALSE(Create());
    EXPECT_TRUE(dialogs_.texts().join('\n').contains("konnte nicht gelesen werden"));

    dialogs_.clearShown();
    TConnectionParams wrong = Params();
    wrong.password = "falsch";
    if (!IsMySql()) wrong.database = Database() + ".neu.fdb";
    EXPECT_FALSE(IsMySql() ? CreateMySQLDatabase(wrong, InstallDir(), true, progress)
                           : CreateFirebirdDatabase(wrong, InstallDir(), progress, ask_));
    EXPECT_TRUE(dialogs_.texts().join('\n').contains(
        "Es konnte keine Verbindung zur Datenbank aufgebaut werden"));
    EXPECT_FALSE(QFile::exists(Database() + ".neu.fdb"));
}

INSTANTIATE_TEST_SUITE_P(Servers, DatabaseCreationTest, KORV_DB_SERVERS);

}  // namespace
