/*
 * Round-trips three template rows through BatchInsertTable on each database server and reads them
 * back. Each template row is written kCopies times with Append, FieldByName(...).SetValue and
 * Post, then Flush. The rows are committed and read back in ID order, and every column except ID
 * is compared with its template in a way that suits its type. A copy's IDs are the template IDs
 * plus ten times the copy number, so reading by ID gives templates 1, 2, 3 again and again: 1, 2,
 * 3, 11, 12, 13, and so on.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "sql/ZQuery.h"
#include "support/DbServers.h"
#include "update/BatchInsertTable.h"

namespace {

class BatchInsert : public DbTest {};

// Values whose literals or parameters are easy to get wrong arrive exactly as assigned: quotes,
// backslashes, NUL and characters beyond the BMP (MySQL; the Firebird test database is Latin-1),
// floating point numbers at every digit, long decimals, dates and times with milliseconds, every
// byte value, the 64-bit extremes, an empty text beside NULL. More rows than one batch holds.
TEST_P(BatchInsert, EveryValueArrivesExactly) {
    // The same table in two dialects: the first with MySQL types, the second with Firebird types.
    Exec(
        {Sql("CREATE TABLE BATCHT (ID INT NOT NULL PRIMARY KEY, T VARCHAR(60), M TEXT, "
             "F DOUBLE, D DECIMAL(18,4), DT DATE, TM TIME(3), TS DATETIME(3), B BLOB, L BIGINT)",
             "CREATE TABLE BATCHT (ID INTEGER NOT NULL PRIMARY KEY, T VARCHAR(60), "
             "M BLOB SUB_TYPE TEXT, F DOUBLE PRECISION, D NUMERIC(18,4), DT DATE, TM TIME, "
             "TS TIMESTAMP, B BLOB, L BIGINT)")});
    const QString tricky = IsMySql() ? QStringLiteral("it's \\ a ''back\\slash'' \\' and \\0 ") +
                                           QChar(0) + QStringLiteral(" \U0001F600 äöüß")
                                     : QStringLiteral("it's a ''quote'' \\ äöüß");
    QByteArray bytes;
    for (int i = 0; i < 256; ++i) bytes.append(char(i));
    const QList<QList<QVariant>> rows = {
        {1, tricky, tricky + QStringLiteral("\r\n\t<&>\""), 0.1,
         QStringLiteral("-12345678901234.5678"), QDate(1000, 1, 1), QTime(23, 59, 59, 999),
         QDateTime(QDate(2024, 3, 31), QTime(2, 30, 0, 5)), bytes,
         std::numeric_limits<qint64>::min()},
        {2, QStringLiteral(""), QStringLiteral("zweite \\ mit \\' \\0 Backslash"),
         -1.2345678901234567e-300, QStringLiteral("0.0001"), QDate(9999, 12, 31), QTime(0, 0),
         QDateTime(QDate(1999, 12, 31), QTime(23, 59, 59)), QByteArray(1, '\0'),
         std::numeric_limits<qint64>::max()},
        {3, QVariant(), QVariant(), 9007199254740993.0, QVariant(), QVariant(), QVariant(),
         QVariant(), QVariant(), QVariant()},
    };
    const QStringList columns = {"ID", "T", "M", "F", "D", "DT", "TM", "TS", "B", "L"};
    constexpr int kCopies = 4000;  // beyond one batch on both servers
    auto c = OpenConnection();
    {
        BatchInsertTable table(*c, QStringLiteral("BATCHT"));
        table.Open();
        for (int copy = 0; copy < kCopies; ++copy) {
            for (const QList<QVariant>& row : rows) {
                table.Append();
                for (int i = 0; i < columns.size(); ++i) {
                    // Column 0 gets a unique key per copy, for example template 3 in copy 2
                    // becomes 23.
                    const QVariant v = i == 0 ? QVariant(row.at(0).toInt() + copy * 10) : row.at(i);
                    // A null template value is never assigned, so row 3 checks that unset fields
                    // arrive as NULL.
                    if (!v.isNull()) table.FieldByName(columns.at(i)).SetValue(v);
                }
                table.Post();
            }
        }
        // Flush writes the last partial batch, so RowsWritten covers all 4000 × 3 = 12000 rows.
        table.Flush();
        EXPECT_EQ(table.RowsWritten(), kCopies * rows.size());
    }
    // The commit comes after the table's scope, once its writes are finished.
    c->Commit();

    TZQuery q(c.get());
    q.SetUniDirectional(true);
    q.SQL.add(QStringLiteral("select * from BATCHT order by ID"));
    q.Open();
    int read = 0;
    for (q.First(); !q.Eof(); q.Next(), ++read) {
        // The templates come back in their order 1, 2, 3, so read % 3 picks the template for this
        // row.
        const QList<QVariant>& row = rows.at(read % rows.size());
        // The loop starts at 1 because the stored ID differs from its template.
        for (int i = 1; i < columns.size(); ++i) {
            const TField& f = q.FieldByName(columns.at(i));
            const QVariant expected = row.at(i);
            SCOPED_TRACE(
                QStringLiteral("row %1, column %2").arg(read).arg(columns.at(i)).toStdString());
            if (expected.isNull()) {
                EXPECT_TRUE(f.IsNull());
            } else if (expected.typeId() == QMetaType::QDateTime) {
                EXPECT_EQ(f.AsDateTime(), expected.toDateTime());
            } else if (expected.typeId() == QMetaType::Double) {
                // Exact equality, so any rounding in transit fails; 9007199254740993.0 is stored
                // as the double 2^53.
                EXPECT_EQ(f.AsFloat(), expected.toDouble());
            } else if (expected.typeId() == QMetaType::QByteArray) {
                EXPECT_FALSE(f.IsNull());
                // Hex makes a mismatch among the 256 byte values readable in the failure output.
                EXPECT_EQ(f.Value().toByteArray().toHex(), expected.toByteArray().toHex());
            } else if (expected.typeId() == QMetaType::LongLong) {
                EXPECT_EQ(f.AsLargeInt(), expected.toLongLong());
            } else {
                EXPECT_FALSE(f.IsNull());
                // Decimals were assigned as text, so they must compare equal to that text; on
                // failure the read value is printed.
                EXPECT_EQ(f.Value(), expected) << f.AsString().toStdString();
            }
        }
    }
    EXPECT_EQ(read, kCopies * rows.size());
}

// One instance of the suite per server in KORV_DB_SERVERS.
INSTANTIATE_TEST_SUITE_P(Servers, BatchInsert, KORV_DB_SERVERS);

}  // namespace
