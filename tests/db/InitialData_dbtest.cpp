// The initial data on the product schema of both servers: a first run on an empty schema, a
// second run over user changes, and a run that an error ends.

#include <gtest/gtest.h>

#include "db/InitialData.h"
#include "db/SystemVar.h"
#include "support/DatabaseSteps.h"
#include "util/Scramble.h"

namespace {

class InitialDataTest : public StepsFixture<ProductSchemaTest> {
  protected:
    void SetUp() override {
        StepsFixture::SetUp();
        gSystemVar.FeuerwehrNummer = 4711;
    }
    void TearDown() override {
        gSystemVar = rec_systemvar();
        StepsFixture::TearDown();
    }
    // Runs CreateInitialData of the data module on a working connection of its own.
    bool Run() {
        auto c = OpenConnection();
        return datamodul_.CreateInitialData(*c);
    }
};

// Rows per lookup table after the first run, in the order they are written.
const std::pair<const char*, int> kLookupRows[] = {
    {"KRVHYDRANTENTYP", 7},
    {"KRVMITGLIEDSTATUS", 7},
    {"KRVVERBTYPEN", 6},
    {"KRVTERMINPLAN_KATEGORIE", 18},
    {"KRVEINSATZARTEN", 2},
    {"KRVTERMINAUFGABENSTATUS", 5},
    {"KRVTERMINAUFGABENPRIORITAET", 3},
    {"LGRDRUCKBEREICHE", 28},
    {"LGRDRUCKKATEGORIE", 36},
    {"KRVLEISTUNGSEINHEITEN", 20},
    {"KRVLAENDER", 1},
    {"KRVBUNDESLAENDER", 16},
    {"KRVZAHLUNGSARTEN", 4},
    {"KRVSCHLAUCHARTEN", 19},
    {"KRVDRUCKLUFTFLASCHENKAT", 1},
    {"KRVGERAETEREPKAT", 0},
    {"KRVGERAETEKOSTKAT", 0},
};

TEST_P(InitialDataTest, FirstAndSecondRun) {
    Exec({"insert into KRVDIENSTGRADE (ID, BEZEICHNUNG) values (1, 'Feuerwehrmann')",
          "insert into KRVDIENSTGRADE (ID, BEZEICHNUNG) values (2, 'Löschmeister')"});
    ASSERT_TRUE(Run());
    EXPECT_TRUE(dialogs_.texts().isEmpty()) << dialogs_.texts().join('\n').toStdString();
    EXPECT_EQ(gSystemVar.FeuerwehrNummer, 4711);

    for (const auto& [table, rows] : kLookupRows) {
        EXPECT_EQ(Count(table), rows) << table;
        EXPECT_EQ(Count(table, "KZ_SYSTEM <> 'T'"), 0) << table;
    }
    EXPECT_EQ(Rows("select ID, BEZEICHNUNG, DIENSTSTELLE, FEUERWEHR, FEUERWEHRART from "
                   "KRVFEUERWEHREN"),
              QStringList{"10000000|Freiwillige Feuerwehr|Meine Stadt|Meine "
                          "Gemeinde|Ortsfeuerwehr mit Grundausstattung"});
    EXPECT_EQ(Rows("select ID, NAME from KRVBENUTZER"), QStringList{"ADMIN|Administrator"});
    EXPECT_EQ(UnscrambleValue(Rows("select PASSWORD from KRVBENUTZER").value(0)), "kelpo");
    EXPECT_EQ(Rows("select ID, FEUERWEHRNUMMER from SYSUSERPARAMS"), QStringList{"ADMIN|10000000"});
    EXPECT_EQ(Rows("select ID from SYSPARAMS"), QStringList{"DEF"});

    // 15 counter reservations at 1000; the operation types say they came from the import.
    EXPECT_EQ(Count("SYSCOUNTER",
                    "COUNTER_INT = 1000 and JAHR = 'F' and MONAT = 'F' and "
                    "TAG = 'F'"),
              15);
    EXPECT_EQ(Count("SYSCOUNTER"), 15);
    EXPECT_EQ(Rows("select KURZBEZ from SYSCOUNTER where NAME = 'KRVEINSATZARTEN'"),
              QStringList{"Counter wurde durch Import erstellt"});
    EXPECT_EQ(Count("SYSCOUNTER", "KURZBEZ = 'Counter wurde durch Setup erstellt'"), 14);
    EXPECT_EQ(Count("SYSCOUNTER", "NAME in ('KRVLAENDER', 'KRVBUNDESLAENDER')"), 0);

    EXPECT_EQ(Count("KRVBENUTZERRECHTE_TERMIN_KAT", "ID = 'ADMIN'"), 18);
    // Ranks are linked to the fire brigade and to -1; hose types (written after the links of
    // the fire brigades) only to -1.
    EXPECT_EQ(Rows("select ID, FEUERWEHRNUMMER from KRVDIENSTGRADE_FEUERWEHREN order by "
                   "FEUERWEHRNUMMER, ID"),
              (QStringList{"1|-1", "2|-1", "1|10000000", "2|10000000"}));
    EXPECT_EQ(Count("KRVSCHLAUCHARTEN_FEUERWEHREN", "FEUERWEHRNUMMER = -1"), 19);
    EXPECT_EQ(Count("KRVSCHLAUCHARTEN_FEUERWEHREN"), 19);

    // Texts as the product has them, odd spellings included.
    EXPECT_EQ(Rows("select BEZEICHNUNG, OUTERENTITY from LGRDRUCKBEREICHE where ID = "
                   "'EINSATZSTATISTIK'"),
              QStringList{"Einstatzstatistiken|"});
    EXPECT_EQ(Count("LGRDRUCKKATEGORIE", "BEREICH = 'BREITGURTSTAMM' and KATEGORIE = 'BREIGURTE'"),
              1);
    EXPECT_EQ(Rows("select BEZEICHNUNG from KRVBUNDESLAENDER where KUERZEL = 'BAWü'"),
              QStringList{"Baden-Württemberg"});
    EXPECT_EQ(Rows("select BEZEICHNUNG from KRVLEISTUNGSEINHEITEN where ID = 14"),
              QStringList{"Kubikzentimeter (cm³)"});
    EXPECT_EQ(Rows("select ID, BEZEICHNUNG, COLOR, DEF_REMAIN_TIME from KRVTERMINPLAN_KATEGORIE "
                   "where ID in (1, 18) order by ID"),
              (QStringList{"1|Termin|16711680|15", "18|Höchstalter für Mitglieder|16776960|1440"}));
    EXPECT_EQ(Rows("select SICHT_INTERVALL, DICHT_INTERVALL, DRUCK_INTERVALL from "
                   "KRVSCHLAUCHARTEN where ID = 16"),
              QStringList{"12|12|12"});
    EXPECT_EQ(Rows("select BEZEICHNUNG, TUVINTERVALL from KRVDRUCKLUFTFLASCHENKAT"),
              QStringList{"Druckluftflaschen|6"});

    // A second run adds only what is missing: the names of contact types and print areas come
    // back (print areas are system entries again), counters below 1000 are raised, everything
    // else the users changed or added stays.
    Exec({"update KRVVERBTYPEN set BEZEICHNUNG = 'Fax privat', KZ_SYSTEM = 'F' where ID = 3",
          "update LGRDRUCKBEREICHE set BEZEICHNUNG = 'Hydrantenkarte', OUTERENTITY = 'X', "
          "KZ_SYSTEM = 'F' where ID = 'HYDRANTENSTAMM'",
          "update KRVHYDRANTENTYP set BEZEICHNUNG = 'Mein Hydrant' where ID = 1",
          "update KRVFEUERWEHREN set BEZEICHNUNG = 'FF Musterdorf', DIENSTSTELLE = 'Nord'",
          "update SYSCOUNTER set COUNTER_INT = 1500 where NAME = 'KRVHYDRANTENTYP'",
          "update SYSCOUNTER set COUNTER_INT = 12 where NAME = 'KRVMITGLIEDSTATUS'",
          "update KRVBENUTZER set NAME = 'Chef' where ID = 'ADMIN'",
          "insert into KRVTERMINPLAN_KATEGORIE (ID, BEZEICHNUNG) values (1000, 'Übung')",
          "insert into KRVZAHLUNGSARTEN (ID, BEZEICHNUNG) values (1000, 'Dauerauftrag')",
          "delete from KRVMITGLIEDSTATUS where ID = 7"});
    ASSERT_TRUE(Run());
    EXPECT_TRUE(dialogs_.texts().isEmpty()) << dialogs_.texts().join('\n').toStdString();

    EXPECT_EQ(Rows("select BEZEICHNUNG, KZ_SYSTEM from KRVVERBTYPEN where ID = 3"),
              QStringList{"FAX|F"});
    EXPECT_EQ(Rows("select BEZEICHNUNG, OUTERENTITY, KZ_SYSTEM from LGRDRUCKBEREICHE where ID = "
                   "'HYDRANTENSTAMM'"),
              QStringList{"Hydranten|KRVHYDRANTEN|T"});
    EXPECT_EQ(Rows("select BEZEICHNUNG from KRVHYDRANTENTYP where ID = 1"),
              QStringList{"Mein Hydrant"});
    EXPECT_EQ(Rows("select BEZEICHNUNG, DIENSTSTELLE from KRVFEUERWEHREN"),
              QStringList{"FF Musterdorf|Nord"});
    EXPECT_EQ(Rows("select NAME from KRVBENUTZER"), QStringList{"Chef"});
    EXPECT_EQ(Rows("select NAME, COUNTER_INT from SYSCOUNTER where NAME in ('KRVHYDRANTENTYP', "
                   "'KRVMITGLIEDSTATUS') order by NAME"),
              (QStringList{"KRVHYDRANTENTYP|1500", "KRVMITGLIEDSTATUS|1000"}));
    EXPECT_EQ(Count("SYSCOUNTER"), 15);
    EXPECT_EQ(Count("KRVZAHLUNGSARTEN"), 5);
    EXPECT_EQ(Count("KRVMITGLIEDSTATUS"), 7);  // the deleted system row is back
    // The user's date category gets its right too; hose types are now linked to the fire brigade.
    EXPECT_EQ(Count("KRVBENUTZERRECHTE_TERMIN_KAT", "ID = 'ADMIN'"), 19);
    EXPECT_EQ(Count("KRVSCHLAUCHARTEN_FEUERWEHREN", "FEUERWEHRNUMMER = 10000000"), 19);
    EXPECT_EQ(Count("KRVFEUERWEHREN"), 1);
    EXPECT_EQ(Count("LGRDRUCKKATEGORIE"), 36);
}

// The operations alone, the run's step with a connection that does not open, and a run that an
// error ends: it is reported, nothing of the run is committed, the answer is false and the
// current fire brigade is what it was.
TEST_P(InitialDataTest, OperationsAndFailures) {
    Exec({"insert into KRVDIENSTGRADE (ID, BEZEICHNUNG) values (5, 'Brandmeister')"});
    {
        auto c = OpenConnection();
        EXPECT_FALSE(SetDienstgradeFeuerwehr("DEL", *c, "7"));
        EXPECT_FALSE(SetDienstgradeFeuerwehr("add", *c, "sieben"));
        EXPECT_TRUE(SetDienstgradeFeuerwehr("add", *c, "7"));
        EXPECT_TRUE(SetDienstgradeFeuerwehr("ADD", *c, "7"));  // nothing missing
        EXPECT_TRUE(GrantTerminKategorie("ADMIN", 3, true, *c));
        EXPECT_FALSE(GrantTerminKategorie("ADMIN", 3, true, *c));  // exists already
    }
    EXPECT_EQ(Rows("select ID, FEUERWEHRNUMMER from KRVDIENSTGRADE_FEUERWEHREN"),
              QStringList{"5|7"});
    EXPECT_EQ(Count("KRVBENUTZERRECHTE_TERMIN_KAT"), 1);  // committed by the grant

    TConnectionParams wrong = Params();
    wrong.password = "falsch";
    EXPECT_FALSE(WriteInitialData(wrong, progress_));
    EXPECT_EQ(dialogs_.shown().size(), 1);
    EXPECT_EQ(Count("KRVFEUERWEHREN"), 0);

    dialogs_.clearShown();
    Exec({"drop table KRVZAHLUNGSARTEN"});
    EXPECT_FALSE(WriteInitialData(Params(), progress_));
    EXPECT_EQ(dialogs_.shown().size(), 1);
    EXPECT_EQ(gSystemVar.FeuerwehrNummer, 4711);
    EXPECT_EQ(Count("KRVFEUERWEHREN"), 0);
    EXPECT_EQ(Count("KRVHYDRANTENTYP"), 0);
    EXPECT_EQ(Count("SYSCOUNTER"), 0);
}

INSTANTIATE_TEST_SUITE_P(Servers, InitialDataTest, KORV_DB_SERVERS);

}  // namespace
