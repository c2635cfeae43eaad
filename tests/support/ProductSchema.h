#pragma once
// Tests on the product schema. A database that the shipped script (data/MYSQL_KORVANA.SQL,
// data/FB_KORVANA.SQL) has just built from a clean state on one of the private test servers, run
// the way the database creation runs it: line by line, a statement sent on its first line with a
// semicolon, each statement committed, and on MySQL the script's own CREATE DATABASE and USE
// lines naming the test's schema.
//
// ProductSchemaTest is the fixture of tests that run once per server:
//   class MyTest : public ProductSchemaTest {};
//   TEST_P(MyTest, Something) { auto c = OpenConnection(); ... }
//   INSTANTIATE_TEST_SUITE_P(Servers, MyTest, KORV_DB_SERVERS);
// ProductSchema makes one such database on its own, for a test that needs both servers at once.

#include <QFile>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <memory>

#include "db/ConnectionSetup.h"
#include "db/SqlScript.h"
#include "support/DbServers.h"

// The path of a shipped schema script.
inline QString SchemaScriptPath(bool mysql) {
    return qEnvironmentVariable("KORV_SOURCE_DIR") +
           (mysql ? QStringLiteral("/data/MYSQL_KORVANA.SQL")
                  : QStringLiteral("/data/FB_KORVANA.SQL"));
}

// Runs the shipped script of the server into database. The connection c is configured for the
// server but not connected. A MySQL schema of that name is dropped first and made anew by the
// script's CREATE DATABASE statement, unless schemaExists: then the schema stays and that
// statement is not sent, as for an existing schema. A Firebird database must exist. script
// names another script of the same form (empty: the shipped one). Raises Exception.
inline void RunSchemaScript(TZConnection& c, bool mysql, const QString& database,
                            bool schemaExists = false, const QString& script = QString()) {
    const QString path = script.isEmpty() ? SchemaScriptPath(mysql) : script;
    QStringList lines;
    if (!LoadScriptLines(path, lines)) throw Exception(QStringLiteral("cannot read ") + path);
    if (mysql) {
        c.Database.clear();
        c.Connect();
        if (!schemaExists)
            c.ExecuteDirect(QStringLiteral("DROP DATABASE IF EXISTS `%1`").arg(database));
        TrimToCreateStatement(lines);
    } else {
        c.Database = database;
        c.Connect();
    }
    SqlStatementBuffer statement;
    bool skip = false;
    for (QString line : lines) {
        if (mysql && IsCreateDatabaseLine(line)) {
            line = WithSchemaName(line, database);
            skip = schemaExists;
        }
        if (mysql && IsUseDatabaseLine(line)) line = WithSchemaName(line, database);
        if (statement.addLine(line)) {
            if (!skip) c.ExecuteDirect(statement.text());
            skip = false;
            statement.clear();
        }
    }
    c.Disconnect();
}

// The connection fields of the update page for database on the server of settings.
inline TConnectionParams ConnectionParamsFor(const DbServerSettings& settings,
                                             const QString& database, bool mySql) {
    TConnectionParams p;
    p.hostName = settings.host;
    p.user = settings.user;
    p.password = settings.password;
    p.database = database;
    p.mySql = mySql;
    return p;
}

// A fixture whose database holds the product schema.
class ProductSchemaTest : public DbTest {
  protected:
    void SetUp() override {
        DbTest::SetUp();
        if (HasFatalFailure()) return;
        try {
            TMoxZConnection c;
            Configure(c);
            RunSchemaScript(c, IsMySql(), Database());
        } catch (const Exception& e) {
            GTEST_FAIL() << "the schema script failed: " << e.message().toStdString();
        }
    }
};

// A product schema of its own on one server, removed again at the end.
class ProductSchema {
  public:
    // Creates it; error() tells why when that failed (missing settings included).
    explicit ProductSchema(DbServer server) : server_(server), settings_(DbSettings(server)) {
        const QString unique = QUuid::createUuid().toString(QUuid::Id128).left(12);
        database_ = server == DbServer::MySql
                        ? QStringLiteral("korv_s_") + unique
                        : settings_.fbDir + QStringLiteral("/s_") + unique + QStringLiteral(".fdb");
        try {
            TMoxZConnection c;
            DbConfigure(c, settings_);
            if (server == DbServer::Firebird) {
                c.Database = database_;
                c.Properties.add(CreateNewDatabaseLine(c));
                c.Connect();
                c.Disconnect();
                c.Properties.clear();
            }
            created_ = true;
            RunSchemaScript(c, server == DbServer::MySql, database_);
        } catch (const Exception& e) {
            error_ = e.message();
        }
    }
    // Drops the schema or deletes the database file.
    ~ProductSchema() {
        if (!created_) return;
        try {
            if (server_ == DbServer::MySql) {
                TMoxZConnection c;
                DbConfigure(c, settings_);
                c.Connect();
                c.ExecuteDirect(QStringLiteral("DROP DATABASE IF EXISTS `%1`").arg(database_));
            } else {
                QFile::remove(database_);
            }
        } catch (...) {
        }
    }
    ProductSchema(const ProductSchema&) = delete;
    ProductSchema& operator=(const ProductSchema&) = delete;

    // Why the creation failed; empty when it succeeded.
    const QString& error() const { return error_; }
    // The schema name (MySQL) or the database file (Firebird).
    const QString& database() const { return database_; }
    // A new open connection to the schema.
    std::unique_ptr<TMoxZConnection> connect(bool autoCommit = true) const {
        auto c = std::make_unique<TMoxZConnection>();
        DbConfigure(*c, settings_);
        c->Database = database_;
        c->AutoCommit = autoCommit;
        c->TransactIsolationLevel = TZTransactIsolationLevel::tiReadCommitted;
        c->Connect();
        return c;
    }

  private:
    DbServer server_;
    DbServerSettings settings_;
    QString database_;
    QString error_;
    bool created_ = false;
};
