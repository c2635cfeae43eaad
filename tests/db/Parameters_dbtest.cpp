/*
 * Checks parameter reads, the layout of search columns and the busy cursor against the product
 * schema of each database server. The Parameters fixture holds both data modules, resets
 * gSystemVar in SetUp and TearDown, and lets each test decide whether to open KRVDatabase, so a
 * test that never opens it sees a closed connection. Every ReadParam case starts from a non-empty
 * value so that an emptied result is visible. Search definitions are compared through a text form
 * of each grid header built by ColumnOf. The busy cursor test runs without the fixture.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QTableWidget>
#include <QWidget>

#include "db/DataModules.h"
#include "db/Parameters.h"
#include "support/ProductSchema.h"
#include "ui/FMoxMessageDlg.h"

namespace {

// Parameters and search definitions read through the data module's connection KRVDatabase, on
// the product schema of each server, with real rows.
class Parameters : public ProductSchemaTest {
  protected:
    // Stops after a fatal failure in the base setup so no global state is set; FeuerwehrNummer
    // 10000000 matches the second KRVFEUERWEHREN row that the first test inserts.
    void SetUp() override {
        ProductSchemaTest::SetUp();
        if (HasFatalFailure()) return;
        gSystemVar = rec_systemvar();
        gSystemVar.FeuerwehrNummer = 10000000;
    }
    // Disconnects even in tests that never called OpenKrvDatabase, and resets gSystemVar so the
    // next test starts with an empty current user.
    void TearDown() override {
        gDBModul->KRVDatabase->Disconnect();
        gSystemVar = rec_systemvar();
        ProductSchemaTest::TearDown();
    }
    // Opens KRVDatabase on the test's database, as the update's fire brigade choice does.
    void OpenKrvDatabase() {
        // Connecting is left to the tests that want it, so
        // ReadParamWithTheConnectionClosedAnswersEmpty runs against the closed connection.
        Configure(*gDBModul->KRVDatabase);
        gDBModul->KRVDatabase->Connect();
    }

    // Both data modules live as long as the fixture; the tests reach the connection through
    // gDBModul, not through these members.
    TgDatamodul datamodul_;
    TgDBModul dbmodul_;
};

// One ReadParam expectation: the parameter name, the user passed (empty means the current user),
// the value expected afterwards as UTF-8 text, and the expected return.
struct ParamCase {
    const char* name;
    const char* user;
    const char* value;
    bool result;
};

// A database with the parameter rows of a new installation (system row "DEF" and user "ADMIN"
// with their defaults), the user's fire brigade 4711 and the current fire brigade 10000000.
TEST_P(Parameters, ReadParamAnswersEveryKindOfParameter) {
    // Row DEF holds the system parameters and ADMIN the user's; fire brigade 4711 is the user's
    // and answers the KRV_ names, while 10000000 is the current one and answers DEFAULT_LAGER,
    // DEFAULT_LAGERORT and EINSATZDAUER_RUNDEN.
    Exec({QStringLiteral(
              "insert into SYSPARAMS (ID, PRUEF_FAHRZEUG_TERMINPLAN, PRUEF_FAHRZEUG_TUV, "
              "MAX_ALTER_AKTIVE, DIENSTPLAN_TERMINPLAN, ADR_ANSPRECHP_GEBDAT, LAST_BACKUP_DB) "
              "values ('DEF', 'T', 2, 62, 'T', 'F', '2012-12-08')"),
          QStringLiteral("insert into SYSUSERPARAMS (ID, AUTOCOMMIT, FEUERWEHRNUMMER, "
                         "TERMINPLAN_TAG_BEGINN, HANDLEOUTLOOKSYNCCONFLICT, EMAIL_AUSGANG_PORT, "
                         "RECHNUNGSSTELLE) "
                         "values ('ADMIN', 'F', 4711, '08:00:00', 'KRV2OL', 25, 815)"),
          QStringLiteral("insert into KRVFEUERWEHREN (ID, BEZEICHNUNG, DIENSTSTELLE, FEUERWEHR, "
                         "FEUERWEHRART) values (4711, 'Freiwillige Feuerwehr', 'Musterstadt', "
                         "'Löschzug Süd', 'Stützpunktfeuerwehr')"),
          QStringLiteral("insert into KRVFEUERWEHREN (ID, DEFAULT_LAGER, DEFAULT_LAGERORT, "
                         "EINSATZDAUER_RUNDEN) values (10000000, 3, 12, 'VS')")});
    OpenKrvDatabase();
    // Flags come back as True or False, with a NULL flag as False; the date comes back as
    // 08.12.2012; an unknown name gives true and an empty value.
    const ParamCase cases[] = {
        {"PRUEF_FAHRZEUG_TERMINPLAN", "ADMIN", "True", true},
        {"PRUEF_FAHRZEUG_TUV", "ADMIN", "2", true},
        {"MAX_ALTER_AKTIVE", "ADMIN", "62", true},
        {"LAST_BACKUP_DB", "ADMIN", "08.12.2012", true},
        {"PRUEF_DME_TERMINPLAN", "ADMIN", "False", true},  // NULL flag
        {"DIENSTPLAN_TERMINPLAN", "ADMIN", "True", true},
        {"ADR_ANSPRECHP_GEBDAT", "ADMIN", "False", true},
        {"AUTOCOMMIT", "ADMIN", "False", true},
        {"FEUERWEHRNUMMER", "ADMIN", "4711", true},
        {"TERMINPLAN_TAG_BEGINN", "ADMIN", "08:00:00", true},
        {"HANDLEOUTLOOKSYNCCONFLICT", "ADMIN", "KRV2OL", true},
        {"EMAIL_AUSGANG_PORT", "ADMIN", "25", true},
        {"RECHNUNGSSTELLE", "ADMIN", "815", true},
        {"EMAIL_EINGANG_PORT", "ADMIN", "", true},
        {"KRV_GEMEINDE", "ADMIN", "Musterstadt", true},
        {"KRV_ORTSTEIL", "ADMIN", "Löschzug Süd", true},
        {"KRV_ART", "ADMIN", "Stützpunktfeuerwehr", true},
        {"DEFAULT_LAGER", "ADMIN", "3", true},
        {"DEFAULT_LAGERORT", "ADMIN", "12", true},
        {"EINSATZDAUER_RUNDEN", "ADMIN", "VS", true},
        {"UNBEKANNT", "ADMIN", "", true},
        {"max_alter_aktive", "ADMIN", "", true},  // names are compared exactly
        // A user without a parameter row: false, but system parameters are still delivered.
        {"MAX_ALTER_AKTIVE", "NOBODY", "62", false},
        {"DIENSTPLAN_TERMINPLAN", "NOBODY", "", false},
        {"FEUERWEHRNUMMER", "NOBODY", "", false},
        {"KRV_GEMEINDE", "NOBODY", "", false},
        // No user given: the current user, empty during the setup, has no row.
        {"MAX_ALTER_AKTIVE", "", "62", false},
    };
    for (const ParamCase& c : cases) {
        // Starting from "old" shows that every call overwrites the value, also when it finds
        // nothing.
        QString value = QStringLiteral("old");
        EXPECT_EQ(ReadParam(QString::fromLatin1(c.name), value, QString::fromLatin1(c.user)),
                  c.result)
            << c.name << ' ' << c.user;
        // The expected value is read as UTF-8 because some answers hold umlauts, while names and
        // users are plain Latin-1.
        EXPECT_EQ(value, QString::fromUtf8(c.value)) << c.name << ' ' << c.user;
    }
    // With the current user set, the overload without a user reads ADMIN's row.
    gSystemVar.BenutzerID = QStringLiteral("ADMIN");
    QString value;
    EXPECT_TRUE(ReadParam(QStringLiteral("FEUERWEHRNUMMER"), value));
    EXPECT_EQ(value, QStringLiteral("4711"));
}

// KRVDatabase is never opened here: system, user, fire brigade and unknown names all give true and
// an emptied value.
TEST_P(Parameters, ReadParamWithTheConnectionClosedAnswersEmpty) {
    for (const char* name : {"MAX_ALTER_AKTIVE", "FEUERWEHRNUMMER", "KRV_GEMEINDE", "UNBEKANNT"}) {
        QString value = QStringLiteral("old");
        EXPECT_TRUE(ReadParam(QString::fromLatin1(name), value, QStringLiteral("ADMIN")));
        EXPECT_TRUE(value.isEmpty()) << name;
    }
}

// The header of one grid column: text, field, width, alignment ("-" for the default).
QString ColumnOf(QTableWidget& grid, int i) {
    // Precondition: column i has a header item.
    QTableWidgetItem* item = grid.horizontalHeaderItem(i);
    const QVariant align = item->data(Qt::TextAlignmentRole);
    QString a = QStringLiteral("-");
    if (align.isValid()) {
        // Only the horizontal bits count, so for example AlignRight combined with AlignVCenter
        // still reads as right; any horizontal value other than center and right, AlignLeft
        // included, reads as left.
        const int h = align.toInt() & Qt::AlignHorizontal_Mask;
        a = h == Qt::AlignHCenter ? QStringLiteral("center")
            : h == Qt::AlignRight ? QStringLiteral("right")
                                  : QStringLiteral("left");
    }
    // The two-string arg fills %1 and %2 at once, giving for example " Nummer|ID|60|center".
    return QStringLiteral("%1|%2|%3|%4")
        .arg(item->text(), item->data(Qt::UserRole).toString())
        .arg(grid.columnWidth(i))
        .arg(a);
}

QStringList ColumnsOf(QTableWidget& grid) {
    QStringList columns;
    // Follows the grid's current column count, so columns left over from an earlier load would
    // show up here.
    for (int i = 0; i < grid.columnCount(); ++i) columns.append(ColumnOf(grid, i));
    return columns;
}

TEST_P(Parameters, LoadSearchColumnsLaysOutTheGrid) {
    // OHNEKOPF has positions but no head row; the SYSSUCHEUSER row hides FEUERWEHRART for ADMIN
    // only; the unknown alignment 'xyz' ends as the default "-", and 'center', 'Right' and 'LEFT'
    // show that letter case is ignored.
    Exec({QStringLiteral("insert into SYSSUCHEK (ID, FORMCAPTION) values "
                         "('KRVFEUERWEHRENSUCHE', 'Feuerwehren suchen')"),
          // Positions stored out of order; FELD_POS gives the order.
          QStringLiteral("insert into SYSSUCHEP (ID, FELD, FELDBEZ, LAENGE, ALIGNMENT, FELD_POS) "
                         "values ('KRVFEUERWEHRENSUCHE', 'FEUERWEHR', 'Ortsteil', 120, 'xyz', 4)"),
          QStringLiteral("insert into SYSSUCHEP (ID, FELD, FELDBEZ, LAENGE, ALIGNMENT, FELD_POS) "
                         "values ('KRVFEUERWEHRENSUCHE', 'ID', 'Nummer', 60, 'center', 1)"),
          QStringLiteral("insert into SYSSUCHEP (ID, FELD, FELDBEZ, LAENGE, ALIGNMENT, FELD_POS) "
                         "values ('KRVFEUERWEHRENSUCHE', 'DIENSTSTELLE', 'Gemeinde', 150, "
                         "'Right', 3)"),
          QStringLiteral("insert into SYSSUCHEP (ID, FELD, FELDBEZ, LAENGE, ALIGNMENT, FELD_POS) "
                         "values ('KRVFEUERWEHRENSUCHE', 'BEZEICHNUNG', 'Bezeichnung', 200, "
                         "'LEFT', 2)"),
          QStringLiteral("insert into SYSSUCHEP (ID, FELD, FELDBEZ, LAENGE, ALIGNMENT, FELD_POS) "
                         "values ('KRVFEUERWEHRENSUCHE', 'FEUERWEHRART', 'Art', 90, 'LEFT', 5)"),
          QStringLiteral("insert into SYSSUCHEP (ID, FELD, FELDBEZ, LAENGE, ALIGNMENT, FELD_POS) "
                         "values ('OHNEKOPF', 'ID', 'Nummer', 70, 'RIGHT', 1)"),
          QStringLiteral("insert into SYSSUCHEUSER (ID, USERNAME, FELD) values "
                         "('KRVFEUERWEHRENSUCHE', 'ADMIN', 'FEUERWEHRART')")});
    OpenKrvDatabase();
    QWidget form;
    QTableWidget grid;
    // Seven preset columns show that a load replaces the column count instead of adding to it.
    grid.setColumnCount(7);
    ScriptedMessageAnswers answers;

    // During the setup the current user is empty: every position is shown.
    LoadSearchColumns(&grid, QStringLiteral("KRVFEUERWEHRENSUCHE"), QString(), &form);
    // The header texts start with a blank, and the order follows FELD_POS 1 to 5, not the order of
    // the inserts.
    EXPECT_EQ(ColumnsOf(grid),
              (QStringList{" Nummer|ID|60|center", " Bezeichnung|BEZEICHNUNG|200|left",
                           " Gemeinde|DIENSTSTELLE|150|right", " Ortsteil|FEUERWEHR|120|-",
                           " Art|FEUERWEHRART|90|left"}));
    // The head row's FORMCAPTION becomes the form's title.
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Feuerwehren suchen"));

    // A user's exclusions and a field filter (letter case ignored) leave columns out.
    gSystemVar.BenutzerID = QStringLiteral("ADMIN");
    LoadSearchColumns(&grid, QStringLiteral("KRVFEUERWEHRENSUCHE"), QString(), &form);
    // ADMIN's exclusion drops FEUERWEHRART, so 4 of the 5 columns remain.
    EXPECT_EQ(grid.columnCount(), 4);
    // The filter keeps ID and FEUERWEHR, and the user's exclusion still removes the listed
    // FEUERWEHRART, so two columns remain.
    LoadSearchColumns(&grid, QStringLiteral("KRVFEUERWEHRENSUCHE"),
                      QStringLiteral("id,Feuerwehr,FEUERWEHRART"), &form);
    EXPECT_EQ(ColumnsOf(grid), (QStringList{" Nummer|ID|60|center", " Ortsteil|FEUERWEHR|120|-"}));
    EXPECT_TRUE(answers.shown().isEmpty());

    // A user ID with a quote and a backslash is compared as it is and changes no statement.
    Exec(
        {Sql("insert into SYSSUCHEUSER (ID, USERNAME, FELD) values ('KRVFEUERWEHRENSUCHE', "
             "'O''Neill\\\\', 'BEZEICHNUNG')",
             "insert into SYSSUCHEUSER (ID, USERNAME, FELD) values ('KRVFEUERWEHRENSUCHE', "
             "'O''Neill\\', 'BEZEICHNUNG')")});
    // Only the row whose stored name equals this ID exactly hides BEZEICHNUNG, so 4 columns
    // remain; a wrongly escaped comparison would leave 5.
    gSystemVar.BenutzerID = QStringLiteral("O'Neill\\");
    LoadSearchColumns(&grid, QStringLiteral("KRVFEUERWEHRENSUCHE"), QString(), &form);
    EXPECT_EQ(grid.columnCount(), 4);
    EXPECT_FALSE(ColumnsOf(grid).join(',').contains("BEZEICHNUNG"));
    gSystemVar.BenutzerID = QStringLiteral("ADMIN");

    // Without a head row: the message, then the columns all the same.
    form.setWindowTitle(QStringLiteral("Suchen"));
    // A missing head row shows its message, yet the positions still load and the title set just
    // before stays.
    LoadSearchColumns(&grid, QStringLiteral("OHNEKOPF"), QString(), &form);
    EXPECT_EQ(ColumnsOf(grid), QStringList{" Nummer|ID|70|right"});
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Suchen"));
    // Without positions: the second message and no columns.
    LoadSearchColumns(&grid, QStringLiteral("FEHLT"), QString(), nullptr);
    EXPECT_EQ(grid.columnCount(), 0);
    ASSERT_EQ(answers.shown().size(), 3);
    EXPECT_EQ(answers.shown()[0].lines,
              QStringList{"Suche Kopfdaten (OHNEKOPF) wurde nicht erfasst"});
    EXPECT_EQ(answers.shown()[1].lines, QStringList{"Suche Kopfdaten (FEHLT) wurde nicht erfasst"});
    EXPECT_EQ(answers.shown()[2].lines,
              QStringList{"Suche Positionsdaten (FEHLT) wurde nicht erfasst"});
    // Only the message about missing positions is checked for the ERROR type.
    EXPECT_EQ(answers.shown()[2].params.value("MELDART"), QStringLiteral("ERROR"));
}

TEST(BusyCursor, BusyShowsTheHourglassAndAnythingElseRestores) {
    // Only the text busy, in any letter case, sets the wait cursor; after two busy calls the empty
    // text leaves no override cursor.
    SetBusyCursor(QStringLiteral("busy"));
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    SetBusyCursor(QStringLiteral("BUSY"));
    SetBusyCursor(QString());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// Runs every Parameters test once for each server that KORV_DB_SERVERS lists.
INSTANTIATE_TEST_SUITE_P(Servers, Parameters, KORV_DB_SERVERS);

}  // namespace
