// Table bundles against both real servers: a table of every column type goes into a snapshot
// with the bundle's column mapping, through a packed bundle and back into a table by the text
// values, and arrives unchanged.

#include <gtest/gtest.h>

#include "db/TableBundle.h"
#include "support/DbServers.h"
#include "support/FileContent.h"
#include "support/TempDir.h"

namespace {

class TableBundleDb : public DbTest {
  protected:
    void SetUp() override {
        DbTest::SetUp();
        if (HasFatalFailure()) return;
        const char* mysql =
            "CREATE TABLE %1 (ID INTEGER NOT NULL PRIMARY KEY, TXT VARCHAR(40), FLAG CHAR(1), "
            "BIG BIGINT, KLEIN SMALLINT, DBL DOUBLE, NUM NUMERIC(15,2), D DATE, T TIME, "
            "TS DATETIME, MEMO LONGTEXT)";
        const char* firebird =
            "CREATE TABLE %1 (ID INTEGER NOT NULL PRIMARY KEY, TXT VARCHAR(40), FLAG CHAR(1), "
            "BIG BIGINT, KLEIN SMALLINT, DBL DOUBLE PRECISION, NUM NUMERIC(15,2), D DATE, "
            "T TIME, TS TIMESTAMP, MEMO BLOB SUB_TYPE TEXT)";
        Exec({Sql(mysql, firebird).arg("KRVQUELLE"), Sql(mysql, firebird).arg("KRVZIEL")});
        const QString insert = QString::fromUtf8(
            "INSERT INTO KRVQUELLE VALUES (1, 'Grüße äöü ÄÖÜ ß', 'T', 9223372036854775807, "
            "-32768, 0.1, 1234567890123.45, '2012-12-09', '23:59:59', '2017-10-01 08:15:30', %1)");
        Exec({insert.arg(Sql("CONCAT('Zeile 1', CHAR(13), CHAR(10), 'Zeile 2 ü')",
                             "'Zeile 1' || ASCII_CHAR(13) || ASCII_CHAR(10) || 'Zeile 2 ü'")),
              QStringLiteral("INSERT INTO KRVQUELLE VALUES (2, '', 'F', -9223372036854775808, 7, "
                             "-2.5e-300, -0.01, '1900-01-01', '00:00:00', '1999-12-31 23:59:59', "
                             "'')"),
              QStringLiteral("INSERT INTO KRVQUELLE (ID) VALUES (3)")});
    }
};

TEST_P(TableBundleDb, RowsTravelThroughAPackedBundleUnchanged) {
    auto c = OpenConnection();
    cds::ClientDataSet snapshot;
    SnapshotOfTable(*c, QStringLiteral("KRVQUELLE"), snapshot);

    // The column mapping of the bundle format.
    using cds::FieldType;
    const std::tuple<const char*, FieldType, int> columns[] = {
        {"ID", FieldType::Int32, 0},    {"TXT", FieldType::String, 41},
        {"FLAG", FieldType::String, 2}, {"BIG", FieldType::String, 20},
        {"KLEIN", FieldType::Int16, 0}, {"DBL", FieldType::Float, 0},
        {"NUM", FieldType::Bcd, 15},    {"D", FieldType::Date, 0},
        {"T", FieldType::Time, 0},      {"TS", FieldType::DateTime, 0},
        {"MEMO", FieldType::Memo, 0},
    };
    ASSERT_EQ(snapshot.fieldCount(), 11);
    for (int i = 0; i < 11; ++i) {
        const auto& [name, type, size] = columns[i];
        EXPECT_EQ(snapshot.fields()[i].name.toUpper(), name);
        EXPECT_EQ(snapshot.fields()[i].type, type) << name;
        EXPECT_EQ(snapshot.fields()[i].size, size) << name;
        EXPECT_FALSE(snapshot.fields()[i].required) << name;
    }
    ASSERT_EQ(snapshot.rowCount(), 3);
    EXPECT_EQ(snapshot.text(0, 3), "9223372036854775807");
    EXPECT_EQ(snapshot.text(1, 3), "-9223372036854775808");
    EXPECT_EQ(snapshot.text(0, 6), "1234567890123.45");
    EXPECT_FALSE(snapshot.isNull(1, 1));
    for (int f = 1; f < 11; ++f) EXPECT_TRUE(snapshot.isNull(2, f)) << f;

    TempDir dir;
    {
        PackedBundleWriter w(dir.file("b.exp"), dir.file("b.dat"));
        w.add(snapshot, QStringLiteral("KRVQUELLE"));
        w.finish();
    }
    PackedBundleReader r(dir.file("b.exp"), dir.file("b.dat"));
    cds::ClientDataSet back;
    BundleEntry e;
    ASSERT_TRUE(r.next(back, e));

    // Import by text, as the importers do: each query field gets the snapshot value as text.
    {
        TZQuery q(c.get());
        q.SQL.add(QStringLiteral("select * from KRVZIEL"));
        q.Open();
        for (int row = 0; row < back.rowCount(); ++row) {
            q.Append();
            for (int f = 0; f < back.fieldCount(); ++f) {
                if (!back.isNull(row, f))
                    q.FieldByName(back.fields()[f].name).SetAsString(back.text(row, f));
            }
            q.Post();
        }
        c->Commit();
    }
    TZQuery a(c.get()), b(c.get());
    a.SQL.add(QStringLiteral("select * from KRVQUELLE order by ID"));
    b.SQL.add(QStringLiteral("select * from KRVZIEL order by ID"));
    a.Open();
    b.Open();
    int rows = 0;
    for (; !a.Eof(); a.Next(), b.Next(), ++rows) {
        ASSERT_FALSE(b.Eof());
        for (int f = 0; f < a.FieldCount(); ++f)
            EXPECT_EQ(b.Fields(f).Value(), a.Fields(f).Value())
                << a.Fields(f).Name().toStdString() << " row " << rows;
    }
    EXPECT_EQ(rows, 3);
    EXPECT_TRUE(b.Eof());
}

// A table written row by row into a snapshot file, in pages where the server needs them (a
// composite key, pages smaller than the table): every row arrives once, in key order, and the
// progress is told the count first.
TEST_P(TableBundleDb, StreamedSnapshotReadsEveryPage) {
    Exec(
        {Sql("CREATE TABLE KRVSEITEN (A INTEGER NOT NULL, B VARCHAR(10) NOT NULL, V INTEGER, "
             "PRIMARY KEY (A, B))",
             "CREATE TABLE KRVSEITEN (A INTEGER NOT NULL, B VARCHAR(10) NOT NULL, V INTEGER, "
             "PRIMARY KEY (A, B))")});
    {
        auto c = OpenConnection();
        for (int i = 0; i < 23; ++i)
            c->ExecuteDirect(QStringLiteral("INSERT INTO KRVSEITEN VALUES (%1, '%2', %3)")
                                 .arg(i / 4)
                                 .arg(QChar('a' + i % 4))
                                 .arg(i));
        c->Commit();
    }
    SetSnapshotPageRows(4);
    TempDir dir;
    auto c = OpenConnection();
    QList<std::pair<qint64, qint64>> told;
    const qint64 n = WriteTableSnapshot(*c, QStringLiteral("KRVSEITEN"), dir.file("s.xml"),
                                        [&](qint64 row, qint64 rows) {
                                            told.append({row, rows});
                                        });
    SetSnapshotPageRows(20000);
    EXPECT_EQ(n, 23);
    ASSERT_EQ(told.size(), 24);
    EXPECT_EQ(told.first(), std::make_pair(qint64(0), qint64(23)));
    cds::ClientDataSet snapshot;
    snapshot.loadFromFile(dir.file("s.xml"));
    ASSERT_EQ(snapshot.rowCount(), 23);
    QList<int> values;
    for (int r = 0; r < 23; ++r) values.append(snapshot.text(r, 2).toInt());
    std::sort(values.begin(), values.end());
    for (int i = 0; i < 23; ++i) EXPECT_EQ(values.at(i), i);
}

// A large table (rows of every kind doubled up to thousands, so that they span many of the
// writer's batches and, on MySQL, many pages): the streamed snapshot is byte for byte the
// snapshot of the whole table saved at once.
TEST_P(TableBundleDb, StreamedSnapshotOfALargeTableIsTheWholeTable) {
    for (int doubled = 3; doubled < 6000; doubled *= 2)
        Exec({QStringLiteral("INSERT INTO KRVQUELLE SELECT ID + %1, TXT, FLAG, BIG, KLEIN, DBL, "
                             "NUM, D, T, TS, MEMO FROM KRVQUELLE")
                  .arg(doubled)});
    auto c = OpenConnection();
    cds::ClientDataSet whole;
    SnapshotOfTable(*c, QStringLiteral("KRVQUELLE"), whole);
    ASSERT_EQ(whole.rowCount(), 6144);
    TempDir dir;
    whole.saveToFile(dir.file("whole.xml"));
    SetSnapshotPageRows(1000);
    const qint64 n =
        WriteTableSnapshot(*c, QStringLiteral("KRVQUELLE"), dir.file("s.xml"), SnapshotProgress());
    SetSnapshotPageRows(20000);
    EXPECT_EQ(n, 6144);
    EXPECT_TRUE(readFile(dir.file("s.xml")) == readFile(dir.file("whole.xml")));
}

INSTANTIATE_TEST_SUITE_P(Servers, TableBundleDb, KORV_DB_SERVERS);

}  // namespace
