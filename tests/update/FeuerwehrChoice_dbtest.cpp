#include <gtest/gtest.h>

#include <QDialog>
#include <QTest>

#include "db/DataModules.h"
#include "support/FeuerwehrRows.h"
#include "support/ProductSchema.h"
#include "support/ScriptedUpdateAsk.h"
#include "ui/CMoxDBSuche.h"
#include "ui/FMoxMessageDlg.h"
#include "update/FeuerwehrChoice.h"

namespace {

// The fire brigade choice on the product schema of each server, with real rows, the real search
// form, and the user's answers scripted.
class FeuerwehrChoice : public ProductSchemaTest {
  protected:
    void SetUp() override {
        ProductSchemaTest::SetUp();
        if (HasFatalFailure()) return;
        SetServerPorts(IsMySql() ? Settings().port : 0, IsMySql() ? 0 : Settings().port);
        for (const QString& statement : FeuerwehrRows()) Exec({statement});
        gSystemVar = rec_systemvar();
        gSystemVar.FeuerwehrNummer = 555;
    }
    void TearDown() override {
        SetServerPorts(0, 0);
        gSystemVar = rec_systemvar();
        ProductSchemaTest::TearDown();
    }
    TConnectionParams Params() const {
        return ConnectionParamsFor(Settings(), Database(), IsMySql());
    }
    void SetDefault(const char* number) {
        Exec({QStringLiteral("insert into SYSUSERPARAMS (ID, FEUERWEHRNUMMER) values ('ADMIN', %1)")
                  .arg(QLatin1String(number))});
    }

    // Takes over the row of fire brigade id in the search form; records what it showed.
    std::function<int(TMoxDBSuche&)> TakeRow(const QString& id) {
        return [this, id](TMoxDBSuche& form) {
            form.show();
            for (int r = 0; r < form.dbgSuche->rowCount(); ++r)
                shownIds_ << form.dbgSuche->item(r, 0)->text();
            caption_ = form.windowTitle();
            for (int r = 0; r < form.dbgSuche->rowCount(); ++r)
                if (form.dbgSuche->item(r, 0)->text() == id) form.dbgSuche->selectRow(r);
            QTest::mouseClick(form.btUebernehmen, Qt::LeftButton);
            return form.result();
        };
    }

    TgDatamodul datamodul_;
    TgDBModul dbmodul_;
    ScriptedUpdateAsk ask_;
    QStringList shownIds_;
    QString caption_;
};

// The default is proposed with its name; keeping it settles it without the search form.
TEST_P(FeuerwehrChoice, TheDefaultIsTaken) {
    SetDefault("4711");
    ScriptedMessageAnswers answers({"YES"});
    bool formShown = false;
    ask_.searchForm = [&](TMoxDBSuche&) {
        formShown = true;
        return 0;
    };
    EXPECT_TRUE(ChooseFeuerwehr(Params(), ask_));
    EXPECT_EQ(gSystemVar.FeuerwehrNummer, 4711);
    EXPECT_FALSE(formShown);
    ASSERT_EQ(answers.shown().size(), 1);
    EXPECT_EQ(answers.shown()[0].lines,
              (QStringList{"Es wurde folgende Standardfeuerwehr ermittelt:", "",
                           "4711 - Freiwillige Feuerwehr Musterstadt Löschzug Süd", "",
                           "Diese Feuerwehr benutzen, oder eine andere Feuerwehr auswählen?"}));
    EXPECT_FALSE(dbmodul_.KRVDatabase->Connected());
}

// "Neue wählen" opens the search form over every fire brigade, sorted by number; the row taken
// over is settled. A default without a fire brigade row is still offered, with an empty name.
TEST_P(FeuerwehrChoice, ANewOneIsChosen) {
    SetDefault("77");
    ScriptedMessageAnswers answers({"NO"});
    ask_.searchForm = TakeRow("12");
    EXPECT_TRUE(ChooseFeuerwehr(Params(), ask_));
    EXPECT_EQ(gSystemVar.FeuerwehrNummer, 12);
    EXPECT_EQ(shownIds_, (QStringList{"9", "12", "4711"}));
    EXPECT_EQ(caption_, "Feuerwehren suchen");
    EXPECT_EQ(answers.shown()[0].lines[2], "77 - ");
}

// Without a default the warning says so and the search form follows; leaving it settles nothing.
TEST_P(FeuerwehrChoice, TheFormIsLeft) {
    ScriptedMessageAnswers answers;
    ask_.searchForm = [](TMoxDBSuche& form) {
        form.show();
        QTest::mouseClick(form.btAbbrechen, Qt::LeftButton);
        return form.result();
    };
    const bool chosen = ChooseFeuerwehr(Params(), ask_);
    EXPECT_FALSE(chosen);
    EXPECT_EQ(gSystemVar.FeuerwehrNummer, 555);
    ASSERT_EQ(answers.shown().size(), 1);
    EXPECT_EQ(answers.shown()[0].params.value("MELDART"), "WARNING");
    EXPECT_EQ(answers.shown()[0].params.value("ANZEIGEBUTTON"), "\"CLOSE;Wählen\"");
    EXPECT_FALSE(dbmodul_.KRVDatabase->Connected());
}

// A default that is not a whole number is said and answers false; no fire brigade is made up.
TEST_P(FeuerwehrChoice, ADefaultThatIsNoNumberStopsTheChoice) {
    Exec({Sql("alter table SYSUSERPARAMS modify FEUERWEHRNUMMER varchar(20)",
              "alter table SYSUSERPARAMS alter FEUERWEHRNUMMER type varchar(20)")});
    Exec({QStringLiteral(
        "insert into SYSUSERPARAMS (ID, FEUERWEHRNUMMER) values ('ADMIN', '47x1')")});
    ScriptedMessageAnswers answers;
    ask_.searchForm = [](TMoxDBSuche&) { return int(QDialog::Accepted); };
    EXPECT_FALSE(ChooseFeuerwehr(Params(), ask_));
    EXPECT_EQ(gSystemVar.FeuerwehrNummer, 555);
    ASSERT_EQ(answers.shown().size(), 1);
    EXPECT_EQ(answers.shown()[0].lines[0],
              "Die Standardfeuerwehr ( 47x1 ) ist keine gültige Feuerwehrnummer.");
}

TEST_P(FeuerwehrChoice, AConnectionThatFailsIsReported) {
    TConnectionParams p = Params();
    p.password = QStringLiteral("falsch");
    ScriptedMessageAnswers answers;
    EXPECT_FALSE(ChooseFeuerwehr(p, ask_));
    EXPECT_EQ(answers.shown().size(), 1);
    EXPECT_EQ(gSystemVar.FeuerwehrNummer, 555);
}

INSTANTIATE_TEST_SUITE_P(Servers, FeuerwehrChoice, KORV_DB_SERVERS);

}  // namespace
