// The field type of every column type the product uses, and of the edge types, on both real
// servers, as each reader of the database layer gives it:
//   table  - a column of "select *" from the table (the catalogue's facts, which snapshots use);
//   result - a result column the catalogue does not describe (an alias, an expression), typed
//            from the driver's field info, with the precision and scale of an exact decimal;
//   value  - a parameter that takes the value the driver reads for the column;
//   null   - a parameter that takes the NULL the driver reads for the column (it carries the
//            column's Qt type).

#include <gtest/gtest.h>

#include <QSqlQuery>
#include <span>

#include "support/DbServers.h"

namespace {

using enum TFieldType;

struct Column {
    const char* type;     // SQL type of the column
    const char* literal;  // a value of it in SQL
    TFieldType table;
    TFieldType result;
    int precision;  // of the result column
    int scale;      // of the result column
    TFieldType value;
    TFieldType null;
};

// clang-format off
const Column kMySql[] = {
    // type            literal                  table        result       p   s   value       null
    {"SMALLINT",      "12",                    ftSmallint,  ftSmallint,  0,  0,  ftInteger,  ftSmallint},
    {"TINYINT",       "12",                    ftSmallint,  ftSmallint,  0,  0,  ftInteger,  ftSmallint},
    {"BOOLEAN",       "TRUE",                  ftSmallint,  ftSmallint,  0,  0,  ftInteger,  ftSmallint},
    {"INTEGER",       "12",                    ftInteger,   ftInteger,   0,  0,  ftInteger,  ftInteger},
    {"BIGINT",        "12",                    ftLargeint,  ftLargeint,  0,  0,  ftLargeint, ftLargeint},
    {"CHAR(1)",       "'T'",                   ftFixedChar, ftString,    0,  0,  ftString,   ftString},
    {"CHAR(5)",       "'ab'",                  ftFixedChar, ftString,    0,  0,  ftString,   ftString},
    {"VARCHAR(40)",   "'ab'",                  ftString,    ftString,    0,  0,  ftString,   ftString},
    {"NUMERIC(4,2)",  "12.5",                  ftBCD,       ftBCD,       4,  2,  ftString,   ftFloat},
    {"NUMERIC(9,2)",  "12.5",                  ftBCD,       ftBCD,       9,  2,  ftString,   ftFloat},
    {"NUMERIC(18,4)", "12.5",                  ftBCD,       ftBCD,       18, 4,  ftString,   ftFloat},
    {"DECIMAL(15,2)", "12.5",                  ftBCD,       ftBCD,       15, 2,  ftString,   ftFloat},
    {"DECIMAL(15,0)", "12",                    ftBCD,       ftFloat,     0,  0,  ftString,   ftFloat},
    {"FLOAT",         "12.5",                  ftFloat,     ftFloat,     0,  0,  ftString,   ftFloat},
    {"DOUBLE",        "12.5",                  ftFloat,     ftFloat,     0,  0,  ftString,   ftFloat},
    {"DATE",          "'2012-12-09'",          ftDate,      ftDate,      0,  0,  ftDate,     ftDate},
    {"TIME",          "'14:03:07'",            ftTime,      ftString,    0,  0,  ftString,   ftString},
    {"DATETIME",      "'2012-12-09 14:03:07'", ftDateTime,  ftDateTime,  0,  0,  ftDateTime, ftDateTime},
    {"TEXT",          "'memo'",                ftMemo,      ftString,    0,  0,  ftString,   ftString},
    {"LONGTEXT",      "'memo'",                ftMemo,      ftString,    0,  0,  ftString,   ftString},
    {"LONGBLOB",      "X'0102'",               ftBlob,      ftBlob,      0,  0,  ftBlob,     ftBlob},
};

const Column kFirebird[] = {
    // type               literal                  table        result       p   s  value       null
    {"SMALLINT",         "12",                    ftSmallint,  ftInteger,   0,  0, ftInteger,  ftInteger},
    {"INTEGER",          "12",                    ftInteger,   ftInteger,   0,  0, ftInteger,  ftInteger},
    {"BIGINT",           "12",                    ftLargeint,  ftLargeint,  0,  0, ftLargeint, ftLargeint},
    {"BOOLEAN",          "TRUE",                  ftBoolean,   ftBoolean,   0,  0, ftBoolean,  ftBoolean},
    {"CHAR(1)",          "'T'",                   ftFixedChar, ftString,    0,  0, ftString,   ftString},
    {"CHAR(5)",          "'ab'",                  ftFixedChar, ftString,    0,  0, ftString,   ftString},
    {"VARCHAR(40)",      "'ab'",                  ftString,    ftString,    0,  0, ftString,   ftString},
    {"NUMERIC(4,2)",     "12.5",                  ftBCD,       ftBCD,       4,  2, ftString,   ftString},
    {"NUMERIC(9,2)",     "12.5",                  ftBCD,       ftBCD,       9,  2, ftString,   ftString},
    {"NUMERIC(18,4)",    "12.5",                  ftBCD,       ftBCD,       18, 4, ftString,   ftString},
    {"NUMERIC(15,2)",    "12.5",                  ftBCD,       ftBCD,       15, 2, ftString,   ftString},
    {"NUMERIC(15,0)",    "12",                    ftBCD,       ftLargeint,  0,  0, ftLargeint, ftLargeint},
    {"FLOAT",            "12.5",                  ftFloat,     ftFloat,     0,  0, ftFloat,    ftString},
    {"DOUBLE PRECISION", "12.5",                  ftFloat,     ftFloat,     0,  0, ftFloat,    ftString},
    {"DATE",             "'2012-12-09'",          ftDate,      ftDate,      0,  0, ftDate,     ftDate},
    {"TIME",             "'14:03:07'",            ftTime,      ftTime,      0,  0, ftTime,     ftTime},
    {"TIMESTAMP",        "'2012-12-09 14:03:07'", ftDateTime,  ftDateTime,  0,  0, ftDateTime, ftDateTime},
    {"BLOB SUB_TYPE TEXT", "'memo'",              ftMemo,      ftBlob,      0,  0, ftBlob,     ftBlob},
    {"BLOB",             "x'0102'",               ftBlob,      ftBlob,      0,  0, ftBlob,     ftBlob},
};
// clang-format on

class FieldTypesTest : public DbTest {};

// The name of a field type, as the test's messages show it.
std::string Name(TFieldType type) {
    return FieldTypeName(type).toStdString();
}

// The field type of a parameter that took v.
TFieldType ParameterType(const QVariant& v) {
    TParam p(QStringLiteral("P"));
    p.SetValue(v);
    return p.DataType();
}

TEST_P(FieldTypesTest, EveryColumnTypeOnEveryPath) {
    const auto columns = IsMySql() ? std::span<const Column>(kMySql) : std::span(kFirebird);
    QStringList defs, names, values, aliases;
    for (size_t i = 0; i < columns.size(); ++i) {
        const QString name = QStringLiteral("C%1").arg(i);
        defs << name + ' ' + QLatin1String(columns[i].type);
        names << name;
        values << QLatin1String(columns[i].literal);
        aliases << name + QStringLiteral(" AS X%1").arg(i);
    }
    Exec({QStringLiteral("CREATE TABLE TM (ID INTEGER NOT NULL PRIMARY KEY, %1)")
              .arg(defs.join(QStringLiteral(", "))),
          QStringLiteral("INSERT INTO TM (ID, %1) VALUES (1, %2)")
              .arg(names.join(QStringLiteral(", ")), values.join(QStringLiteral(", "))),
          QStringLiteral("INSERT INTO TM (ID) VALUES (2)")});
    auto c = OpenConnection();

    TZQuery table(c.get());
    table.SQL.add(QStringLiteral("select * from TM order by ID"));
    table.Open();
    TZQuery result(c.get());
    result.SQL.add(QStringLiteral("select %1 from TM order by ID").arg(aliases.join(", ")));
    result.Open();
    QSqlQuery driver(c->Handle());
    driver.setForwardOnly(true);
    driver.setNumericalPrecisionPolicy(QSql::HighPrecision);
    ASSERT_TRUE(driver.exec(QStringLiteral("select %1 from TM order by ID").arg(names.join(", "))));
    ASSERT_TRUE(driver.next());
    QList<QVariant> row;
    for (size_t i = 0; i < columns.size(); ++i) row << driver.value(static_cast<int>(i));
    ASSERT_TRUE(driver.next());
    QList<QVariant> nulls;
    for (size_t i = 0; i < columns.size(); ++i) nulls << driver.value(static_cast<int>(i));

    for (size_t i = 0; i < columns.size(); ++i) {
        const Column& k = columns[i];
        const int n = static_cast<int>(i);
        ASSERT_FALSE(row.at(n).isNull()) << k.type;
        ASSERT_TRUE(nulls.at(n).isNull()) << k.type;
        EXPECT_EQ(Name(table.Fields(n + 1).DataType()), Name(k.table)) << k.type;
        const TField& r = result.Fields(n);
        EXPECT_EQ(Name(r.DataType()), Name(k.result)) << k.type;
        EXPECT_EQ(r.Precision(), k.precision) << k.type;
        EXPECT_EQ(r.Scale(), k.scale) << k.type;
        EXPECT_EQ(Name(ParameterType(row.at(n))), Name(k.value)) << k.type;
        EXPECT_EQ(Name(ParameterType(nulls.at(n))), Name(k.null)) << k.type;
    }
}

INSTANTIATE_TEST_SUITE_P(Servers, FieldTypesTest, KORV_DB_SERVERS);

}  // namespace
