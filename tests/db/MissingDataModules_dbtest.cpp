// Default values, parameters and search definitions while a data module is missing (not created
// yet, or already gone): they give their failure results instead of crashing.
#include <gtest/gtest.h>

#include <QTableWidget>

#include "db/DataModules.h"
#include "db/DefaultValues.h"
#include "db/Parameters.h"
#include "support/ProductSchema.h"
#include "ui/FMoxMessageDlg.h"

namespace {

TEST(MissingDataModules, DefaultsParametersAndSearchesGiveTheirFailureResults) {
    ASSERT_EQ(gDBModul, nullptr);
    ASSERT_EQ(gDatamodul, nullptr);
    ProductSchema schema(DbServer::MySql);
    ASSERT_EQ(schema.error(), QString());
    auto c = schema.connect(false);
    c->ExecuteDirect(QStringLiteral(
        "insert into SYSUSERPARAMS (ID, FEUERWEHRNUMMER, RECHNUNGSSTELLE) values ('ADMIN', 4711, "
        "815)"));
    c->ExecuteDirect(QStringLiteral(
        "insert into KRVFEUERWEHREN (ID, DIENSTSTELLE) values (4711, 'Musterstadt')"));
    c->Commit();
    gSystemVar = rec_systemvar();
    gSystemVar.FeuerwehrNummer = 10000000;
    gSystemVar.BenutzerID = QStringLiteral("ADMIN");
    ScriptedMessageAnswers answers;

    // No data module at all: the counter draw fails (-1), the invoicing office is not read, the
    // other defaults and the stamps are assigned.
    TZQuery operation(c.get());
    operation.SQL.add(QStringLiteral("select * from KRVEINSAETZE"));
    operation.Open();
    operation.Append();
    SetDefaultValues(QStringLiteral("KRVEINSAETZE"), operation);
    EXPECT_EQ(operation.FieldByName(QStringLiteral("DIGIAKTE_KEY")).AsString(), "-1");
    EXPECT_EQ(operation.FieldByName(QStringLiteral("FEUERWEHRNUMMER")).AsInteger(), 10000000);
    EXPECT_FALSE(operation.FieldByName(QStringLiteral("LAST_DATE")).IsNull());
    operation.Cancel();
    TZQuery invoice(c.get());
    invoice.SQL.add(QStringLiteral("select * from KRVKOSTENABRECH_KOPF"));
    invoice.Open();
    invoice.Append();
    SetDefaultValues(QStringLiteral("KRVKOSTENABRECH_KOPF"), invoice);
    EXPECT_TRUE(invoice.FieldByName(QStringLiteral("FEUERWEHRNUMMER")).IsNull());
    EXPECT_EQ(invoice.FieldByName(QStringLiteral("KZ_GEBUCHT")).AsString(), "F");
    invoice.Cancel();

    // Parameters: as with a closed connection, true and no value.
    QString value = QStringLiteral("alt");
    EXPECT_TRUE(ReadParam(QStringLiteral("FEUERWEHRNUMMER"), value, QStringLiteral("ADMIN")));
    EXPECT_EQ(value, QString());

    // A search definition ends silently, as on a closed connection: no columns, no message.
    QTableWidget grid;
    LoadSearchColumns(&grid, QStringLiteral("KRVFEUERWEHRENSUCHE"), QString(), nullptr);
    EXPECT_EQ(grid.columnCount(), 0);
    EXPECT_TRUE(answers.shown().isEmpty());

    // Only gDBModul, with its connection open: the user's parameters are read, the parameters
    // derived from the user's fire brigade (read by gDatamodul) come back empty.
    {
        TgDBModul dbModul;
        DbConfigure(*dbModul.KRVDatabase, DbSettings(DbServer::MySql));
        dbModul.KRVDatabase->Database = c->Database;
        dbModul.KRVDatabase->Connect();
        EXPECT_TRUE(ReadParam(QStringLiteral("FEUERWEHRNUMMER"), value, QStringLiteral("ADMIN")));
        EXPECT_EQ(value, "4711");
        value = QStringLiteral("alt");
        EXPECT_TRUE(ReadParam(QStringLiteral("KRV_GEMEINDE"), value, QStringLiteral("ADMIN")));
        EXPECT_EQ(value, QString());
        EXPECT_TRUE(ReadParam(QStringLiteral("DEFAULT_LAGER"), value, QStringLiteral("ADMIN")));
    }
    EXPECT_TRUE(answers.shown().isEmpty());
    gSystemVar = rec_systemvar();
}

}  // namespace
