// The data modules on both real servers: connection test and working connections, record
// operations with audit stamps, lookups, fire brigade names and number counters (on 9 December
// 2012, by the settable clock).

#include <gtest/gtest.h>

#include "db/Clock.h"
#include "db/ConnectionSetup.h"
#include "db/DataModules.h"
#include "support/DbServers.h"
#include "ui/FMoxMessageDlg.h"

namespace {

// The fixed moment that the settable clock returns in every test; the expected stamps 14:03:07 and
// 09.12.2012 and the counter prefix 20121209 all follow from it.
const QDateTime kNow(QDate(2012, 12, 9), QTime(14, 3, 7));

// Each test runs once per server in KORV_DB_SERVERS, with fresh KRVTEST, SYSCOUNTER and
// KRVFEUERWEHREN tables, the fixed clock, and both module connections configured but not yet
// connected.
class DataModulesTest : public DbTest {
  protected:
    void SetUp() override {
        DbTest::SetUp();
        // Stop here if the base fixture failed, so that no tables are created on a database it
        // could not provide.
        if (HasFatalFailure()) return;
        SetClock(kNow);
        // The four audit columns that the stamp tests read back; every table created below ends
        // with them.
        const QString audit =
            Sql(", FIRST_TIME TIME, FIRST_DATE DATE, LAST_TIME TIME, LAST_DATE DATE",
                ", FIRST_TIME TIME, FIRST_DATE DATE, LAST_TIME TIME, LAST_DATE DATE");
        Exec(
            {"CREATE TABLE KRVTEST (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(40), A INTEGER, "
             "B VARCHAR(10), "
             "F DOUBLE PRECISION, FLAG CHAR(1)" +
                 audit + ")",
             "CREATE TABLE SYSCOUNTER (NAME VARCHAR(60) NOT NULL PRIMARY KEY, TAG CHAR(1), MONAT "
             "CHAR(1), "
             "JAHR CHAR(1), COUNTER NUMERIC(15,0), KURZBEZ VARCHAR(80), COUNTER_INT INTEGER" +
                 audit + ")",
             "CREATE TABLE KRVFEUERWEHREN (ID INTEGER NOT NULL PRIMARY KEY, BEZEICHNUNG "
             "VARCHAR(60), "
             "DIENSTSTELLE VARCHAR(60), FEUERWEHR VARCHAR(60), FEUERWEHRART VARCHAR(30)" +
                 audit + ")"});
        // The first slot takes the MySQL port, so the port of the server under test goes into its
        // own slot and the other slot stays 0.
        SetServerPorts(IsMySql() ? Settings().port : 0, IsMySql() ? 0 : Settings().port);
        // Configured only: tests connect when they need to, and the counter test relies on
        // KRVCounter still being closed at its start.
        Configure(*modul_.KRVDatabase);
        Configure(*modul_.KRVCounter);
    }
    // Disconnect both module connections before the clock and ports are reset and the base fixture
    // tears the database down.
    void TearDown() override {
        modul_.KRVDatabase->Disconnect();
        modul_.KRVCounter->Disconnect();
        SetClock(QDateTime());
        SetServerPorts(0, 0);
        DbTest::TearDown();
    }
    // The rows of a select as "v1|v2|..." lines.
    QStringList Rows(const QString& sql) {
        // Reads through a new connection, so the checks see what the tested connection committed
        // rather than what it still holds open.
        auto c = OpenConnection();
        return SelectRows(*c, sql);
    }

