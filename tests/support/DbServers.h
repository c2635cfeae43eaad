#pragma once
// The private test servers (scripts/servers.sh writes their settings to run/servers.env, which
// scripts/test.sh exports). Database tests run against both servers as a parameter table:
//
//   class MyTest : public DbTest {};
//   TEST_P(MyTest, Something) { auto c = OpenConnection(); ... }
//   INSTANTIATE_TEST_SUITE_P(Servers, MyTest, KORV_DB_SERVERS);
//
// Each test gets its own MySQL schema or Firebird database file, dropped again afterwards. A
// missing server setting FAILS the test (it is never skipped). Header-only: link korv_sql.

#include <gtest/gtest.h>
#include <ibase.h>

#include <QAtomicInt>
#include <QCoreApplication>
#include <QFile>
#include <QRandomGenerator>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

#include "sql/ZConnection.h"
#include "sql/ZQuery.h"
#include "util/Errors.h"

// The two server kinds.
enum class DbServer { MySql, Firebird };

// "mysql" or "firebird": the test-name suffix.
inline const char* DbServerName(DbServer s) {
    return s == DbServer::MySql ? "mysql" : "firebird";
}

// The value of an environment variable of run/servers.env; an empty QString (and a test failure)
// when it is not set.
inline QString DbEnv(const char* name, bool required = true) {
    if (!qEnvironmentVariableIsSet(name)) {
        if (required)
            ADD_FAILURE() << name
                          << " is not set: start the servers (scripts/servers.sh start) and source "
                          << "run/servers.env, or run scripts/test.sh";
        return QString();
    }
    return qEnvironmentVariable(name);
}

// The settings of one server.
struct DbServerSettings {
    QString host;
    int port = 0;
    QString user;
    QString password;
    QString protocol;
    QString sslCa, sslCert, sslKey, x509User;  // MySQL only
    QString fbDir;                             // Firebird only: where the server may create files
};

// The settings of server s from the environment (failures are added for missing values).
inline DbServerSettings DbSettings(DbServer s) {
    DbServerSettings d;
    if (s == DbServer::MySql) {
        d.host = DbEnv("KORV_MYSQL_HOST");
        d.port = DbEnv("KORV_MYSQL_PORT").toInt();
        d.user = DbEnv("KORV_MYSQL_USER");
        d.password = DbEnv("KORV_MYSQL_PASSWORD");
        d.protocol = QStringLiteral("mysql");
        d.sslCa = DbEnv("KORV_SSL_CA");
        d.sslCert = DbEnv("KORV_SSL_CERT");
        d.sslKey = DbEnv("KORV_SSL_KEY");
        d.x509User = DbEnv("KORV_MYSQL_X509_USER");
    } else {
        d.host = DbEnv("KORV_FB_HOST");
        d.port = DbEnv("KORV_FB_PORT").toInt();
        d.user = DbEnv("KORV_FB_USER");
        d.password = DbEnv("KORV_FB_PASSWORD");
        d.protocol = QStringLiteral("firebird-1.5");
        d.fbDir = DbEnv("KORV_FB_DIR");
    }
    return d;
}

// The rows of a select on c as "v1|v2|..." lines, each value written by text (default: AsString).
inline QStringList SelectRows(
    TZConnection& c, const QString& sql,
    const std::function<QString(const TValueAccess&)>& text = [](const TValueAccess& v) {
        return v.AsString();
    }) {
    TZQuery q(&c);
    q.SQL.add(sql);
    q.Open();
    QStringList rows;
    for (; !q.Eof(); q.Next()) {
        QStringList values;
        for (int i = 0; i < q.FieldCount(); ++i) values << text(q.Fields(i));
        rows << values.join('|');
    }
    return rows;
}

// Sets host, port, user, password and protocol of server s on c.
inline void DbConfigure(TZConnection& c, const DbServerSettings& s) {
    c.HostName = s.host;
    c.Port = s.port;
    c.User = s.user;
    c.Password = s.password;
    c.Protocol = s.protocol;
}

