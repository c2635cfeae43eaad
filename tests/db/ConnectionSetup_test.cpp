// How connections are configured, without a server: property lines of the connection test, the
// pages' SetConnectionProperties and working connections.

#include <gtest/gtest.h>

#include "db/ConnectionSetup.h"
#include "sql/ZQuery.h"
#include "util/Errors.h"

namespace {

// Even with empty key, certificate and CA paths, SSL on yields exactly four lines, with no
// compress line and no database.
TEST(ConnectionSetup, TestConnectionAddsTheFourSslLinesEvenWithEmptyFilesAndNeverCompress) {
    TConnectionParams p;
    p.hostName = "127.0.0.1";
    p.user = "root";
    p.password = "pw";
    p.mySql = false;
    p.useSSL = true;
    TMoxZConnection c;
    ConfigureTestConnection(c, p);
    EXPECT_EQ(
        c.Properties.lines(),
        (QStringList{"mysql_ssl=TRUE", "mysql_ssl_key=", "mysql_ssl_cert=", "MYSQL_SSL_CA="}));
    EXPECT_FALSE(c.AutoCommit);
    EXPECT_EQ(c.TransactIsolationLevel, TZTransactIsolationLevel::tiReadCommitted);
    EXPECT_EQ(c.Database, QString());

    TMoxZConnection plain;
    // The brace list turns SSL off while still naming key, certificate and CA files; no property
    // line may appear, and the database is taken over.
    ConfigureTestConnection(plain, {"h", "u", "p", "KORVANA", true, false, "k", "c", "a"});
    EXPECT_TRUE(plain.Properties.isEmpty());
    EXPECT_EQ(plain.Database, QStringLiteral("KORVANA"));
}

// A second call replaces the lines instead of appending them; turning SSL off afterwards drops the
// four SSL lines but keeps compress=yes.
TEST(ConnectionSetup, SetConnectionPropertiesTwiceLeavesOneSetOfLines) {
    TMoxZConnection c;
    SetConnectionProperties(c, true, "/k.pem", "/c.pem", "/ca.pem");
    SetConnectionProperties(c, true, "/k.pem", "/c.pem", "/ca.pem");
    EXPECT_EQ(c.Properties.lines(),
              (QStringList{"compress=yes", "mysql_ssl=TRUE", "mysql_ssl_key=/k.pem",
                           "mysql_ssl_cert=/c.pem", "MYSQL_SSL_CA=/ca.pem"}));
    SetConnectionProperties(c, false, "/k.pem", "/c.pem", "/ca.pem");
    EXPECT_EQ(c.Properties.lines(), (QStringList{"compress=yes"}));
}

TEST(ConnectionSetup, WorkingConnections) {
    TConnectionParams p;
    p.hostName = "db.example";
    p.user = "root";
    p.password = "geheim";
    p.database = "KORVANA";
    p.useSSL = true;
    TMoxZConnection my;
    ConfigureWorkingConnection(my, p);
    EXPECT_EQ(my.Protocol, QStringLiteral("mysql"));
    EXPECT_FALSE(my.AutoCommit);
    EXPECT_EQ(my.TransactIsolationLevel, TZTransactIsolationLevel::tiReadCommitted);
    // That is compress=yes followed by the four SSL lines.
    ASSERT_EQ(my.Properties.count(), 5);
    EXPECT_EQ(my.Properties.at(0), QStringLiteral("compress=yes"));

    p.mySql = false;
    p.database = "/srv/korvana/Datenbank/KORVANA.gdb";
    TMoxZConnection fb;
    // The stale line must be gone afterwards, so the Firebird setup replaces any earlier
    // properties.
    fb.Properties.add("stale=1");
    ConfigureWorkingConnection(fb, p);
    EXPECT_EQ(fb.Protocol, QStringLiteral("firebird-1.5"));
    EXPECT_EQ(fb.Database, p.database);
    EXPECT_TRUE(fb.Properties.isEmpty());
    EXPECT_EQ(fb.Port, 0);  // the client library's default
}

// An unknown protocol makes Connect raise and leaves the connection closed; Commit and opening a
// query on that closed connection raise too.
TEST(ConnectionSetup, UnknownProtocolAndClosedConnectionsRaise) {
    TMoxZConnection c;
    c.Protocol = "oracle";
    EXPECT_THROW(c.Connect(), Exception);
    EXPECT_FALSE(c.Connected());
    EXPECT_THROW(c.Commit(), Exception);
    TZQuery q(&c);
    q.SQL.add("select 1 from X");
    EXPECT_THROW(q.Open(), Exception);
}

}  // namespace
