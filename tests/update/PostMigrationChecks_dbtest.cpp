#include <gtest/gtest.h>

#include "ui/FMoxMessageDlg.h"
#include "update/DataMigration.h"
#include "update/PostMigrationChecks.h"
#include "update/support/MigrationFixture.h"

namespace {

class PostMigrationChecks : public MigrationTest {
  protected:
    void SetUp() override {
        MigrationTest::SetUp();
        if (HasFatalFailure()) return;
        MakeSchema();
    }

    QStringList Rows(const QString& table, const QStringList& columns) {
        auto c = OpenConnection();
        return RowTexts(*c, table, columns);
    }

    // One row of each table that a gated check repairs, in the state an old database leaves.
    void InsertOldRows() {
        Exec({QStringLiteral("INSERT INTO KRVHYDRANTEN (ID, HYDRANT_NR) VALUES (1, 123)"),
              QStringLiteral(
                  "INSERT INTO KRVKOSTENABRECH_KOPF (ID, FEUERWEHRNUMMER) VALUES (1, 4711)"),
              QStringLiteral("INSERT INTO KRVKOSTENABRECH_POS (ID, LFDNR, RECHNUNGSSTELLE) "
                             "VALUES (1, 1, -1)"),
              QStringLiteral("INSERT INTO KRVKOSTENABRECH_POS (ID, LFDNR, RECHNUNGSSTELLE) "
                             "VALUES (1, 2, 12)"),
              QStringLiteral("INSERT INTO KRVKOSTENABRECH_RECHTEXT (ID, LFDNR, RECHNUNGSSTELLE) "
                             "VALUES (1, 1, -1)"),
              QStringLiteral("INSERT INTO KRVLAGERORTEBESTAND (ID, LAGERORT, BESTANDSSATZ, "
                             "AKTBESTAND) VALUES (1, 2, 3, 10)"),
              QStringLiteral("INSERT INTO KRVLAGERORTEBESTAND (ID, LAGERORT, BESTANDSSATZ, "
                             "AKTBESTAND) VALUES (5, 2, 3, 7)"),
              QStringLiteral("INSERT INTO KRVLAGERORTEBESTAND_ZUTEIL (ID, LAGERORT, BESTANDSSATZ, "
                             "LFDNR, BESTAND) VALUES (1, 2, 3, 1, 3)"),
              QStringLiteral("INSERT INTO KRVLAGERORTEBESTAND_ZUTEIL (ID, LAGERORT, BESTANDSSATZ, "
                             "LFDNR, BESTAND) VALUES (1, 2, 3, 2, 2)"),
              QStringLiteral("INSERT INTO KRVLAGERORTEBESTAND_ZUTEIL (ID, LAGERORT, BESTANDSSATZ, "
                             "LFDNR, BESTAND) VALUES (9, 2, 3, 1, 100)"),
              // A quantity that the stock cannot take: this allocation is passed over.
              QStringLiteral("INSERT INTO KRVLAGERORTEBESTAND_ZUTEIL (ID, LAGERORT, BESTANDSSATZ, "
                             "LFDNR, BESTAND) VALUES (5, 2, 3, 1, 2147483647)"),
              QStringLiteral("INSERT INTO KRVEINSAETZE (ID) VALUES (1)"),
              QStringLiteral("INSERT INTO KRVEINSAETZE (ID, DIGIAKTE_KEY) VALUES (2, 5)"),
              QStringLiteral("INSERT INTO KRVDIENSTPLAN (ID) VALUES (1)"),
              QStringLiteral("INSERT INTO KRVDOKUPOOLSERIENBRIEF (ID, KATEGORIE) VALUES (1, 3)"),
              QStringLiteral("INSERT INTO KRVDOKUPOOLSERIENBRIEF (ID) VALUES (2)")});
    }

