// The import of the shipped system data bundles on the product schema of both servers, and the
// failure paths with bundles made by the test.

#include <gtest/gtest.h>

#include <QDir>

#include "db/TableBundle.h"
#include "install/SystemDataImport.h"
#include "support/DatabaseSteps.h"
#include "util/IniFile.h"

namespace {

class SystemDataImportTest : public StepsFixture<ProductSchemaTest> {
  protected:
    // The number of rows of each table of a shipped bundle, by table name.
    std::map<QString, int> BundleRows(const QString& name) {
        PackedBundleReader reader(DbFile(name + ".EXP"), DbFile(name + ".DAT"));
        std::map<QString, int> rows;
        cds::ClientDataSet snapshot;
        BundleEntry entry;
        while (reader.next(snapshot, entry)) rows[entry.table] = snapshot.rowCount();
        return rows;
    }
    // A snapshot of table with the columns and rows given as texts.
    static cds::ClientDataSet Snapshot(const QStringList& columns, const QList<QStringList>& rows) {
        cds::ClientDataSet s;
        for (const QString& c : columns) s.addField(c, cds::FieldType::String, 80);
        for (const QStringList& values : rows) {
            const int r = s.appendRow();
            for (int i = 0; i < values.size(); ++i) s.setText(r, i, values.at(i));
        }
        return s;
    }
    // Imports the test's bundle "TEST" (all rows of its tables).
    bool ImportTestBundle(const SystemImportOptions& options = {}) {
        return ImportSystemBundle(Params(), DbFile("TEST.EXP"), DbFile("TEST.DAT"),
                                  SystemImportScope::AllRows, "Importiere...", progress_, options);
    }
};

// The shipped search definitions replace every row of their tables; the shipped print layouts
// replace the system's own rows and keep those of users. The work files do not remain.
TEST_P(SystemDataImportTest, ShippedBundles) {
    Exec({"insert into SYSSUCHEK (ID, FORMCAPTION) values ('ALT', 'Alte Suche')",
          "insert into LGRDRUCKLAYOUT (ID, MANDANT, BEZEICHNUNG, KZ_SYSTEM) values ('ALT', -1, "
          "'Alt', 'T')",
          "insert into LGRDRUCKLAYOUT (ID, MANDANT, BEZEICHNUNG, KZ_SYSTEM) values ('EIGEN', 5, "
          "'Mein Layout', 'T')",
          "insert into LGRDRUCKLAYOUT (ID, MANDANT, BEZEICHNUNG, KZ_SYSTEM) values ('KOPIE', -1, "
          "'Kopie', 'F')"});
    const QStringList before = QDir(DbFile("")).entryList(QDir::Files);
    ASSERT_TRUE(ImportSystemSearches(Params(), InstallDir(), progress_));
    ASSERT_TRUE(ImportSystemPrintLayouts(Params(), InstallDir(), progress_));
    EXPECT_TRUE(dialogs_.texts().isEmpty()) << dialogs_.texts().join('\n').toStdString();
    EXPECT_EQ(QDir(DbFile("")).entryList(QDir::Files), before);

    const std::map<QString, int> searches = BundleRows("SYSSUCHE");
    ASSERT_EQ(searches.size(), 2u);
    for (const auto& [table, rows] : searches) EXPECT_EQ(Count(table), rows) << table.toStdString();
    EXPECT_EQ(Count("SYSSUCHEK", "ID = 'ALT'"), 0);

    const int layouts = BundleRows("LGRDRUCKLAYOUT").at("LGRDRUCKLAYOUT");
    EXPECT_GT(layouts, 0);
    EXPECT_EQ(Count("LGRDRUCKLAYOUT", "MANDANT = -1 and KZ_SYSTEM = 'T'"), layouts);
    EXPECT_EQ(Count("LGRDRUCKLAYOUT", "ID = 'ALT'"), 0);
    EXPECT_EQ(Rows("select ID from LGRDRUCKLAYOUT where ID in ('EIGEN', 'KOPIE') order by ID"),
              (QStringList{"EIGEN", "KOPIE"}));

    // Again: the same rows, nothing doubled.
    ASSERT_TRUE(ImportSystemPrintLayouts(Params(), InstallDir(), progress_));
    EXPECT_EQ(Count("LGRDRUCKLAYOUT"), layouts + 2);
}

// A failure in the second of three tables: the first is imported and committed, the second and
// third keep what they held, and two messages name the second table only. Snapshot columns match
// without regard to case; a column the snapshot lacks gets its default.
TEST_P(SystemDataImportTest, FailureInTheSecondOfThreeTables) {
    Exec({"insert into KRVHYDRANTENTYP (ID, BEZEICHNUNG) values (1, 'Alt 1')",
          "insert into KRVVERBTYPEN (ID, BEZEICHNUNG) values (1, 'Alt 2')",
          "insert into KRVEINSATZARTEN (ID, BEZEICHNUNG) values (1, 'Alt 3')"});
    {
        PackedBundleWriter writer(DbFile("TEST.EXP"), DbFile("TEST.DAT"));
        writer.add(Snapshot({"ID", "bezeichnung"}, {{"7", "Neu 1"}, {"8", "Neu 2"}}),
                   "KRVHYDRANTENTYP");
        writer.add(Snapshot({"ID", "BEZEICHNUNG"}, {{"5", "gut"}, {"sechs", "kein ID"}}),
                   "KRVVERBTYPEN");
        writer.add(Snapshot({"ID", "BEZEICHNUNG"}, {{"9", "Neu 3"}}), "KRVEINSATZARTEN");
        writer.finish();
    }
    EXPECT_FALSE(ImportTestBundle());
    EXPECT_EQ(Rows("select ID, BEZEICHNUNG, KZ_SYSTEM from KRVHYDRANTENTYP order by ID"),
              (QStringList{"7|Neu 1|F", "8|Neu 2|F"}));  // KZ_SYSTEM: its default
    EXPECT_EQ(Rows("select ID, BEZEICHNUNG from KRVVERBTYPEN"), QStringList{"1|Alt 2"});
    EXPECT_EQ(Rows("select ID, BEZEICHNUNG from KRVEINSATZARTEN"), QStringList{"1|Alt 3"});
    ASSERT_EQ(dialogs_.shown().size(), 2);
    EXPECT_EQ(dialogs_.shown().at(1).lines,
              QStringList{"Fehler beim Importieren der Tabelle ( KRVVERBTYPEN )"});

    // One transaction for the bundle (the update): nothing changes at all.
    Exec({"delete from KRVHYDRANTENTYP",
          "insert into KRVHYDRANTENTYP (ID, BEZEICHNUNG) values (1, 'Alt 1')"});
    dialogs_.clearShown();
    SystemImportOptions single;
    single.singleTransaction = true;
    single.rowProgress = true;
    EXPECT_FALSE(ImportTestBundle(single));
    EXPECT_EQ(Rows("select ID, BEZEICHNUNG from KRVHYDRANTENTYP"), QStringList{"1|Alt 1"});
    EXPECT_EQ(Rows("select ID, BEZEICHNUNG from KRVVERBTYPEN"), QStringList{"1|Alt 2"});
    EXPECT_EQ(dialogs_.shown().size(), 2);
}

// A bundle without entries imports nothing and succeeds. A missing table, and a table without
// the columns of the print layouts' condition, are import errors naming the table; a missing
// container and a login that fails are reported.
TEST_P(SystemDataImportTest, OtherFailures) {
    ASSERT_TRUE(WriteIniValue(DbFile("TEST.EXP"), "SYSTEM", "ANZ_EXPDAT", "0"));
    ASSERT_TRUE(QFile(DbFile("TEST.DAT")).open(QIODevice::WriteOnly));
    EXPECT_TRUE(ImportTestBundle());
    EXPECT_TRUE(dialogs_.shown().isEmpty());

    const struct {
        QString table;
        SystemImportScope scope;
    } unreadable[] = {{"KRVGIBTESNICHT", SystemImportScope::AllRows},
                      {"KRVHYDRANTENTYP", SystemImportScope::SystemRows}};  // no MANDANT
    for (const auto& [table, scope] : unreadable) {
        {
            PackedBundleWriter writer(DbFile("TEST.EXP"), DbFile("TEST.DAT"));
            writer.add(Snapshot({"ID"}, {{"1"}}), table);
            writer.finish();
        }
        dialogs_.clearShown();
        EXPECT_FALSE(ImportSystemBundle(Params(), DbFile("TEST.EXP"), DbFile("TEST.DAT"), scope,
                                        "Importiere...", progress_));
        ASSERT_EQ(dialogs_.shown().size(), 2) << table.toStdString();
        EXPECT_EQ(dialogs_.shown().at(1).lines,
                  QStringList{"Fehler beim Importieren der Tabelle ( " + table + " )"});
    }

    dialogs_.clearShown();
    QFile::remove(DbFile("TEST.DAT"));
    EXPECT_FALSE(ImportTestBundle());
    EXPECT_EQ(dialogs_.shown().size(), 1);

    dialogs_.clearShown();
    TConnectionParams wrong = Params();
    wrong.password = "falsch";
    EXPECT_FALSE(ImportSystemSearches(wrong, InstallDir(), progress_));
    EXPECT_EQ(dialogs_.shown().size(), 1);
    EXPECT_EQ(Count("SYSSUCHEK"), 0);
}

// A shipped bundle without its index is missing, not empty: each step fails with a message that
// names the index, and the tables keep what they held.
TEST_P(SystemDataImportTest, MissingIndexFailsTheStep) {
    Exec({"insert into SYSSUCHEK (ID, FORMCAPTION) values ('ALT', 'Alte Suche')"});
    ASSERT_TRUE(QFile::remove(DbFile("SYSSUCHE.EXP")));
    ASSERT_TRUE(QFile::remove(DbFile("LGRDRUCKLAYOUT.EXP")));
    EXPECT_FALSE(ImportSystemSearches(Params(), InstallDir(), progress_));
    EXPECT_FALSE(ImportSystemPrintLayouts(Params(), InstallDir(), progress_));
    ASSERT_EQ(dialogs_.shown().size(), 2);
    const QString indexes[] = {DbFile("syssuche.exp"), DbFile("lgrdrucklayout.exp")};
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(dialogs_.shown().at(i).lines,
                  (QStringList{"Fehler beim Importieren der Systemdaten ( " + indexes[i] + " )",
                               "Die Indexdatei fehlt."}));
    EXPECT_EQ(Rows("select ID from SYSSUCHEK"), QStringList{"ALT"});
}

INSTANTIATE_TEST_SUITE_P(Servers, SystemDataImportTest, KORV_DB_SERVERS);

}  // namespace
