// Connection settings that reach the servers: SSL that really encrypts and verifies the server
// where it can, property values that cannot smuggle options, the Firebird create statement with
// quotes in its texts, and schema changes recognised behind comments.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QUuid>

#include "sql/TableInfo.h"
#include "sql/ZQuery.h"
#include "support/DbServers.h"
#include "support/TempDir.h"

namespace {

// The session's TLS cipher; empty for a connection in plain text.
QString Cipher(TZConnection& c) {
    TZQuery q(&c);
    q.SQL.add("SHOW SESSION STATUS LIKE 'Ssl_cipher'");
    q.Open();
    return q.Fields(1).AsString();
}

// "Benutze SSL Protokoll" without any file: the connection is encrypted all the same; a login
// that requires TLS works with it and is refused without it.
TEST(ZConnection, MySqlSslWithoutFilesEncrypts) {
    const DbServerSettings s = DbSettings(DbServer::MySql);
    ASSERT_FALSE(::testing::Test::HasFailure());
    const QString user = "korv_tls_" + QUuid::createUuid().toString(QUuid::Id128).left(8);
    TMoxZConnection admin;
    DbConfigure(admin, s);
    admin.Connect();
    admin.ExecuteDirect("CREATE USER '" + user + "'@'%' IDENTIFIED BY 'geheim' REQUIRE SSL");
    admin.ExecuteDirect("CREATE USER '" + user +
                        "'@'localhost' IDENTIFIED BY 'geheim' REQUIRE SSL");
    auto connect = [&](bool ssl) {
        TMoxZConnection c;
        DbConfigure(c, s);
        c.User = user;
        c.Password = "geheim";
        if (ssl)
            c.Properties =
                StringList{"mysql_ssl=TRUE", "mysql_ssl_key=", "mysql_ssl_cert=", "MYSQL_SSL_CA="};
        try {
            c.Connect();
            return Cipher(c);
        } catch (const Exception& e) {
            return "error: " + e.message();
        }
    };
    const QString withSsl = connect(true);
    const QString withoutSsl = connect(false);
    admin.ExecuteDirect("DROP USER '" + user + "'@'%'");
    admin.ExecuteDirect("DROP USER '" + user + "'@'localhost'");
    EXPECT_FALSE(withSsl.isEmpty());
    EXPECT_FALSE(withSsl.startsWith("error")) << withSsl.toStdString();
    EXPECT_TRUE(withoutSsl.startsWith("error")) << withoutSsl.toStdString();

    // With the client's files too.
    TMoxZConnection x509;
    DbConfigure(x509, s);
    x509.User = s.x509User;
    x509.Password.clear();
    x509.Properties = StringList{"mysql_ssl=TRUE", "mysql_ssl_key=" + s.sslKey,
                                 "mysql_ssl_cert=" + s.sslCert, "MYSQL_SSL_CA=" + s.sslCa};
    x509.Connect();
    EXPECT_FALSE(Cipher(x509).isEmpty());
}

// The user for the TLS tests: the certificate user, whose login needs the client's files.
TMoxZConnection* TlsConnection(TMoxZConnection& c, const DbServerSettings& s, const QString& host,
                               const QString& ca) {
    DbConfigure(c, s);
    c.HostName = host;
    c.User = s.x509User;
    c.Password.clear();
    c.Properties = StringList{"mysql_ssl=TRUE", "mysql_ssl_key=" + s.sslKey,
                              "mysql_ssl_cert=" + s.sslCert, "MYSQL_SSL_CA=" + ca};
    return &c;
}

// With an authority file the server's certificate must come from it and name the host as it was
// written (the server's certificate names 127.0.0.1 and localhost; 127.1 is the same address
// under a name it does not carry). Without the file the server is not verified, and any name of
// it connects, encrypted.
TEST(ZConnection, MySqlCertificateAndHostNameAreVerifiedWithAnAuthority) {
    const DbServerSettings s = DbSettings(DbServer::MySql);
    ASSERT_FALSE(::testing::Test::HasFailure());
    struct Case {
        const char* host;
        QString ca;
        bool connects;
    };
    const Case cases[] = {
        {"127.0.0.1", s.sslCa, true},    {"127.1", s.sslCa, false},
        {"127.0.0.1", s.sslCert, false},  // a certificate that signed nothing of the server's
        {"127.1", QString(), true},      {"127.0.0.1", QString(), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.host) + " " + c.ca.toStdString());
        TMoxZConnection connection;
        QString error;
        try {
            TlsConnection(connection, s, c.host, c.ca)->Connect();
        } catch (const Exception& e) {
            error = e.message();
        }
        EXPECT_EQ(connection.Connected(), c.connects) << error.toStdString();
        if (connection.Connected()) {
            EXPECT_FALSE(Cipher(connection).isEmpty());
        } else {
            EXPECT_TRUE(error.contains(c.host)) << error.toStdString();
        }
    }
}

