// Connection settings that reach the servers: SSL that really encrypts, property values that
// cannot smuggle options, the Firebird create statement with quotes in its texts, and schema
// changes recognised behind comments.

#include <gtest/gtest.h>

#include <QUuid>

#include "platform/sql/TableInfo.h"
#include "platform/sql/ZQuery.h"
#include "support/DbServers.h"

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

// A ';' in a property value would become a further option of Qt's driver: it is refused.
TEST(ZConnection, SemicolonInAPropertyIsRefused) {
    const DbServerSettings s = DbSettings(DbServer::MySql);
    ASSERT_FALSE(::testing::Test::HasFailure());
    TMoxZConnection c;
    DbConfigure(c, s);
    c.Properties = StringList{"mysql_ssl=TRUE", "mysql_ssl_key=/tmp/a.pem;CLIENT_SSL=0",
                              "mysql_ssl_cert=", "MYSQL_SSL_CA="};
    try {
        c.Connect();
        ADD_FAILURE() << "connected";
    } catch (const Exception& e) {
        EXPECT_TRUE(e.message().contains("Semikolon")) << e.message().toStdString();
    }
    EXPECT_FALSE(c.Connected());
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