    TgDatamodul datamodul_;
    TgDBModul modul_;
    // Records the message dialogs, so that tests can count the errors that were reported.
    ScriptedMessageAnswers dialogs_;
};

TEST_P(DataModulesTest, TestConnectionModes) {
    const DbServerSettings& s = Settings();
    // The test's server with a login and a database (empty: the server alone).
    auto login = [&](const QString& user, const QString& password, const QString& database) {
        TConnectionParams p;
        p.hostName = s.host;
        p.user = user;
        p.password = password;
        p.database = database;
        p.mySql = IsMySql();
        return p;
    };
    // On MySQL an empty database name tests the server alone. A failing call with false as second
    // argument shows no dialog, while the failing call with true and a wrong password at the end
    // shows exactly one.
    if (IsMySql()) {
        EXPECT_TRUE(modul_.TestConnection(login(s.user, s.password, ""), true));
        EXPECT_FALSE(
            modul_.TestConnection(login(s.user, s.password, "korv_no_such_schema"), false));
        EXPECT_TRUE(dialogs_.shown().isEmpty());  // the existence probe shows nothing
        EXPECT_TRUE(modul_.TestConnection(login(s.user, s.password, Database()), true));
        // The certificate user needs the client certificate: SSL really reaches the server.
        TConnectionParams x509 = login(s.x509User, "", "");
        x509.useSSL = true;
        x509.sslKey = s.sslKey;
        x509.sslCert = s.sslCert;
        x509.sslCa = s.sslCa;
        EXPECT_TRUE(modul_.TestConnection(x509, true));
        EXPECT_FALSE(modul_.TestConnection(login(s.x509User, "", ""), false));
    } else {
        EXPECT_TRUE(modul_.TestConnection(login(s.user, s.password, Database()), true));
    }
    EXPECT_TRUE(dialogs_.shown().isEmpty());
    EXPECT_FALSE(modul_.TestConnection(login(s.user, "wrong", Database()), true));
    ASSERT_EQ(dialogs_.shown().size(), 1);  // the server's message, through the exception report
}

// A working connection must come up with AutoCommit off. On MySQL it uses the certificate user
// over SSL, and the session status then has to show compression ON and a non-empty cipher.
TEST_P(DataModulesTest, WorkingConnectionWithSslAndCompression) {
    TConnectionParams p;
    p.hostName = Settings().host;
    p.user = IsMySql() ? Settings().x509User : Settings().user;
    p.password = IsMySql() ? QString() : Settings().password;
    p.database = Database();
    p.mySql = IsMySql();
    p.useSSL = IsMySql();
    p.sslKey = Settings().sslKey;
    p.sslCert = Settings().sslCert;
    p.sslCa = Settings().sslCa;
    TMoxZConnection c;
    ASSERT_TRUE(OpenWorkingConnection(c, p));
    EXPECT_FALSE(c.AutoCommit);
    if (IsMySql()) {
        TZQuery q(&c);
        q.SQL.add("SHOW SESSION STATUS WHERE Variable_name IN ('Ssl_cipher', 'Compression')");
        q.Open();
        QStringList status;
        // Each status row becomes "name=value".
        for (; !q.Eof(); q.Next()) status << q.Fields(0).AsString() + '=' + q.Fields(1).AsString();
        EXPECT_TRUE(status.contains("Compression=ON")) << status.join(' ').toStdString();
        // An empty Ssl_cipher value would mean that the session is not encrypted.
        EXPECT_FALSE(status.contains("Ssl_cipher=")) << status.join(' ').toStdString();
    }
    TMoxZConnection bad;
    p.password = "wrong";
    p.user = Settings().user;
    p.useSSL = false;
    // A wrong password makes the open fail and reports exactly one dialog.
    EXPECT_FALSE(OpenWorkingConnection(bad, p));
    EXPECT_EQ(dialogs_.shown().size(), 1);
}

TEST_P(DataModulesTest, RecordOperationsStampAndPost) {
    auto c = OpenConnection();
    TZQuery q(c.get());
    q.SQL.add("select * from KRVTEST");
    q.Open();
    // On an empty result AppendRecord inserts; EditRecord does the same.
    ASSERT_TRUE(modul_.AppendRecord(q));
    EXPECT_EQ(q.State(), TDataSetState::dsInsert);
    q.FieldByName("ID").SetAsInteger(1);
    ASSERT_TRUE(modul_.PostRecord(q));
    // A post in browse state has nothing to write and still succeeds.
    EXPECT_TRUE(modul_.PostRecord(q));  // browse: nothing to do
    ASSERT_TRUE(modul_.AppendRecord(q));
    q.FieldByName("ID").SetAsInteger(2);
    // A FIRST_DATE set by the caller stays. Row 2 keeps 02.01.2001, while its FIRST_TIME and both
    // LAST_* stamps come from the clock.
    q.FieldByName("FIRST_DATE").SetAsDate(QDate(2001, 1, 2));
    ASSERT_TRUE(modul_.PostRecord(q));
    ASSERT_TRUE(modul_.CommitConnection(*c));
    EXPECT_EQ(
        Rows("select ID, FIRST_TIME, FIRST_DATE, LAST_TIME, LAST_DATE from KRVTEST order by ID"),
        (QStringList{"1|14:03:07|09.12.2012|14:03:07|09.12.2012",
                     "2|14:03:07|02.01.2001|14:03:07|09.12.2012"}));

    // Later: an edit keeps FIRST_* and moves LAST_*.
    SetClock(QDateTime(QDate(2012, 12, 10), QTime(8, 0, 0)));
    // Reopening rereads the committed rows; Last then positions on row 2, which the edit changes.
    q.Close();
    q.Open();
    q.Last();  // at the end: EditRecord edits the last row
    ASSERT_TRUE(modul_.EditRecord(q));
    EXPECT_EQ(q.State(), TDataSetState::dsEdit);
    q.FieldByName("NAME").SetAsString("Löschzug");
    ASSERT_TRUE(modul_.PostRecord(q));
    q.First();
    // Deleting row 1 leaves only row 2. Its LAST_* stamps move to 08:00:00 and 10.12.2012, while
    // its FIRST_* stamps stay.
    ASSERT_TRUE(modul_.DeleteRecord(q));
    ASSERT_TRUE(modul_.CommitConnection(*c));
    EXPECT_EQ(Rows("select ID, NAME, FIRST_TIME, FIRST_DATE, LAST_TIME, LAST_DATE from KRVTEST"),
              (QStringList{"2|Löschzug|14:03:07|02.01.2001|08:00:00|10.12.2012"}));
    EXPECT_TRUE(dialogs_.shown().isEmpty());
}

TEST_P(DataModulesTest, RecordOperationFailuresAreReportedAndRolledBack) {
    auto c = OpenConnection();
    // Row 1 exists only uncommitted on c; the select for ID 0 is empty, so the edit below starts
    // an insert.
    c->ExecuteDirect("insert into KRVTEST (ID) values (1)");
    TZQuery q(c.get());
    q.SQL.add("select * from KRVTEST where ID = 0");
    q.Open();
    ASSERT_TRUE(modul_.EditRecord(q));  // empty result in browse state: a new row
    EXPECT_EQ(q.State(), TDataSetState::dsInsert);
    q.FieldByName("ID").SetAsInteger(1);  // taken
    // The duplicate key makes the post fail and report one dialog, and the dataset stays in insert
    // state so the caller can correct the row.
    EXPECT_FALSE(modul_.PostRecord(q));
    EXPECT_EQ(q.State(), TDataSetState::dsInsert);
    EXPECT_EQ(dialogs_.shown().size(), 1);
    // The rollback also removes the direct insert of row 1, so no row is left.
    ASSERT_TRUE(modul_.RollbackConnection(*c));
    EXPECT_TRUE(Rows("select ID from KRVTEST").isEmpty());

    // On an auto-commit connection the insert is already permanent; commit and rollback both
    // succeed and leave row 5 in place.
    auto autoCommit = OpenConnection(true);
    autoCommit->ExecuteDirect("insert into KRVTEST (ID) values (5)");
    EXPECT_TRUE(modul_.CommitConnection(*autoCommit));
    EXPECT_TRUE(modul_.RollbackConnection(*autoCommit));  // nothing to undo with auto-commit
    EXPECT_EQ(Rows("select ID from KRVTEST"), QStringList{"5"});
}

TEST_P(DataModulesTest, LookupRecord) {
    Exec({"insert into KRVTEST (ID, NAME, A, B, F, FLAG) values (1, 'Erster', 7, 'x', 2.5, 'T')",
          "insert into KRVTEST (ID, NAME, A, B, F, FLAG) values (2, 'Zweiter', 7, 'y', 3.5, 'F')"});
    modul_.KRVDatabase->Connect();
    struct Case {
        QStringList keys;
        bool found;
        QString name;
    };
    // Each key line holds quoted items, "column=value" then "TYP=type", and all lines must match.
    // A=7 alone fits two rows and fails, while adding B=y selects Zweiter. The float key uses a
    // decimal comma, so 2,5 matches 2.5.
    const Case cases[] = {
        {{R"("A=7","TYP=INTEGER")", R"("B=y","TYP=STRING")"}, true, "Zweiter"},
        {{R"("A=7","TYP=INTEGER")"}, false, ""},       // two rows
        {{R"("A=sieben","TYP=INTEGER")"}, false, ""},  // not a number
        {{R"("F=2,5","TYP=FLOAT")"}, true, "Erster"},
        {{R"("FLAG=T","TYP=BOOLEAN")"}, true, "Erster"},  // a boolean key travels as its text
        {{R"("B=x")"}, true, "Erster"},                   // no type: STRING
        {{R"("ID=3","TYP=INTEGER")"}, false, ""},
        {{R"("NOCOLUMN=3","TYP=INTEGER")"}, false, ""},
    };
    for (const Case& k : cases) {
        StringList fields{"NAME", "ID"};
        // LookupRecord fills the listed fields from the single matching row. When there is no
        // match, fields must come back empty. It needs KRVDatabase to be connected.
        const bool found = modul_.LookupRecord("KRVTEST", StringList(k.keys), fields);
        EXPECT_EQ(found, k.found) << k.keys.join(' ').toStdString();
        EXPECT_EQ(fields.value("NAME"), k.name) << k.keys.join(' ').toStdString();
        if (!k.found) {
            EXPECT_TRUE(fields.isEmpty());
        }
    }
    // Failing lookups, including an unknown column or a value that is not a number, show no
    // dialog.
    EXPECT_TRUE(dialogs_.shown().isEmpty());
}

// A key on a column named TYP: the type is the key line's second item, not the item named TYP.
TEST_P(DataModulesTest, LookupRecordKeyNamedTyp) {
    Exec(
        {"CREATE TABLE KRVTYPTEST (ID INTEGER NOT NULL PRIMARY KEY, TYP DOUBLE PRECISION, NAME "
         "VARCHAR(20))",
         "insert into KRVTYPTEST (ID, TYP, NAME) values (1, 2.5, 'Gerät')"});
    modul_.KRVDatabase->Connect();
    StringList fields{"NAME"};
    // The key column itself is named TYP, and the type still comes from the second item.
    EXPECT_TRUE(modul_.LookupRecord("KRVTYPTEST", StringList{R"("TYP=2,5","TYP=FLOAT")"}, fields));
    EXPECT_EQ(fields.value("NAME"), QStringLiteral("Gerät"));
}

TEST_P(DataModulesTest, FireBrigadeNames) {
    Exec(
        {"insert into KRVFEUERWEHREN (ID, BEZEICHNUNG, DIENSTSTELLE, FEUERWEHR, FEUERWEHRART) "
         "values "
         "(10000000, 'Freiwillige Feuerwehr', 'Musterstadt', 'Löschzug Süd', 'FF')"});
    modul_.KRVDatabase->Connect();
    // The outputs start as "x", so the failed read below proves that it clears them.
    QString dienststelle = "x", feuerwehr = "x", art = "x";
    EXPECT_TRUE(datamodul_.ReadFeuerwehr(10000000, dienststelle, feuerwehr, art));
    EXPECT_EQ(dienststelle + '/' + feuerwehr + '/' + art,
              QStringLiteral("Musterstadt/Löschzug Süd/FF"));
    EXPECT_FALSE(datamodul_.ReadFeuerwehr(4711, dienststelle, feuerwehr, art));
    EXPECT_TRUE(dienststelle.isEmpty() && feuerwehr.isEmpty() && art.isEmpty());
    // The name is BEZEICHNUNG, DIENSTSTELLE and FEUERWEHR joined by spaces; FEUERWEHRART is left
    // out.
    EXPECT_EQ(datamodul_.FeuerwehrBezeichnung(10000000),
              QStringLiteral("Freiwillige Feuerwehr Musterstadt Löschzug Süd"));
    EXPECT_EQ(datamodul_.FeuerwehrBezeichnung(4711), QString());
    modul_.KRVDatabase->Disconnect();
    // With KRVDatabase disconnected the read fails and yields an empty text.
    EXPECT_EQ(datamodul_.FeuerwehrBezeichnung(10000000), QString());  // errors give empty text
}

// A counter value is the prefix yyyymmdd followed by seven digits, with day or month reset per the
// TAG, MONAT and JAHR flags. DAY 201212080000005 from the 8th restarts at 201212090000001, MONTH
// 201211000000042 restarts at 201212000000001, YEAR 201200000000041 continues to 201200000000042,
// and PLAIN goes from 41 to 42.
TEST_P(DataModulesTest, CountersOnTheNinthOfDecember2012) {
    Exec(
        {"insert into SYSCOUNTER (NAME, TAG, MONAT, JAHR, COUNTER) values ('DAY', 'T', 'F', 'F', "
         "201212080000005)",
         "insert into SYSCOUNTER (NAME, TAG, MONAT, JAHR, COUNTER) values ('MONTH', 'F', 'T', 'F', "
         "201211000000042)",
         "insert into SYSCOUNTER (NAME, TAG, MONAT, JAHR, COUNTER) values ('YEAR', 'F', 'F', 'T', "
         "201200000000041)",
         "insert into SYSCOUNTER (NAME, TAG, MONAT, JAHR, COUNTER) values ('PLAIN', 'F', 'F', 'F', "
         "41)"});
    // While KRVCounter is closed a draw returns -1 and creates no counter row.
    EXPECT_EQ(modul_.DrawCounter("KRVEINSAETZE_DIGIAKTE"), -1);  // KRVCounter closed: untouched
    EXPECT_EQ(Rows("select NAME from SYSCOUNTER where NAME = 'KRVEINSAETZE_DIGIAKTE'"),
              QStringList());

    // Auto-commit is off before connecting, so each draw has to commit on its own; the later
    // InTransaction check proves that it did.
    modul_.KRVCounter->AutoCommit = false;
    modul_.KRVCounter->Connect();
    struct Case {
        const char* name;
        double expected;
    };
    // An unknown name is created on its first draw with all three flags set to T; an empty name
    // yields -1.
    const Case cases[] = {
        {"KRVEINSAETZE_DIGIAKTE", 201212090000001.0},
        {"KRVEINSAETZE_DIGIAKTE", 201212090000002.0},
        {"DAY", 201212090000001.0},
        {"MONTH", 201212000000001.0},
        {"YEAR", 201200000000042.0},
        {"PLAIN", 42.0},
        {"", -1.0},
    };
    for (const Case& k : cases) EXPECT_EQ(modul_.DrawCounter(k.name), k.expected) << k.name;
    EXPECT_FALSE(modul_.KRVCounter->InTransaction());  // every draw committed
    EXPECT_EQ(Rows("select TAG, MONAT, JAHR, COUNTER, KURZBEZ from SYSCOUNTER where NAME = "
                   "'KRVEINSAETZE_DIGIAKTE'"),
              QStringList{"T|T|T|201212090000002|Counter wurde automatisch erstellt"});

    // On a caller's connection the draw neither commits nor rolls back.
    auto c = OpenConnection();
    // On the caller's connection the draw stays uncommitted, so the rollback restores COUNTER to
    // 42.
    EXPECT_EQ(modul_.DrawCounterOnConnection("PLAIN", *c), 43.0);
    c->Rollback();
    EXPECT_EQ(Rows("select COUNTER from SYSCOUNTER where NAME = 'PLAIN'"), QStringList{"42"});
    // Once SYSCOUNTER is gone, both kinds of draw fail with -1.
    c->ExecuteDirect("drop table SYSCOUNTER");
    c->Commit();
    EXPECT_EQ(modul_.DrawCounterOnConnection("PLAIN", *c), -1);
    EXPECT_EQ(modul_.DrawCounter("PLAIN"), -1);
}

// Runs every test of the suite once for each server in KORV_DB_SERVERS.
INSTANTIATE_TEST_SUITE_P(Servers, DataModulesTest, KORV_DB_SERVERS);

}  // namespace