// A fixture with a database of its own on the server of the test parameter.
class DbTest : public ::testing::TestWithParam<DbServer> {
  protected:
    void SetUp() override {
        settings_ = DbSettings(GetParam());
        if (HasFailure()) GTEST_FAIL() << "the test servers are not configured";
        static QAtomicInt counter;
        const QString unique = QStringLiteral("%1_%2_%3")
                                   .arg(QCoreApplication::applicationPid())
                                   .arg(counter.fetchAndAddOrdered(1))
                                   .arg(QRandomGenerator::global()->bounded(1000000));
        try {
            if (IsMySql()) {
                database_ = QStringLiteral("korv_t_") + unique;
                TMoxZConnection admin;
                DbConfigure(admin, settings_);
                admin.Connect();
                admin.ExecuteDirect(
                    QStringLiteral("CREATE DATABASE `%1` CHARACTER SET utf8mb4").arg(database_));
            } else {
                database_ =
                    settings_.fbDir + QStringLiteral("/t_") + unique + QStringLiteral(".fdb");
                TMoxZConnection creator;
                DbConfigure(creator, settings_);
                creator.Database = database_;
                creator.Properties.add(CreateNewDatabaseLine(creator));
                creator.Connect();
            }
            created_ = true;
        } catch (const Exception& e) {
            GTEST_FAIL() << "cannot create the test database: " << e.message().toStdString();
        }
    }

    void TearDown() override {
        if (!created_) return;
        if (IsMySql()) {
            try {
                TMoxZConnection admin;
                DbConfigure(admin, settings_);
                admin.Connect();
                admin.ExecuteDirect(QStringLiteral("DROP DATABASE IF EXISTS `%1`").arg(database_));
            } catch (const Exception& e) {
                ADD_FAILURE() << "cannot drop the test schema: " << e.message().toStdString();
            }
        } else {
            DropFirebirdDatabase(database_);
        }
    }

    // Drops a Firebird database file of the test server (the file is removed in any case).
    void DropFirebirdDatabase(const QString& path) {
        const QByteArray target =
            (settings_.host + '/' + QString::number(settings_.port) + ':' + path).toUtf8();
        const QByteArray user = settings_.user.toUtf8(), password = settings_.password.toUtf8();
        QByteArray dpb;
        dpb.append(char(isc_dpb_version1));
        dpb.append(char(isc_dpb_user_name)).append(char(user.size())).append(user);
        dpb.append(char(isc_dpb_password)).append(char(password.size())).append(password);
        ISC_STATUS_ARRAY status{};
        isc_db_handle db = 0;
        if (!isc_attach_database(status, 0, target.constData(), &db, static_cast<short>(dpb.size()),
                                 dpb.constData()))
            isc_drop_database(status, &db);
        QFile::remove(path);
    }

    // True when this test runs against MySQL.
    bool IsMySql() const { return GetParam() == DbServer::MySql; }
    // The server's settings.
    const DbServerSettings& Settings() const { return settings_; }
    // The test's schema name (MySQL) or database file (Firebird).
    const QString& Database() const { return database_; }
    // One of two texts: for MySQL or for Firebird.
    QString Sql(const char* mysql, const char* firebird) const {
        return QString::fromUtf8(IsMySql() ? mysql : firebird);
    }

    // Sets c up for the test's database (not connected).
    void Configure(TZConnection& c) const {
        DbConfigure(c, settings_);
        c.Database = database_;
    }
    // An open connection to the test's database (a working connection: auto-commit off and
    // read committed, unless autoCommit is true).
    std::unique_ptr<TMoxZConnection> OpenConnection(bool autoCommit = false) const {
        auto c = std::make_unique<TMoxZConnection>();
        Configure(*c);
        c->AutoCommit = autoCommit;
        c->TransactIsolationLevel = TZTransactIsolationLevel::tiReadCommitted;
        c->Connect();
        return c;
    }
    // Runs statements, each committed, on a connection of their own.
    void Exec(std::initializer_list<QString> statements) const {
        auto c = OpenConnection(true);
        for (const QString& s : statements) c->ExecuteDirect(s);
    }

  private:
    DbServerSettings settings_;
    QString database_;
    bool created_ = false;
};

// The parameter table of every database test: both servers, named after them.
#define KORV_DB_SERVERS                                      \
    ::testing::Values(DbServer::MySql, DbServer::Firebird),  \
        [](const ::testing::TestParamInfo<DbServer>& info) { \
            return std::string(DbServerName(info.param));    \
        }
