#include <gtest/gtest.h>

#include <QRandomGenerator>
#include <QUuid>
#include <map>

#include "sql/TableInfo.h"
#include "sql/ZQuery.h"
#include "support/ProductSchema.h"

namespace {

// One table or view as the layer reads it from the catalogue: "NAME type size precision,scale
// [key]" per column, in the table's order.
using SchemaShape = std::map<QString, QStringList>;

QString ColumnShape(const TColumnInfo& c) {
    QString s = c.name.toUpper() + ' ' + FieldTypeName(c.type);
    if (c.size > 0) s += QStringLiteral("(%1)").arg(c.size);
    if (c.type == TFieldType::ftBCD) s += QStringLiteral("(%1,%2)").arg(c.precision).arg(c.scale);
    if (c.key) s += QStringLiteral(" key");
    return s;
}

SchemaShape ReadShape(TZConnection& c) {
    SchemaShape shape;
    StringList names;
    c.GetTableNames(QString(), names);
    for (const QString& name : names) {
        QStringList columns;
        for (const TColumnInfo& col : c.TableInfo(name)->columns) columns.append(ColumnShape(col));
        shape[name.toUpper()] = columns;
    }
    return shape;
}

std::string Joined(const QStringList& l) {
    return l.join(QStringLiteral(", ")).toStdString();
}

// Both scripts, each run on its real server from a clean state, give the same tables and views
// with the same columns, types, lengths and keys.
TEST(Schema, BothScriptsCreateTheSameSchema) {
    ProductSchema mysql(DbServer::MySql);
    ASSERT_EQ(mysql.error(), QString());
    ProductSchema firebird(DbServer::Firebird);
    ASSERT_EQ(firebird.error(), QString());

    const SchemaShape my = ReadShape(*mysql.connect());
    const SchemaShape fb = ReadShape(*firebird.connect());
    QStringList myNames, fbNames;
    for (const auto& [name, cols] : my) myNames.append(name);
    for (const auto& [name, cols] : fb) fbNames.append(name);
    ASSERT_EQ(myNames, fbNames);
    for (const auto& [name, cols] : my)
        EXPECT_EQ(Joined(cols), Joined(fb.at(name))) << name.toStdString();
}

// What every table of the product must have: a product name, a primary key and the four audit
// columns with their time and date types; views of the product begin with VIEW_KRV.
// The MySQL script run into a schema that exists already with another character set (as an
// installation into an existing schema or an update runs it): the tables still compare keys
// exactly and keep text outside Latin-1.
TEST(Schema, MySqlTablesKeepTheirCharacterSetInAnExistingSchema) {
    const DbServerSettings settings = DbSettings(DbServer::MySql);
    ASSERT_FALSE(::testing::Test::HasFailure());
    const QString name =
        QStringLiteral("korv_latin_") + QUuid::createUuid().toString(QUuid::Id128).left(12);
    TMoxZConnection admin;
    DbConfigure(admin, settings);
    admin.Connect();
    admin.ExecuteDirect(QStringLiteral("CREATE DATABASE `%1` CHARACTER SET latin1").arg(name));
    try {
        TMoxZConnection c;
        DbConfigure(c, settings);
        RunSchemaScript(c, true, name, true);
        c.Database = name;
        c.Connect();
        c.ExecuteDirect(QString::fromUtf8(
            "insert into KRVBENUTZER (ID, NAME) values ('ADMIN', 'Łukasz Müller ✓')"));
        c.ExecuteDirect(QStringLiteral("insert into KRVBENUTZER (ID, NAME) values ('admin', 'b')"));
        TZQuery q(&c);
        q.SQL.add(QStringLiteral("select * from KRVBENUTZER where ID=:ID"));
        q.ParamByName(QStringLiteral("ID")).SetAsString(QStringLiteral("ADMIN"));
        q.Open();
        ASSERT_EQ(q.RecordCount(), 1);
        EXPECT_EQ(q.FieldByName(QStringLiteral("NAME")).AsString(),
                  QString::fromUtf8("Łukasz Müller ✓"));
    } catch (const Exception& e) {
        ADD_FAILURE() << e.message().toStdString();
    }
    admin.ExecuteDirect(QStringLiteral("DROP DATABASE `%1`").arg(name));
}

class ProductTables : public ProductSchemaTest {};

TEST_P(ProductTables, EveryTableHasAKeyAndTheAuditColumns) {
    const SchemaShape shape = ReadShape(*OpenConnection());
    int views = 0;
    for (const auto& [name, cols] : shape) {
        SCOPED_TRACE(name.toStdString());
        if (name.startsWith(QStringLiteral("VIEW_KRV"))) {
            ++views;
            continue;
        }
        EXPECT_TRUE(name.startsWith(QStringLiteral("KRV")) ||
                    name.startsWith(QStringLiteral("SYS")) ||
                    name.startsWith(QStringLiteral("LGR")));
        EXPECT_TRUE(cols.filter(QStringLiteral(" key")).size() > 0);
        for (const char* audit :
             {"FIRST_TIME ftTime", "FIRST_DATE ftDate", "LAST_TIME ftTime", "LAST_DATE ftDate"})
            EXPECT_TRUE(cols.contains(QString::fromLatin1(audit))) << audit;
    }
    EXPECT_GE(views, 1);
}

// Column types that the setup's data needs: flags as CHAR(1), counters and file keys with 15
// digits, amounts as fixed-point numbers, large texts, 64-bit integers.
TEST_P(ProductTables, ColumnsHaveTheTypesTheDataNeeds) {
    const SchemaShape shape = ReadShape(*OpenConnection());
    const struct {
        const char* table;
        const char* column;
    } cases[] = {
        {"LGRDRUCKLAYOUT", "KZ_SYSTEM ftFixedChar(1)"},
        {"LGRDRUCKLAYOUT", "MANDANT ftInteger key"},
        {"LGRDRUCKLAYOUT", "LAYOUTDATEN ftMemo"},
        {"SYSCOUNTER", "COUNTER ftBCD(15,0)"},
        {"SYSCOUNTER", "COUNTER_INT ftInteger"},
        {"KRVEINSAETZE", "DIGIAKTE_KEY ftBCD(15,0)"},
        {"KRVDIENSTPLAN", "DIGIAKTE_KEY ftBCD(15,0)"},
        {"KRVKOSTENABRECH_POS", "POSTENPREIS ftBCD(15,2)"},
        {"KRVJOURNAL", "ID ftLargeint key"},
        {"SYS_PRG_DB_VERSION", "PRG_BUILD_NR ftInteger"},
        {"SYSSUCHEP", "LAENGE ftInteger"},
        {"KRVFEUERWEHREN", "ID ftInteger key"},
    };
    for (const auto& c : cases)
        EXPECT_TRUE(shape.at(QString::fromLatin1(c.table)).contains(QString::fromLatin1(c.column)))
            << c.table << ' ' << c.column;
    for (const auto& [name, cols] : shape)
        for (const QString& col : cols)
            if (col.startsWith(QStringLiteral("KZ_"))) {
                EXPECT_TRUE(col.contains(QStringLiteral("ftFixedChar(1)"))) << col.toStdString();
            }
}

// Values that must survive a round trip through either server: German text, a print layout
// larger than 64 KB, a 15-digit counter, a 64-bit integer beyond a double's exact range and the
// flags 'T' and 'F'.
TEST_P(ProductTables, ValuesRoundTrip) {
    QString layout;
    while (layout.size() < 200000)
        layout += QString::fromUtf8("Löschzug Nord, Überflurhydrant ß\n");
    {
        auto c = OpenConnection(false);
        {
            TZQuery q(c.get());
            q.SQL.add(QStringLiteral("select * from LGRDRUCKLAYOUT"));
            q.Open();
            q.Append();
            q.FieldByName(QStringLiteral("ID")).SetAsString(QStringLiteral("MITGLIEDERLISTE"));
            q.FieldByName(QStringLiteral("MANDANT")).SetAsInteger(-1);
            q.FieldByName(QStringLiteral("KZ_SYSTEM")).SetAsBoolean(true);
            q.FieldByName(QStringLiteral("USERDEFLAYOUT")).SetAsBoolean(false);
            q.FieldByName(QStringLiteral("BEZEICHNUNG"))
                .SetAsString(QString::fromUtf8("Mitgliederübersicht (Ä/Ö/Ü)"));
            q.FieldByName(QStringLiteral("LAYOUTDATEN")).SetAsString(layout);
            q.Post();
            TZQuery counter(c.get());
            counter.SQL.add(QStringLiteral("select * from SYSCOUNTER"));
            counter.Open();
            counter.Append();
            counter.FieldByName(QStringLiteral("NAME"))
                .SetAsString(QStringLiteral("KRVEINSAETZE_DIGIAKTE"));
            counter.FieldByName(QStringLiteral("COUNTER")).SetAsFloat(201212090000001.0);
            counter.Post();
            TZQuery journal(c.get());
            journal.SQL.add(QStringLiteral("select * from KRVJOURNAL"));
            journal.Open();
            journal.Append();
            journal.FieldByName(QStringLiteral("ID")).SetAsLargeInt(9007199254740993LL);
            journal.FieldByName(QStringLiteral("SOLL_BETRAG"))
                .SetAsString(QStringLiteral("1234567890123.45"));
            journal.Post();
            c->Commit();
        }
    }
    auto read = OpenConnection();
    {
        TZQuery q(read.get());
        q.SQL.add(QStringLiteral(
            "select * from LGRDRUCKLAYOUT where MANDANT=:MANDANT and KZ_SYSTEM =:KZ_SYSTEM"));
        q.ParamByName(QStringLiteral("MANDANT")).SetAsInteger(-1);
        q.ParamByName(QStringLiteral("KZ_SYSTEM")).SetAsString(QStringLiteral("T"));
        q.Open();
        ASSERT_EQ(q.RecordCount(), 1);
        EXPECT_EQ(q.FieldByName(QStringLiteral("BEZEICHNUNG")).AsString(),
                  QString::fromUtf8("Mitgliederübersicht (Ä/Ö/Ü)"));
        EXPECT_TRUE(q.FieldByName(QStringLiteral("LAYOUTDATEN")).AsString() == layout);
        EXPECT_EQ(q.FieldByName(QStringLiteral("KZ_SYSTEM")).AsString(), QStringLiteral("T"));
        EXPECT_EQ(q.FieldByName(QStringLiteral("USERDEFLAYOUT")).AsString(), QStringLiteral("F"));
        TZQuery counter(read.get());
        counter.SQL.add(QStringLiteral("select * from SYSCOUNTER"));
        counter.Open();
        EXPECT_EQ(counter.FieldByName(QStringLiteral("COUNTER")).AsString(),
                  QStringLiteral("201212090000001"));
        TZQuery journal(read.get());
        journal.SQL.add(QStringLiteral("select * from KRVJOURNAL"));
        journal.Open();
        EXPECT_EQ(journal.FieldByName(QStringLiteral("ID")).AsLargeInt(), 9007199254740993LL);
        EXPECT_EQ(journal.FieldByName(QStringLiteral("SOLL_BETRAG")).AsString(),
                  QStringLiteral("1234567890123.45"));
    }
}

INSTANTIATE_TEST_SUITE_P(Servers, ProductTables, KORV_DB_SERVERS);

}  // namespace
