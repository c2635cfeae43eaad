#include <gtest/gtest.h>

#include <QDialog>
#include <QTest>

#include "db/DataModules.h"
#include "support/FeuerwehrRows.h"
#include "support/ProductSchema.h"
#include "ui/CMoxDBSuche.h"
#include "ui/FMoxMessageDlg.h"

namespace {

// The search form on the fire brigades of a product schema of each server.
class MoxDBSuche : public ProductSchemaTest {
  protected:
    void SetUp() override {
        ProductSchemaTest::SetUp();
        if (HasFatalFailure()) return;
        for (const QString& statement : FeuerwehrRows()) Exec({statement});
        Configure(*dbmodul_.KRVDatabase);
        dbmodul_.KRVDatabase->Connect();
        form.Connection = dbmodul_.KRVDatabase;
        form.LoadColumns = [](QTableWidget* grid, const QString& id, const QString& filter,
                              QWidget* f) { gDatamodul->LoadSearchColumns(grid, id, filter, f); };
        form.show();
    }
    void TearDown() override {
        dbmodul_.KRVDatabase->Disconnect();
        ProductSchemaTest::TearDown();
    }
    void Send(const QString& where = QString(), const char* useFilter = "True") {
        form.SendParams(StringList{"GRIDDEF=KRVFEUERWEHRENSUCHE", "TABNAME=KRVFEUERWEHREN",
                                   "KEYFIELDS=ID=", "ORDERBY_WHERE=ID",
                                   QStringLiteral("USEFILTER=") + useFilter, "WHERE=" + where});
    }
    // The rows shown, as "ID|BEZEICHNUNG|DIENSTSTELLE".
    QStringList Rows() const {
        QStringList rows;
        for (int r = 0; r < form.dbgSuche->rowCount(); ++r) {
            QStringList cells;
            for (int c = 0; c < form.dbgSuche->columnCount(); ++c)
                cells << form.dbgSuche->item(r, c)->text();
            rows << cells.join('|');
        }
        return rows;
    }
    void Search(const QString& text) {
        form.edSuche->setText(text);
        QTest::mouseClick(form.btSuchen, Qt::LeftButton);
    }

    TgDatamodul datamodul_;
    TgDBModul dbmodul_;
    TMoxDBSuche form;
};

// The grid is laid out from the search definition and shows every row, sorted; the search text
// matches any shown column in any letter case, and its wildcard characters are plain text.
TEST_P(MoxDBSuche, ShowsAndSearchesTheTable) {
    ScriptedMessageAnswers answers;
    Send();
    EXPECT_EQ(form.windowTitle(), "Feuerwehren suchen");
    EXPECT_EQ(form.dbgSuche->horizontalHeaderItem(1)->text(), " Bezeichnung");
    EXPECT_EQ(Rows(), (QStringList{"9|Freiwillige Feuerwehr|Hafen", "12|Werkfeuerwehr|Hafen 100%",
                                   "4711|Freiwillige Feuerwehr|Musterstadt"}));
    Search("hafen");
    EXPECT_EQ(Rows(),
              (QStringList{"9|Freiwillige Feuerwehr|Hafen", "12|Werkfeuerwehr|Hafen 100%"}));
    Search("0%");
    EXPECT_EQ(Rows(), QStringList{"12|Werkfeuerwehr|Hafen 100%"});
    Search("47");
    EXPECT_EQ(Rows(), QStringList{"4711|Freiwillige Feuerwehr|Musterstadt"});
    Search("' or 1=1 --");
    EXPECT_TRUE(Rows().isEmpty());
    EXPECT_FALSE(form.btUebernehmen->isEnabled());
    EXPECT_TRUE(answers.shown().isEmpty());

    // The program's own condition narrows the rows; without the filter the search box is gone.
    Send("ID < 100", "False");
    EXPECT_TRUE(form.edSuche->isHidden());
    EXPECT_EQ(Rows().size(), 2);
}

// "Übernehmen" answers the key of the selected row with the modal result OK; "Abbrechen" leaves
// with another result.
TEST_P(MoxDBSuche, TakesOverTheSelectedRow) {
    Send();
    form.dbgSuche->selectRow(1);
    QTest::mouseClick(form.btUebernehmen, Qt::LeftButton);
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(form.MoxAdvSet().OutParams.lines(), QStringList{"ID=12"});

    TMoxDBSuche other;
    other.Connection = dbmodul_.KRVDatabase;
    other.show();
    other.SendParams(
        StringList{"TABNAME=KRVFEUERWEHREN", "KEYFIELDS=ID=", "ORDERBY_WHERE=ID DESC"});
    EXPECT_EQ(other.dbgSuche->item(0, 0)->text(), "4711");  // without a definition: the keys
    QTest::mouseClick(other.btAbbrechen, Qt::LeftButton);
    EXPECT_NE(other.result(), QDialog::Accepted);
}

// Names that are no table or column names are refused before anything is sent to the server.
TEST_P(MoxDBSuche, RefusesNamesThatAreNoNames) {
    ScriptedMessageAnswers answers;
    form.SendParams(
        StringList{"TABNAME=KRVFEUERWEHREN; drop table KRVFEUERWEHREN", "KEYFIELDS=ID="});
    EXPECT_EQ(form.dbgSuche->rowCount(), 0);
    ASSERT_EQ(answers.shown().size(), 1);
    Send();
    EXPECT_EQ(Rows().size(), 3);
}

INSTANTIATE_TEST_SUITE_P(Servers, MoxDBSuche, KORV_DB_SERVERS);

}  // namespace