// File names travel whole to the client library, whatever characters they hold: a ';' or a '}'
// in them can neither cut them short nor add an option.
TEST(ZConnection, SslFileNamesWithSeparatorsTravelWhole) {
    const DbServerSettings s = DbSettings(DbServer::MySql);
    ASSERT_FALSE(::testing::Test::HasFailure());
    TempDir dir;
    const QString folder = dir.file("a;b=c}d{e");
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(QFile::copy(s.sslCa, folder + "/ca.pem"));
    TMoxZConnection c;
    TlsConnection(c, s, s.host, folder + "/ca.pem")->Connect();
    EXPECT_FALSE(Cipher(c).isEmpty());
    // A name that would end its value early and switch the verification off is just a file
    // that does not exist.
    TMoxZConnection smuggled;
    TlsConnection(smuggled, s, "127.1", s.sslCa + "};ssl-verify-server-cert={0");
    EXPECT_THROW(smuggled.Connect(), Exception);
}

// A password and a path with single quotes end in a correct create statement.
TEST(ZConnection, FirebirdCreateStatementQuotesItsTexts) {
    const DbServerSettings s = DbSettings(DbServer::Firebird);
    ASSERT_FALSE(::testing::Test::HasFailure());
    const QString unique = QUuid::createUuid().toString(QUuid::Id128).left(8);
    const QString user = "KORV_Q" + unique.toUpper();
    TMoxZConnection admin;
    DbConfigure(admin, s);
    admin.Database = s.fbDir + "/q_admin_" + unique + ".fdb";
    admin.Properties.add(CreateNewDatabaseLine(admin));
    admin.Connect();
    admin.ExecuteDirect("CREATE USER " + user + " PASSWORD 'it''s'");
    admin.ExecuteDirect("GRANT CREATE DATABASE TO USER " + user);
    TMoxZConnection c;
    DbConfigure(c, s);
    c.User = user;
    c.Password = "it's";
    c.Database = s.fbDir + "/q_" + unique + "'s.fdb";
    EXPECT_TRUE(CreateNewDatabaseLine(c).contains("PASSWORD 'it''s'"));
    c.Properties.add(CreateNewDatabaseLine(c));
    QString error;
    try {
        c.Connect();
    } catch (const Exception& e) {
        error = e.message();
    }
    const bool created = c.Connected();
    c.Disconnect();
    QFile::remove(c.Database);
    admin.ExecuteDirect("DROP USER " + user);
    admin.Disconnect();
    QFile::remove(admin.Database);
    EXPECT_TRUE(created) << error.toStdString();
}

class SchemaChangeTest : public DbTest {};

// A schema change behind comment lines still makes the connection read the table's columns
// again.
TEST_P(SchemaChangeTest, CommentsBeforeDdlStillClearTheColumnFacts) {
    auto c = OpenConnection(true);
    c->ExecuteDirect("CREATE TABLE KRVX (ID INTEGER NOT NULL PRIMARY KEY)");
    EXPECT_EQ(c->TableInfo("KRVX")->columns.size(), 1);
    c->ExecuteDirect(
        "-- a new column\r\n/* with a block */\r\nALTER TABLE KRVX ADD NAME "
        "VARCHAR(20)");
    EXPECT_EQ(c->TableInfo("KRVX")->columns.size(), 2);
    TZQuery q(c.get());
    q.SQL.add("-- again\nALTER TABLE KRVX ADD ORT VARCHAR(20)");
    q.ExecSQL();
    EXPECT_EQ(c->TableInfo("KRVX")->columns.size(), 3);
    for (const char* sql : {"-- x\nselect 1 from KRVX",
                            "/* create */ insert into KRVX (ID) "
                            "values (1)"})
        EXPECT_FALSE(IsSchemaChange(sql)) << sql;
    EXPECT_TRUE(IsSchemaChange("  # MySQL comment\n  drop table X"));
}

INSTANTIATE_TEST_SUITE_P(Servers, SchemaChangeTest, KORV_DB_SERVERS);

}  // namespace
