// Datasets and queries against both real servers: exact values of every column type, umlauts,
// parameters, navigation, posting (defaults, keys, tables without a key), transactions.

#include <gtest/gtest.h>

#include "support/DbServers.h"

namespace {

// Each test starts with two tables: TYPES holds one column of each type under test (the two
// statements differ only in the types of TS and MEMO), and NOKEY has no primary key.
class ZQueryTest : public DbTest {
  protected:
    void SetUp() override {
        DbTest::SetUp();
        // gtest skips the test body after a fatal failure in SetUp, so creating tables here would
        // only add errors on top of the first one.
        if (HasFatalFailure()) return;
        // STATUS gets a database default so that a column the test never assigns can be seen to
        // take the server's value.
        Exec({Sql("CREATE TABLE TYPES (ID INTEGER NOT NULL PRIMARY KEY, TXT VARCHAR(40), FLAG "
                  "CHAR(1), "
                  "FIX CHAR(5), BIG BIGINT, NUM NUMERIC(15,2), CNT NUMERIC(15,0), DBL DOUBLE "
                  "PRECISION, "
                  "D DATE, T TIME, TS DATETIME, MEMO LONGTEXT, STATUS VARCHAR(10) DEFAULT 'neu')",
                  "CREATE TABLE TYPES (ID INTEGER NOT NULL PRIMARY KEY, TXT VARCHAR(40), FLAG "
                  "CHAR(1), "
                  "FIX CHAR(5), BIG BIGINT, NUM NUMERIC(15,2), CNT NUMERIC(15,0), DBL DOUBLE "
                  "PRECISION, "
                  "D DATE, T TIME, TS TIMESTAMP, MEMO BLOB SUB_TYPE TEXT, STATUS VARCHAR(10) "
                  "DEFAULT 'neu')"),
              QStringLiteral("CREATE TABLE NOKEY (A INTEGER, B VARCHAR(10))")});
    }
};

// Two rows are appended through the dataset, committed, and read back in ID order. Each value is
// then compared with what was written, including its text form.
TEST_P(ZQueryTest, EveryTypeRoundTripsExactly) {
    auto c = OpenConnection();
    const QString umlauts = QStringLiteral("Grüße äöü ÄÖÜ ß");
    const QString memo = QString(70000, QLatin1Char('x')) + umlauts;  // beyond 64 KB
    {
        TZQuery q(c.get());
        q.SQL.add(QStringLiteral("select * from TYPES"));
        q.Open();
        // On an empty result both Eof and IsEmpty hold right after Open, and Append still works
        // from there.
        EXPECT_TRUE(q.Eof());
        EXPECT_TRUE(q.IsEmpty());
        q.Append();
        // The lower-case "id" finds the column ID, so field names are looked up without regard to
        // case.
        q.FieldByName(QStringLiteral("id")).SetAsInteger(1);
        q.FieldByName(QStringLiteral("TXT")).SetAsString(umlauts);
        // A boolean on a CHAR(1) column is stored as the letter T, as the read-back below shows.
        q.FieldByName(QStringLiteral("FLAG")).SetAsBoolean(true);
        q.FieldByName(QStringLiteral("FIX")).SetAsString(QStringLiteral("ab"));
        // 9007199254740993 has no exact double (the nearest is 9007199254740992), so a detour
        // through floating point would change the value read back.
        q.FieldByName(QStringLiteral("BIG")).SetAsLargeInt(9007199254740993LL);  // 2^53 + 1
        // The text uses a comma as decimal separator and comes back with a point; 13 + 2 digits
        // fit NUMERIC(15,2) exactly.
        q.FieldByName(QStringLiteral("NUM")).SetAsString(QStringLiteral("1234567890123,45"));
        // Fifteen digits at scale 0; it is below 2^53, so AsFloat below can compare it exactly.
        q.FieldByName(QStringLiteral("CNT")).SetAsString(QStringLiteral("201212090000001"));
        q.FieldByName(QStringLiteral("DBL")).SetAsFloat(0.1);
        q.FieldByName(QStringLiteral("D")).SetAsDate(QDate(2012, 12, 9));
        q.FieldByName(QStringLiteral("T")).SetAsTime(QTime(14, 3, 7));
        // The timestamp is given as German text (day.month.year), and the read-back compares it as
        // a QDateTime.
        q.FieldByName(QStringLiteral("TS")).SetAsString(QStringLiteral("09.12.2012 14:03:07"));
        q.FieldByName(QStringLiteral("MEMO")).SetAsString(memo);
        q.Post();
        q.Append();
        q.FieldByName(QStringLiteral("ID")).SetAsInteger(2);
        q.FieldByName(QStringLiteral("NUM")).SetAsString(QString());  // empty text: NULL
        q.FieldByName(QStringLiteral("FLAG")).SetAsBoolean(false);
        // This second row never assigns TXT or STATUS, so TXT must read back NULL.
        q.Post();
        c->Commit();
    }
    TZQuery q(c.get());
    q.SQL.add(QStringLiteral("select * from TYPES"));
    // The two added lines form one statement.
    q.SQL.add(QStringLiteral("order by ID"));
    q.Open();
    ASSERT_EQ(q.RecordCount(), 2);
    q.First();
    EXPECT_EQ(q.FieldByName(QStringLiteral("TXT")).AsString(), umlauts);
    EXPECT_EQ(q.FieldByName(QStringLiteral("FLAG")).AsString(), QStringLiteral("T"));
    EXPECT_TRUE(q.FieldByName(QStringLiteral("FLAG")).AsBoolean());
    EXPECT_EQ(q.FieldByName(QStringLiteral("FIX")).AsString(), QStringLiteral("ab"));
    EXPECT_EQ(q.FieldByName(QStringLiteral("BIG")).AsLargeInt(), 9007199254740993LL);
    EXPECT_EQ(q.FieldByName(QStringLiteral("NUM")).AsString(), QStringLiteral("1234567890123.45"));
    EXPECT_EQ(q.FieldByName(QStringLiteral("CNT")).AsString(), QStringLiteral("201212090000001"));
    // Exact equality is sound here because 201212090000001 is below 2^53, so the double holds it
    // without rounding.
    EXPECT_EQ(q.FieldByName(QStringLiteral("CNT")).AsFloat(), 201212090000001.0);
    EXPECT_DOUBLE_EQ(q.FieldByName(QStringLiteral("DBL")).AsFloat(), 0.1);
    EXPECT_EQ(q.FieldByName(QStringLiteral("D")).AsDate(), QDate(2012, 12, 9));
    // The text form of a date is day.month.year with leading zeros.
    EXPECT_EQ(q.FieldByName(QStringLiteral("D")).AsString(), QStringLiteral("09.12.2012"));
    EXPECT_EQ(q.FieldByName(QStringLiteral("T")).AsTime(), QTime(14, 3, 7));
    EXPECT_EQ(q.FieldByName(QStringLiteral("T")).AsString(), QStringLiteral("14:03:07"));
    EXPECT_EQ(q.FieldByName(QStringLiteral("TS")).AsDateTime(),
              QDateTime(QDate(2012, 12, 9), QTime(14, 3, 7)));
    EXPECT_EQ(q.FieldByName(QStringLiteral("MEMO")).AsString(), memo);
    // STATUS was never assigned in the first row, so the value must be the table default.
    EXPECT_EQ(q.FieldByName(QStringLiteral("STATUS")).AsString(),
              QStringLiteral("neu"));  // database default
    q.Next();
    EXPECT_TRUE(q.FieldByName(QStringLiteral("NUM")).IsNull());
    EXPECT_TRUE(q.FieldByName(QStringLiteral("TXT")).IsNull());
    EXPECT_FALSE(q.FieldByName(QStringLiteral("FLAG")).AsBoolean());
    // Moving past the last of the two rows sets Eof.
    q.Next();
    EXPECT_TRUE(q.Eof());
}

// Checks the type, Size and Scale that the dataset reports for each column of TYPES.
TEST_P(ZQueryTest, FieldFactsForSnapshots) {
    auto c = OpenConnection();
    TZQuery q(c.get());
    q.SQL.add(QStringLiteral("select * from TYPES"));
    q.Open();
    struct Case {
        const char* name;
        TFieldType type;
        int size;
    };
    // Only the string columns carry a Size (their declared length). Every other type, NUMERIC
    // included, reports 0.
    const Case cases[] = {{"ID", TFieldType::ftInteger, 0},     {"TXT", TFieldType::ftString, 40},
                          {"FLAG", TFieldType::ftFixedChar, 1}, {"BIG", TFieldType::ftLargeint, 0},
                          {"NUM", TFieldType::ftBCD, 0},        {"D", TFieldType::ftDate, 0},
                          {"T", TFieldType::ftTime, 0},         {"TS", TFieldType::ftDateTime, 0},
                          {"MEMO", TFieldType::ftMemo, 0}};
    for (const Case& k : cases) {
        const TField& f = q.FieldByName(QLatin1String(k.name));
        EXPECT_EQ(FieldTypeName(f.DataType()), FieldTypeName(k.type)) << k.name;
        EXPECT_EQ(f.Size(), k.size) << k.name;
    }
    // DataSize is one more than the Size of 40 declared for TXT.
    EXPECT_EQ(q.FieldByName(QStringLiteral("TXT")).DataSize(), 41);
    EXPECT_EQ(q.FieldByName(QStringLiteral("NUM")).Scale(), 2);
    EXPECT_TRUE(q.FieldByName(QStringLiteral("ID")).IsKey());
    // An unknown name gives nullptr from FindField, while FieldByName throws instead.
    EXPECT_EQ(q.FindField(QStringLiteral("nothing")), nullptr);
    EXPECT_THROW(q.FieldByName(QStringLiteral("nothing")), Exception);
}

// One insert statement is executed five times with new parameter values. A parameterised select is
// then navigated, edited and deleted from, and the same query is opened again after Close.
TEST_P(ZQueryTest, ParametersNavigationEditAndDelete) {
    auto c = OpenConnection();
    {
        TZQuery ins(c.get());
        ins.SQL.add(QStringLiteral("insert into TYPES (ID, TXT) values (:ID, :TXT)"));
        for (int i = 1; i <= 5; ++i) {
            // The parameter :ID is found under the lower-case name.
            ins.ParamByName(QStringLiteral("id")).SetAsInteger(i);
            ins.ParamByName(QStringLiteral("TXT")).SetAsString(QStringLiteral("Zeile %1").arg(i));
            ins.ExecSQL();
            EXPECT_EQ(ins.RowsAffected(), 1);
        }
    }
    TZQuery q(c.get());
    q.SQL.add(QStringLiteral("select * from TYPES where ID >= :LOW order by ID"));
    // With LOW = 2 the result holds rows 2 to 5, and RecNo counts from 1.
    q.ParamByName(QStringLiteral("LOW")).SetAsInteger(2);
    q.Open();
    EXPECT_EQ(q.RecNo(), 1);
    EXPECT_EQ(q.FieldByName(QStringLiteral("ID")).AsInteger(), 2);
    // Moves to row 3, the one changed to "geändert".
    q.Next();
    q.Edit();
    EXPECT_EQ(q.State(), TDataSetState::dsEdit);
    q.FieldByName(QStringLiteral("TXT")).SetAsString(QStringLiteral("geändert"));
    q.Post();
    q.Next();
    // After Delete the cursor rests on the next row, 5.
    q.Delete();  // row 4
    EXPECT_EQ(q.FieldByName(QStringLiteral("ID")).AsInteger(), 5);
    q.Last();
    EXPECT_TRUE(q.Eof());
    // Rows 2, 3 and 5 remain.
    EXPECT_EQ(q.RecordCount(), 3);
    q.Close();
    c->Commit();

    // LOW still holds 2 from before Close, so the reopened query returns the three remaining rows.
    q.Open();  // the same prepared statement again
    QStringList seen;
    for (; !q.Eof(); q.Next())
        seen << q.FieldByName(QStringLiteral("ID")).AsString() + '=' +
                    q.FieldByName(QStringLiteral("TXT")).AsString();
    EXPECT_EQ(seen, (QStringList{"2=Zeile 2", "3=geändert", "5=Zeile 5"}));
}

// Edit and delete on a table without a key. (1,a) and (1,b) share A, so only the B value tells the
// edited row apart. The deleted row has NULL in B, and that NULL must match as well.
TEST_P(ZQueryTest, TableWithoutKeyIsLocatedByAllValues) {
    Exec({QStringLiteral("insert into NOKEY values (1, 'a')"),
          QStringLiteral("insert into NOKEY values (1, 'b')"),
          QStringLiteral("insert into NOKEY values (2, NULL)")});
    auto c = OpenConnection();
    TZQuery q(c.get());
    q.SQL.add(QStringLiteral("select * from NOKEY order by A, B"));
    q.Open();
    q.Next();  // (1, b)
    q.Edit();
    q.FieldByName(QStringLiteral("B")).SetAsString(QStringLiteral("c"));
    q.Post();
    q.Next();  // (2, NULL)
    q.Delete();
    c->Commit();
    q.Close();
    q.Open();
    QStringList seen;
    for (; !q.Eof(); q.Next())
        seen << q.FieldByName(QStringLiteral("A")).AsString() +
                    q.FieldByName(QStringLiteral("B")).AsString();
    // Only (1,b) became (1,c), and (2,NULL) is gone; (1,a) is untouched.
    EXPECT_EQ(seen, (QStringList{"1a", "1c"}));
}

TEST_P(ZQueryTest, ErrorsAreRaisedAndLoseNothing) {
    auto c = OpenConnection();
    TZQuery q(c.get());
    q.SQL.add(QStringLiteral("select * from TYPES"));
    q.Open();
    q.Append();
    // Text that is no integer and a date that does not exist are both refused at assignment. The
    // row can still be completed and posted afterwards.
    EXPECT_THROW(q.FieldByName(QStringLiteral("ID")).SetAsString(QStringLiteral("zwölf")),
                 Exception);
    EXPECT_THROW(q.FieldByName(QStringLiteral("D")).SetAsString(QStringLiteral("31.02.2012")),
                 Exception);
    q.FieldByName(QStringLiteral("ID")).SetAsInteger(7);
    q.Post();
    q.Append();
    q.FieldByName(QStringLiteral("ID")).SetAsInteger(7);  // duplicate key
    // Row 7 is already posted, so the second Post fails on the key.
    EXPECT_THROW(q.Post(), Exception);
    EXPECT_EQ(q.State(), TDataSetState::dsInsert);  // the row stays unposted
    // Cancel discards the rejected row, so the commit below stores only row 7.
    q.Cancel();
    c->Commit();

    // Firebird stores ISO8859_1: a character outside it is refused, never stored mangled.
    if (!IsMySql()) {
        q.Append();
        q.FieldByName(QStringLiteral("ID")).SetAsInteger(8);
        // Ω lies outside ISO8859_1.
        q.FieldByName(QStringLiteral("TXT")).SetAsString(QStringLiteral("Ω"));
        EXPECT_THROW(q.Post(), Exception);
        q.Cancel();
    }

    TZQuery bad(c.get());
    bad.SQL.add(QStringLiteral("select * from NO_SUCH_TABLE"));
    EXPECT_THROW(bad.Open(), Exception);
    // A failed Open leaves the dataset closed.
    EXPECT_FALSE(bad.Active());
    bad.SQL.clear();
    // TYPES now holds row 7, so the update has a row to fail on.
    bad.SQL.add(QStringLiteral("update TYPES set ID = 'x'"));
    EXPECT_THROW(bad.ExecSQL(), Exception);
}

// Row 1 is rolled back, row 2 is committed, and row 3 goes through a connection opened with true.
// A third connection must then see exactly 2 and 3.
TEST_P(ZQueryTest, RollbackAndAutoCommit) {
    auto c = OpenConnection();
    c->ExecuteDirect(QStringLiteral("insert into TYPES (ID) values (1)"));
    c->Rollback();
    c->ExecuteDirect(QStringLiteral("insert into TYPES (ID) values (2)"));
    c->Commit();
    auto auto1 = OpenConnection(true);
    auto1->ExecuteDirect(QStringLiteral("insert into TYPES (ID) values (3)"));
    // After the statement on this connection, no transaction is left open.
    EXPECT_FALSE(auto1->InTransaction());

    auto other = OpenConnection();
    TZQuery q(other.get());
    q.SQL.add(QStringLiteral("select ID from TYPES order by ID"));
    q.Open();
    QStringList ids;
    for (; !q.Eof(); q.Next()) ids << q.Fields(0).AsString();
    EXPECT_EQ(ids, (QStringList{"2", "3"}));
}

// Reads 50 rows forward only. RecordCount still reports them all, and going back is refused.
TEST_P(ZQueryTest, UniDirectionalReadsInBoundedMemory) {
    auto c = OpenConnection();
    TZQuery ins(c.get());
    ins.SQL.add(QStringLiteral("insert into TYPES (ID) values (:ID)"));
    for (int i = 1; i <= 50; ++i) {
        ins.ParamByName(QStringLiteral("ID")).SetAsInteger(i);
        ins.ExecSQL();
    }
    TZQuery q(c.get());
    q.SetUniDirectional(true);
    q.SQL.add(QStringLiteral("select * from TYPES order by ID"));
    q.Open();
    EXPECT_EQ(q.RecordCount(), 50);
    int sum = 0;
    for (; !q.Eof(); q.Next()) sum += q.FieldByName(QStringLiteral("ID")).AsInteger();
    // 1 + 2 + … + 50 = 1275.
    EXPECT_EQ(sum, 50 * 51 / 2);
    // A unidirectional dataset cannot return to its first row.
    EXPECT_THROW(q.First(), Exception);
}

TEST_P(ZQueryTest, TableNamesIncludeViews) {
    Exec({QStringLiteral("CREATE VIEW VIEW_KRVTYPES AS SELECT ID FROM TYPES")});
    auto c = OpenConnection();
    StringList names;
    c->GetTableNames(QString(), names);
    // The names come in alphabetical order, with the view listed among the tables.
    EXPECT_EQ(names.lines(), (QStringList{"NOKEY", "TYPES", "VIEW_KRVTYPES"}));
    // The lower-case pattern with % as wildcard still finds the upper-case view name.
    c->GetTableNames(QStringLiteral("view%"), names);
    EXPECT_EQ(names.lines(), (QStringList{"VIEW_KRVTYPES"}));
}

// 9876543210987654.32 has 18 significant digits. Its integer part already exceeds 2^53, so no
// double can hold it, and only an exact decimal path keeps every digit.
TEST_P(ZQueryTest, EighteenDigitDecimalsAreExact) {
    Exec(
        {QStringLiteral("CREATE TABLE BIGNUM (ID INTEGER NOT NULL PRIMARY KEY, N NUMERIC(18,2))")});
    auto c = OpenConnection();
    TZQuery q(c.get());
    q.SQL.add(QStringLiteral("select * from BIGNUM"));
    q.Open();
    q.Append();
    q.FieldByName(QStringLiteral("ID")).SetAsInteger(1);
    q.FieldByName(QStringLiteral("N")).SetAsString(QStringLiteral("9876543210987654.32"));
    q.Post();
    c->Commit();
    q.Close();
    q.Open();
    EXPECT_EQ(q.FieldByName(QStringLiteral("N")).AsString(), QStringLiteral("9876543210987654.32"));
}

TEST_P(ZQueryTest, ConnectionMayGoFirst) {
    auto c = OpenConnection();
    TZQuery q(c.get());
    q.SQL.add(QStringLiteral("select * from TYPES"));
    q.Open();
    c->Disconnect();  // closes its datasets
    // Disconnecting closes the query, and opening it again fails while the connection is down.
    EXPECT_FALSE(q.Active());
    EXPECT_THROW(q.Open(), Exception);
    c.reset();
    // Destroying the connection clears the query's pointer to it, and Open then throws instead of
    // using a freed object.
    EXPECT_EQ(q.Connection, nullptr);
    EXPECT_THROW(q.Open(), Exception);
}

// The connection keeps the column facts of NOKEY from the first Open. A column that another
// connection adds afterwards must still be seen and written on the next Open.
TEST_P(ZQueryTest, ColumnAddedByAnotherConnectionIsWritten) {
    auto c = OpenConnection(true);
    TZQuery q(c.get());
    q.SQL.add(QStringLiteral("select * from NOKEY"));
    q.Open();  // the column facts of NOKEY are read now
    q.Close();
    Exec({Sql("ALTER TABLE NOKEY ADD C VARCHAR(10)", "ALTER TABLE NOKEY ADD C VARCHAR(10)")});
    q.Open();
    q.Append();
    q.FieldByName(QStringLiteral("A")).SetAsInteger(1);
    q.FieldByName(QStringLiteral("C")).SetAsString(QStringLiteral("neu"));
    q.Post();
    q.Close();
    q.Open();
    // The value posted into the new column C is read back.
    EXPECT_EQ(q.FieldByName(QStringLiteral("C")).AsString(), QStringLiteral("neu"));
    q.Close();

    // A value that no column takes is refused, never dropped in silence.
    TZQuery expr(c.get());
    expr.SQL.add(QStringLiteral("select A, B, A + 1 AS NEXT_A from NOKEY"));
    expr.Open();
    expr.Append();
    expr.FieldByName(QStringLiteral("A")).SetAsInteger(2);
    // NEXT_A is a computed column, so no table column exists to take this value.
    expr.FieldByName(QStringLiteral("NEXT_A")).SetAsInteger(3);
    EXPECT_THROW(expr.Post(), Exception);
    // The refused row stays in insert state, with its values kept.
    EXPECT_EQ(expr.State(), TDataSetState::dsInsert);
}

// MySQL working connections read committed rows at once. Qt's Firebird driver gives no way to
// choose the isolation: its transactions are snapshots, so a row committed elsewhere shows from
// the next transaction on.
TEST_P(ZQueryTest, WorkingConnectionSeesOtherCommits) {
    auto c = OpenConnection();
    TZQuery q(c.get());
    q.SQL.add(QStringLiteral("select count(*) from TYPES"));
    q.Open();
    // The first count is 0. The row is then inserted and committed by another connection.
    EXPECT_EQ(q.Fields(0).AsInteger(), 0);
    q.Close();
    Exec({QStringLiteral("insert into TYPES (ID) values (1)")});
    q.Open();
    EXPECT_EQ(q.Fields(0).AsInteger(), IsMySql() ? 1 : 0);
    q.Close();
    // Committing ends the Firebird snapshot, so the following Open sees the row on both servers.
    c->Commit();
    q.Open();
    EXPECT_EQ(q.Fields(0).AsInteger(), 1);
}

// MySQL keeps "zero dates" (0000-00-00) that older programs wrote: they read as NULL, and a copy
// of the row gets NULL, never a made-up date.
TEST_P(ZQueryTest, ZeroDatesReadAsNull) {
    if (!IsMySql()) return;  // Firebird has no zero dates
    Exec({QStringLiteral(
        "insert into TYPES (ID, D, TS) values (1, '0000-00-00', '0000-00-00 00:00:00')")});
    auto c = OpenConnection();
    TZQuery q(c.get());
    q.SQL.add(QStringLiteral("select * from TYPES"));
    q.Open();
    EXPECT_TRUE(q.FieldByName(QStringLiteral("D")).IsNull());
    EXPECT_TRUE(q.FieldByName(QStringLiteral("TS")).IsNull());
    // The Values of the NULL fields are copied into a new row through SetValue.
    const QVariant date = q.FieldByName(QStringLiteral("D")).Value();
    const QVariant stamp = q.FieldByName(QStringLiteral("TS")).Value();
    q.Append();
    q.FieldByName(QStringLiteral("ID")).SetAsInteger(2);
    q.FieldByName(QStringLiteral("D")).SetValue(date);
    q.FieldByName(QStringLiteral("TS")).SetValue(stamp);
    q.Post();
    c->Commit();
    TZQuery copy(c.get());
    // Row 2 is found only if both copied columns were stored as NULL.
    copy.SQL.add(QStringLiteral("select ID from TYPES where ID = 2 and D is null and TS is null"));
    copy.Open();
    EXPECT_FALSE(copy.IsEmpty());
}

// Firebird checks a new unique index only when its transaction commits. A commit that fails rolls
// the transaction back: no transaction is left behind holding locks that others would wait for.
TEST_P(ZQueryTest, FailedCommitLeavesNoTransactionBehind) {
    if (IsMySql()) return;  // MySQL checks the index at once and commits DDL implicitly
    // Two equal values in A make the unique index below impossible.
    Exec({QStringLiteral("insert into NOKEY values (1, 'a')"),
          QStringLiteral("insert into NOKEY values (1, 'a')")});
    auto c = OpenConnection();
    TZQuery id(c.get());
    // The attachment number of this connection lets another connection look up its transactions in
    // MON$TRANSACTIONS.
    id.SQL.add(QStringLiteral("select CURRENT_CONNECTION from RDB$DATABASE"));
    id.Open();
    const qint64 attachment = id.Fields(0).AsLargeInt();
    id.Close();
    c->ExecuteDirect(QStringLiteral("update NOKEY set B = 'b'"));
    // Firebird accepts the index here; the duplicate A values only make it fail at commit.
    c->ExecuteDirect(QStringLiteral("CREATE UNIQUE INDEX IX_NOKEY_A ON NOKEY (A)"));
    EXPECT_THROW(c->Commit(), Exception);
    EXPECT_FALSE(c->InTransaction());

    auto other = OpenConnection(true);
    TZQuery open(other.get());
    open.SQL.add(
        QStringLiteral("select count(*) from MON$TRANSACTIONS where MON$ATTACHMENT_ID = :ID"));
    open.ParamByName(QStringLiteral("ID")).SetAsLargeInt(attachment);
    open.Open();
    // Zero transactions for the attachment means the failed commit left none open.
    EXPECT_EQ(open.Fields(0).AsInteger(), 0);
    TZQuery rows(other.get());
    rows.SQL.add(QStringLiteral("select B from NOKEY where B = 'b'"));
    rows.Open();
    EXPECT_TRUE(rows.IsEmpty());  // the update went with the failed transaction

    // The connection is still usable. Both rows get 'c', so the count below is 2.
    c->ExecuteDirect(QStringLiteral("update NOKEY set B = 'c'"));  // the connection goes on
    c->Commit();
    rows.Close();
    rows.SQL.clear();
    rows.SQL.add(QStringLiteral("select count(*) from NOKEY where B = 'c'"));
    rows.Open();
    EXPECT_EQ(rows.Fields(0).AsInteger(), 2);
}

// Every combination of assigned columns is an INSERT of its own; however many a query prepares,
// a key that MySQL numbers itself is read back, so the new row can be changed at once.
TEST_P(ZQueryTest, ManyInsertShapesKeepServerNumberedKeys) {
    // Returns without checks on Firebird.
    if (!IsMySql()) return;  // the product's Firebird tables number nothing themselves
    Exec(
        {QStringLiteral("CREATE TABLE AUTO (ID INTEGER NOT NULL AUTO_INCREMENT PRIMARY KEY, "
                        "C0 INTEGER, C1 INTEGER, C2 INTEGER, C3 INTEGER, C4 INTEGER, "
                        "C5 INTEGER, C6 INTEGER, NAME VARCHAR(10))")});
    auto c = OpenConnection();
    TZQuery q(c.get());
    q.SQL.add(QStringLiteral("select * from AUTO"));
    q.Open();
    // Bits 0 to 6 of shape choose which of C0 to C6 are assigned; for example, 5 (binary 101) sets
    // C0 and C2. So 70 shapes give 70 different column lists.
    for (int shape = 1; shape <= 70; ++shape) {
        q.Append();
        for (int bit = 0; bit < 7; ++bit)
            if (shape & (1 << bit)) q.FieldByName(QStringLiteral("C%1").arg(bit)).SetAsInteger(bit);
        q.Post();
        // The new table numbers from 1 and each pass adds one row, so the key read back must equal
        // shape.
        ASSERT_EQ(q.FieldByName(QStringLiteral("ID")).AsInteger(), shape);
        // Editing at once needs the key read back after the insert; otherwise the update could not
        // find the row.
        q.Edit();
        q.FieldByName(QStringLiteral("NAME")).SetAsString(QStringLiteral("n%1").arg(shape));
        q.Post();
    }
    c->Commit();
}

// Runs every ZQueryTest once for each server in KORV_DB_SERVERS.
INSTANTIATE_TEST_SUITE_P(Servers, ZQueryTest, KORV_DB_SERVERS);

}  // namespace