    // The rows that the gated checks may change, every column that a check fills.
    QStringList CheckedRows() {
        return Rows("KRVLAGERORTEBESTAND",
                    {"ID", "AKTBESTAND", "BESTANDZUGETEILT", "VERFUEGBARBESTAND"}) +
               Rows("KRVHYDRANTEN", {"ID", "EIGENE_HYDRANR"}) +
               Rows("KRVEINSAETZE", {"ID", "DIGIAKTE_KEY"}) +
               Rows("KRVDIENSTPLAN", {"ID", "DIGIAKTE_KEY"}) +
               Rows("KRVDOKUPOOLSERIENBRIEF", {"ID", "KATEGORIE_KRVNR"});
    }

    NoRunProgress progress_;
};

// Each check on its own, with the cases that show what it must do and leave alone.
TEST_P(PostMigrationChecks, EachCheckRepairsItsRows) {
    InsertOldRows();
    gSystemVar.FeuerwehrNummer = 4242;
    ScriptedMessageAnswers answers;
    EXPECT_TRUE(CheckLagerbestaende(Params(), progress_));
    EXPECT_EQ(
        Rows("KRVLAGERORTEBESTAND", {"ID", "AKTBESTAND", "BESTANDZUGETEILT", "VERFUEGBARBESTAND"}),
        QStringList({"1|15|5|10", "5|7|0|7"}));
    EXPECT_TRUE(CheckKostenabrechnung(Params(), progress_));
    EXPECT_EQ(Rows("KRVKOSTENABRECH_POS", {"LFDNR", "RECHNUNGSSTELLE"}),
              QStringList({"1|4711", "2|12"}));
    EXPECT_EQ(Rows("KRVKOSTENABRECH_RECHTEXT", {"RECHNUNGSSTELLE"}), QStringList({"4711"}));
    EXPECT_TRUE(CheckHydranten(Params(), progress_));
    EXPECT_EQ(Rows("KRVHYDRANTEN", {"HYDRANT_NR", "EIGENE_HYDRANR"}), QStringList({"123|123"}));
    EXPECT_TRUE(CheckDigitalAkten(Params(), progress_));
    // Each table draws from its own counter: distinct keys within a table, every row a new one.
    const QStringList einsaetze = Rows("KRVEINSAETZE", {"DIGIAKTE_KEY"});
    ASSERT_EQ(einsaetze.size(), 2);
    EXPECT_NE(einsaetze.at(0), einsaetze.at(1));
    const QStringList keys = einsaetze + Rows("KRVDIENSTPLAN", {"DIGIAKTE_KEY"});
    ASSERT_EQ(keys.size(), 3);
    for (const QString& k : keys) EXPECT_GT(k.toLongLong(), 5) << k.toStdString();
    EXPECT_EQ(Rows("SYSCOUNTER", {"NAME"}),
              QStringList({"KRVDIENSTPLAN_DIGIAKTE", "KRVEINSAETZE_DIGIAKTE"}));
    EXPECT_EQ(Rows("KRVDOKUPOOLSERIENBRIEF", {"ID", "KATEGORIE_KRVNR"}),
              QStringList({"1|4242", "2|<NULL>"}));
    // Repaired rows carry the time of the update in their LAST_ stamps.
    EXPECT_NE(Rows("KRVHYDRANTEN", {"LAST_DATE"}), QStringList({"<NULL>"}));
    EXPECT_EQ(answers.texts(), QStringList());
}

// The build gate decides: 1205 runs the hydrant and the digital-file checks only; a number that
// is no whole number runs none and succeeds.
TEST_P(PostMigrationChecks, GatedChecksFollowThePreviousBuild) {
    InsertOldRows();
    ScriptedMessageAnswers answers;
    EXPECT_TRUE(RunGatedChecks(Params(), QStringLiteral("abc"), installDir_, progress_));
    EXPECT_EQ(Rows("KRVHYDRANTEN", {"EIGENE_HYDRANR"}), QStringList({"<NULL>"}));
    EXPECT_TRUE(RunGatedChecks(Params(), QStringLiteral("1205"), installDir_, progress_));
    EXPECT_EQ(Rows("KRVHYDRANTEN", {"EIGENE_HYDRANR"}), QStringList({"123"}));
    EXPECT_EQ(Rows("KRVDIENSTPLAN", {"DIGIAKTE_KEY"}).size(), 1);
    EXPECT_NE(Rows("KRVDIENSTPLAN", {"DIGIAKTE_KEY"}), QStringList({"<NULL>"}));
    EXPECT_EQ(Rows("KRVKOSTENABRECH_POS", {"RECHNUNGSSTELLE"}), QStringList({"-1", "12"}));
    EXPECT_EQ(Rows("KRVLAGERORTEBESTAND", {"AKTBESTAND"}), QStringList({"10", "7"}));
    EXPECT_EQ(answers.texts(), QStringList());
}

// Without a build number (an installation that wrote none), the migration export decides: a
// column the old database had holds the brigade's values, and its check passes it over. The
// invoicing office keeps its rule (it touches only positions still at -1).
TEST_P(PostMigrationChecks, WithoutABuildTheBrigadesColumnsStay) {
    InsertOldRows();
    Exec({QStringLiteral("UPDATE KRVHYDRANTEN SET EIGENE_HYDRANR = 'H-17a' WHERE ID = 1"),
          QStringLiteral("UPDATE KRVLAGERORTEBESTAND SET BESTANDZUGETEILT = 5, "
                         "VERFUEGBARBESTAND = 5 WHERE ID = 1")});
    gSystemVar.FeuerwehrNummer = 4242;
    ScriptedMessageAnswers answers;
    ASSERT_TRUE(ExportMigrationData(Context()));
    const QStringList before = CheckedRows();
    EXPECT_TRUE(RunGatedChecks(Params(), QString(), installDir_, progress_));
    EXPECT_EQ(CheckedRows(), before);
    EXPECT_EQ(Rows("KRVKOSTENABRECH_POS", {"LFDNR", "RECHNUNGSSTELLE"}),
              QStringList({"1|4711", "2|12"}));
    EXPECT_EQ(answers.texts(), QStringList());
}

// A database of the older version, whose record has no build number, updated: the columns it
// lacked are filled by their checks.
class OlderDatabase : public MigrationTest {
  protected:
    QStringList Rows(const QString& table, const QStringList& columns) {
        auto c = OpenConnection();
        return RowTexts(*c, table, columns);
    }
    NoRunProgress progress_;
};

TEST_P(OlderDatabase, WithoutABuildGetsTheChecksOfItsNewColumns) {
    MakeSchema(OlderScriptPath(IsMySql()));
    Exec({QStringLiteral("INSERT INTO KRVHYDRANTEN (ID, HYDRANT_NR) VALUES (1, 123)"),
          QStringLiteral("INSERT INTO KRVLAGERORTEBESTAND (ID, LAGERORT, BESTANDSSATZ, "
                         "AKTBESTAND) VALUES (1, 2, 3, 10)"),
          QStringLiteral("INSERT INTO KRVLAGERORTEBESTAND_ZUTEIL (ID, LAGERORT, BESTANDSSATZ, "
                         "LFDNR, BESTAND) VALUES (1, 2, 3, 1, 3)"),
          QStringLiteral("INSERT INTO KRVEINSAETZE (ID) VALUES (1)"),
          QStringLiteral("INSERT INTO KRVDIENSTPLAN (ID) VALUES (1)"),
          QStringLiteral("INSERT INTO KRVDOKUPOOLSERIENBRIEF (ID, KATEGORIE) VALUES (1, 3)")});
    gSystemVar.FeuerwehrNummer = 4242;
    ScriptedMessageAnswers answers;
    const MigrationContext context = Context();
    ASSERT_TRUE(ExportMigrationData(context));
    ASSERT_TRUE(RunSchemaStep(context));
    ASSERT_TRUE(ImportMigrationData(context));
    EXPECT_TRUE(RunGatedChecks(Params(), QString(), installDir_, progress_));
    EXPECT_EQ(
        Rows("KRVLAGERORTEBESTAND", {"ID", "AKTBESTAND", "BESTANDZUGETEILT", "VERFUEGBARBESTAND"}),
        QStringList({"1|13|3|10"}));
    EXPECT_EQ(Rows("KRVHYDRANTEN", {"EIGENE_HYDRANR"}), QStringList({"123"}));
    EXPECT_NE(Rows("KRVEINSAETZE", {"DIGIAKTE_KEY"}), QStringList({"<NULL>"}));
    EXPECT_NE(Rows("KRVDIENSTPLAN", {"DIGIAKTE_KEY"}), QStringList({"<NULL>"}));
    EXPECT_EQ(Rows("KRVDOKUPOOLSERIENBRIEF", {"KATEGORIE_KRVNR"}), QStringList({"4242"}));
    EXPECT_EQ(answers.texts(), QStringList());
}

// A statement that fails (a post the database refuses, a table that is missing, a counter that
// cannot be drawn) fails its check with a message, and the check's changes are rolled back.
TEST_P(PostMigrationChecks, DatabaseFailuresFailTheCheck) {
    InsertOldRows();
    const QStringList before = CheckedRows();
    ScriptedMessageAnswers answers;
    Exec({QStringLiteral(
              "ALTER TABLE KRVLAGERORTEBESTAND ADD CONSTRAINT KORV_TEST_GRENZE CHECK (AKTBESTAND "
              "< 100)"),
          QStringLiteral("INSERT INTO KRVLAGERORTEBESTAND_ZUTEIL (ID, LAGERORT, BESTANDSSATZ, "
                         "LFDNR, BESTAND) VALUES (1, 2, 3, 3, 100)")});
    EXPECT_FALSE(CheckLagerbestaende(Params(), progress_));
    EXPECT_EQ(answers.texts().size(), 1);

    answers.clearShown();
    Exec({QStringLiteral("DROP TABLE KRVKOSTENABRECH_RECHTEXT")});
    EXPECT_FALSE(CheckKostenabrechnung(Params(), progress_));
    EXPECT_EQ(answers.texts().size(), 1);
    EXPECT_EQ(Rows("KRVKOSTENABRECH_POS", {"LFDNR", "RECHNUNGSSTELLE"}),
              QStringList({"1|-1", "2|12"}));

    answers.clearShown();
    Exec({QStringLiteral("DROP TABLE SYSCOUNTER")});
    EXPECT_FALSE(CheckDigitalAkten(Params(), progress_));
    ASSERT_EQ(answers.texts().size(), 1);
    EXPECT_TRUE(answers.texts().first().contains("KRVEINSAETZE_DIGIAKTE"));
    EXPECT_EQ(CheckedRows(), before);
}

// The ranks: without fire brigades nothing to do; otherwise every rank is linked to each one.
TEST_P(PostMigrationChecks, RanksOfEveryFireBrigade) {
    ScriptedMessageAnswers answers;
    EXPECT_TRUE(SetFeuerwehrDienstgrade(Params()));
    Exec({QStringLiteral("INSERT INTO KRVFEUERWEHREN (ID) VALUES (10000000)"),
          QStringLiteral("INSERT INTO KRVFEUERWEHREN (ID) VALUES (10000001)"),
          QStringLiteral("INSERT INTO KRVDIENSTGRADE (ID) VALUES (1)"),
          QStringLiteral("INSERT INTO KRVDIENSTGRADE (ID) VALUES (2)")});
    EXPECT_TRUE(SetFeuerwehrDienstgrade(Params()));
    EXPECT_EQ(Rows("KRVDIENSTGRADE_FEUERWEHREN", {"ID", "FEUERWEHRNUMMER"}),
              QStringList({"1|10000000", "1|10000001", "2|10000000", "2|10000001"}));
    EXPECT_EQ(answers.texts(), QStringList());
}

INSTANTIATE_TEST_SUITE_P(Servers, PostMigrationChecks, KORV_DB_SERVERS);
INSTANTIATE_TEST_SUITE_P(Servers, OlderDatabase, KORV_DB_SERVERS);

}  // namespace
