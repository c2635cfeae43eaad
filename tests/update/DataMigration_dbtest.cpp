#include <gtest/gtest.h>

#include <QApplication>
#include <QDirIterator>
#include <QFileDialog>
#include <QTimer>

#include "db/Clock.h"
#include "db/TableBundle.h"
#include "support/FileContent.h"
#include "support/ScriptedUpdateAsk.h"
#include "ui/FMoxMessageDlg.h"
#include "update/support/MigrationFixture.h"
#include "util/IniFile.h"

namespace {

// The import's worker threads of this process that are still there.
int ImportThreads() {
    int threads = 0;
    QDirIterator tasks(QStringLiteral("/proc/self/task"), QDir::Dirs | QDir::NoDotAndDotDot);
    while (tasks.hasNext()) {
        QFile comm(tasks.next() + QStringLiteral("/comm"));
        if (comm.open(QIODevice::ReadOnly) &&
            comm.readAll().trimmed() == QByteArray(kImportThreadName))
            ++threads;
    }
    return threads;
}

// The current bar of an import: its range and every position it was given.
struct RecordedBar : NoRunProgress {
    int maximum = -1;
    QList<int> positions;
    void setRange(int, int max) override { maximum = max; }
    void setPosition(int position) override { positions.append(position); }
};

// A snapshot of one integer column ID holding first..last.
cds::ClientDataSet Ids(int first, int last) {
    cds::ClientDataSet set;
    set.addField(QStringLiteral("ID"), cds::FieldType::Int32);
    for (int id = first; id <= last; ++id) set.setText(set.appendRow(), 0, QString::number(id));
    return set;
}

// A snapshot of KRVANREDEN with rows 1..rows whose texts fill their columns, so that a table of
// some thousand rows goes out in several batches; row tooLong (0: none) has a text one character
// longer than its column.
cds::ClientDataSet Anreden(int rows, int tooLong = 0) {
    cds::ClientDataSet anreden;
    anreden.addField(QStringLiteral("ID"), cds::FieldType::Int32);
    anreden.addField(QStringLiteral("BEZEICHNUNG"), cds::FieldType::String, 81);
    anreden.addField(QStringLiteral("BRIEFANREDE"), cds::FieldType::String, 100);
    for (int r = 1; r <= rows; ++r) {
        anreden.appendRow();
        anreden.setText(r - 1, 0, QString::number(r));
        anreden.setText(r - 1, 1, QString(r == tooLong ? 81 : 80, QLatin1Char('b')));
        anreden.setText(r - 1, 2,
                        QStringLiteral("Sehr geehrte %1 ").arg(r).leftJustified(100, 'x'));
    }
    return anreden;
}

// The overall display of an import: every status text it shows; at the status text faultAt it
// runs fault once.
struct StatusWithFault : NoRunProgress {
    QStringList shown;
    QString faultAt;
    std::function<void()> fault;
    void setStatus(const QString& text) override {
        shown.append(text);
        if (text != faultAt || !fault) return;
        const auto now = std::move(fault);
        fault = nullptr;
        now();
    }
};

// Cuts the data packet file path in the middle of its ROW element number row (1-based).
void CutInRow(const QString& path, int row) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QByteArray data = f.readAll();
    f.close();
    qsizetype at = -1;
    for (int r = 0; r < row; ++r) {
        at = data.indexOf("<ROW ", at + 1);
        ASSERT_GE(at, 0);
    }
    data.truncate(at + 12);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(data);
}

class DataMigration : public MigrationTest {
  protected:
    // Writes a loose bundle into the migration directory: one snapshot per table, an empty slot
    // where a name is empty.
    void WriteBundle(const QList<std::pair<QString, cds::ClientDataSet>>& tables) {
        const QString index = MigrationIndexPath(installDir_);
        QDir().mkpath(MigrationDirectory(installDir_));
        LooseBundleWriter w(index);
        for (const auto& [table, snapshot] : tables) {
            if (table.isEmpty()) {
                ASSERT_TRUE(WriteIniValue(index, QStringLiteral("SYSTEM"),
                                          QStringLiteral("ANZ_EXPDAT"),
                                          QString::number(w.count() + 1)));
                continue;
            }
            w.add(snapshot, table);
        }
    }

    // Rows that the schema's tables hold before an import that must not change them.
    void InsertOldRows() {
        Exec({QStringLiteral("INSERT INTO KRVHYDRANTEN (ID, HYDRANT_NR) VALUES (99, 1)"),
              QStringLiteral("INSERT INTO KRVANREDEN (ID, BEZEICHNUNG) VALUES (99, 'Alt')")});
    }

    // Checks that the tables hold the rows of InsertOldRows and no other.
    void ExpectOldRows() {
        auto c = OpenConnection();
        EXPECT_EQ(RowTexts(*c, QStringLiteral("KRVHYDRANTEN"), {"ID"}), QStringList({"99"}));
        EXPECT_EQ(RowTexts(*c, QStringLiteral("KRVANREDEN"), {"ID"}), QStringList({"99"}));
    }

    qint64 Count(const QString& table) {
        auto c = OpenConnection();
        TZQuery q(c.get());
        q.SQL.add(QStringLiteral("select count(*) as N from ") + table);
        q.Open();
        return q.Fields(0).AsLargeInt();
    }
};

// A database of the older version, with rows in every product table, migrated into the current
// schema: every value of the columns both versions share arrives, new columns carry their
// defaults, removed columns and tables are gone, tables of other applications stay as they were.
TEST_P(DataMigration, OlderDatabaseArrivesCompletely) {
    MakeSchema(OlderScriptPath(IsMySql()));
    std::map<QString, std::pair<QStringList, QStringList>> before;  // table -> columns, rows
    {
        auto c = OpenConnection();
        FillProductTables(*c, 3);
        if (IsMySql()) {
            // A server that reports a product table in lower case.
            c->ExecuteDirect(QStringLiteral("RENAME TABLE KRVANREDEN TO krvanreden"));
            c->ExecuteDirect(
                QStringLiteral("CREATE TABLE fremd_daten (ID INT PRIMARY KEY, T TEXT)"));
            c->ExecuteDirect(QStringLiteral("INSERT INTO fremd_daten VALUES (7, 'bleibt')"));
            c->Commit();
        }
        for (const QString& table : ProductTableNames(*c)) {
            const QStringList columns = ColumnNames(*c, table);
            before[table.toUpper()] = {columns, RowTexts(*c, table, columns)};
        }
    }
    ScriptedMessageAnswers answers;
    const MigrationContext context = Context();
    ASSERT_TRUE(ExportMigrationData(context));
    ASSERT_TRUE(QFileInfo::exists(MigrationDirectory(installDir_) +
                                  (IsMySql() ? "krvanreden.xml" : "KRVANREDEN.xml")));
    ASSERT_TRUE(RunSchemaStep(context));
    ASSERT_TRUE(ImportMigrationData(context));
    EXPECT_EQ(answers.texts(), QStringList());

    auto c = OpenConnection();
    QStringList after = ProductTableNames(*c);
    for (QString& t : after) t = t.toUpper();
    EXPECT_FALSE(after.contains(QStringLiteral("KRVFAXVORLAGEN")));
    EXPECT_TRUE(after.contains(QStringLiteral("KRVDIGITALEAKTE")));
    int compared = 0;
    for (const auto& [table, old] : before) {
        if (table == QLatin1String("KRVFAXVORLAGEN")) continue;
        ASSERT_TRUE(after.contains(table)) << table.toStdString();
        const QStringList now = ColumnNames(*c, table);
        QStringList shared;
        for (const QString& col : old.first) {
            if (now.contains(col)) shared.append(col);
        }
        // The audit columns are shared, so a changed stamp or a lost row shows here too.
        QStringList oldRows = RowTexts(*c, table, shared);
        QStringList expected;
        {
            // The old rows reduced to the shared columns.
            for (const QString& row : old.second) {
                const QStringList values = row.split('|');
                QStringList kept;
                for (int i = 0; i < old.first.size(); ++i) {
                    if (now.contains(old.first.at(i))) kept.append(values.at(i));
                }
                expected.append(kept.join('|'));
            }
            expected.sort();
        }
        EXPECT_EQ(oldRows, expected) << table.toStdString();
        ++compared;
    }
    EXPECT_GT(compared, 90);
    EXPECT_FALSE(ColumnNames(*c, QStringLiteral("KRVHYDRANTEN")).contains("ALTE_KARTENNR"));
    // A column new in this version carries the default of its new rows.
    EXPECT_EQ(RowTexts(*c, QStringLiteral("KRVKOSTENABRECH_POS"), {"RECHNUNGSSTELLE"}),
              QStringList({"-1", "-1", "-1"}));
    if (IsMySql()) {
        EXPECT_EQ(RowTexts(*c, QStringLiteral("KRVANREDEN"), {"ID"}).size(), 3);
        EXPECT_EQ(RowTexts(*c, QStringLiteral("fremd_daten"), {"ID", "T"}),
                  QStringList({"7|bleibt"}));
    }
    EXPECT_FALSE(connection_.Connected());
}

// The import's rules for single values and entries: blanks leave 64-bit integers, an empty value
// keeps the default of its column, a table the new schema lacks and an empty index slot are
// passed over, rows the schema script put into a table are replaced.
TEST_P(DataMigration, ImportKeepsDefaultsAndSkipsWhatTheSchemaLacks) {
    MakeSchema();
    Exec({QStringLiteral("INSERT INTO KRVDIGITALEAKTE (ID, BEREICH) VALUES (1, 'vom Skript')")});
    cds::ClientDataSet akte;
    akte.addField(QStringLiteral("ID"), cds::FieldType::String, 20);
    akte.addField(QStringLiteral("dateigroesse"), cds::FieldType::String, 20);
    akte.addField(QStringLiteral("BEREICH"), cds::FieldType::String, 61);
    akte.addField(QStringLiteral("ALTE_SPALTE"), cds::FieldType::String, 11);
    akte.appendRow();
    akte.setText(0, 0, QStringLiteral(" 12 345 "));
    akte.setText(0, 1, QStringLiteral("4 096"));
    akte.setText(0, 2, QStringLiteral("Einsatz"));
    akte.setText(0, 3, QStringLiteral("weg"));
    cds::ClientDataSet hydranten;
    hydranten.addField(QStringLiteral("ID"), cds::FieldType::Int32);
    hydranten.addField(QStringLiteral("EINSATZBEREIT"), cds::FieldType::String, 2);
    hydranten.appendRow();
    hydranten.setText(0, 0, QStringLiteral("5"));
    hydranten.setText(0, 1, QString());
    cds::ClientDataSet fehlt;
    fehlt.addField(QStringLiteral("ID"), cds::FieldType::Int32);
    WriteBundle({{QStringLiteral("KRVGIBTESNICHT"), fehlt},
                 {QString(), {}},
                 {QStringLiteral("KRVDIGITALEAKTE"), akte},
                 {QStringLiteral("KRVHYDRANTEN"), hydranten}});

    ScriptedMessageAnswers answers;
    ASSERT_TRUE(ImportMigrationData(Context()));
    EXPECT_EQ(answers.texts(), QStringList());
    auto c = OpenConnection();
    EXPECT_EQ(RowTexts(*c, QStringLiteral("KRVDIGITALEAKTE"), {"ID", "DATEIGROESSE", "BEREICH"}),
              QStringList({"12345|4096|Einsatz"}));
    // EINSATZBEREIT was empty: the default; FEUERWEHRNUMMER was missing: the default.
    EXPECT_EQ(
        RowTexts(*c, QStringLiteral("KRVHYDRANTEN"), {"ID", "EINSATZBEREIT", "FEUERWEHRNUMMER"}),
        QStringList({"5|T|10000000"}));
}

// A snapshot that cannot be read stops the import with a message naming its table; nothing of the
// import is committed.
TEST_P(DataMigration, UnreadableSnapshotStopsTheImportAndRollsBack) {
    MakeSchema();
    InsertOldRows();
    WriteBundle(
        {{QStringLiteral("KRVHYDRANTEN"), Ids(1, 1)}, {QStringLiteral("KRVANREDEN"), Ids(2, 2)}});
    writeFile(MigrationDirectory(installDir_) + "KRVANREDEN.xml", "<DATAPACKET><ROWDATA><ROW");

    ScriptedMessageAnswers answers;
    EXPECT_FALSE(ImportMigrationData(Context()));
    ASSERT_EQ(answers.shown().size(), 1);
    EXPECT_TRUE(answers.texts().at(0).contains("( KRVANREDEN )"));
    ExpectOldRows();
    EXPECT_FALSE(connection_.Connected());
}

// Faults in the middle of a large table, after many rows went to the server: a row the server
// refuses (a text too long for its column) and a snapshot that breaks off. The import stops with
// the message of the fault, nothing of it is committed (an earlier table included) and its
// worker thread has ended.
TEST_P(DataMigration, FaultsInTheMiddleOfALargeTableStopTheImportAndRollBack) {
    constexpr int kRows = 10000;
    MakeSchema();
    InsertOldRows();
    const struct {
        const char* fault;
        int tooLong;  // row with a text too long for the server
        int cutIn;    // row in which the snapshot breaks off
        const char* message;
    } cases[] = {
        {"server refuses row 5000", 5000, 0, "Fehler beim Importieren der Tabelle ( KRVANREDEN )"},
        {"snapshot breaks off in row 6000", 0, 6000,
         "Die exportierten Daten der Tabelle ( KRVANREDEN ) konnten nicht gelesen werden."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        WriteBundle({{QStringLiteral("KRVHYDRANTEN"), Ids(1, 1)},
                     {QStringLiteral("KRVANREDEN"), Anreden(kRows, c.tooLong)}});
        if (c.cutIn > 0) CutInRow(MigrationDirectory(installDir_) + "KRVANREDEN.xml", c.cutIn);
        ScriptedMessageAnswers answers;
        RecordedBar bar;
        MigrationContext context = Context();
        context.current = &bar;
        EXPECT_FALSE(ImportMigrationData(context));
        ASSERT_FALSE(answers.shown().isEmpty());
        EXPECT_EQ(answers.shown().last().lines.value(0), QString::fromUtf8(c.message));
        EXPECT_EQ(ImportThreads(), 0);
        EXPECT_FALSE(connection_.Connected());
        // The bar went to the rows of the file and counted executed rows up to the fault.
        EXPECT_EQ(bar.maximum, c.cutIn > 0 ? c.cutIn : kRows);
        ASSERT_FALSE(bar.positions.isEmpty());
        EXPECT_GT(*std::max_element(bar.positions.begin(), bar.positions.end()), 1000);
        EXPECT_LT(bar.positions.last(), std::max(c.tooLong, c.cutIn));
        ExpectOldRows();
    }
}

// Defaults that need the database run on the connection's thread, in row order: every new row of
// a table whose default draws a counter gets the next number, the counter stands after the last
// one, and the invoicing office is read from the user's parameters.
TEST_P(DataMigration, DefaultsDrawCountersAndReadParametersInRowOrder) {
    constexpr int kRows = 600;  // more than one batch
    MakeSchema();
    Exec({QStringLiteral("INSERT INTO SYSUSERPARAMS (ID, RECHNUNGSSTELLE) VALUES ('ADMIN', 815)")});
    struct Restore {
        ~Restore() {
            gDBModul->KRVCounter->Disconnect();
            gDBModul->KRVDatabase->Disconnect();
            SetClock(QDateTime());
            gSystemVar.BenutzerID.clear();
        }
    } restore;
    for (TMoxZConnection* module : {gDBModul->KRVDatabase, gDBModul->KRVCounter}) {
        Configure(*module);
        module->AutoCommit = module == gDBModul->KRVDatabase;
        module->Connect();
    }
    SetClock(QDateTime(QDate(2012, 12, 9), QTime(10, 11, 12)));
    gSystemVar.BenutzerID = QStringLiteral("ADMIN");
    WriteBundle({{QStringLiteral("KRVEINSAETZE"), Ids(1, kRows)},
                 {QStringLiteral("KRVKOSTENABRECH_KOPF"), Ids(1, kRows)}});

    ScriptedMessageAnswers answers;
    ASSERT_TRUE(ImportMigrationData(Context()));
    EXPECT_EQ(answers.texts(), QStringList());
    EXPECT_EQ(ImportThreads(), 0);
    QStringList keys;
    QStringList offices;
    for (int r = 1; r <= kRows; ++r) {
        keys.append(QStringLiteral("%1|20121209%2").arg(r).arg(r, 7, 10, QLatin1Char('0')));
        offices.append(QStringLiteral("%1|815").arg(r));
    }
    keys.sort();
    offices.sort();
    auto c = OpenConnection();
    EXPECT_EQ(RowTexts(*c, QStringLiteral("KRVEINSAETZE"), {"ID", "DIGIAKTE_KEY"}), keys);
    EXPECT_EQ(RowTexts(*c, QStringLiteral("KRVKOSTENABRECH_KOPF"), {"ID", "FEUERWEHRNUMMER"}),
              offices);
    EXPECT_EQ(gDBModul->DrawCounter(QStringLiteral("KRVEINSAETZE_DIGIAKTE")),
              201212090000000.0 + kRows + 1);
}

// Only a table the new schema lacks is passed over: any other error in opening a table, here the
// connection lost just before krvanreden (named in lower case, as a server on Windows reports it)
// is opened, fails the import with a message that names the table as the export does, and nothing
// of the import is committed.
TEST_P(DataMigration, ALostConnectionAtATableFailsTheImport) {
    MakeSchema();
    InsertOldRows();
    WriteBundle({{QStringLiteral("KRVHYDRANTEN"), Ids(1, 1)},
                 {QStringLiteral("krvanreden"), Ids(2, 2)},
                 {QStringLiteral("KRVEINSAETZE"), Ids(3, 3)}});
    StatusWithFault overall;
    overall.faultAt = QStringLiteral("Importiere Tabelle (krvanreden)");
    overall.fault = [&] {
        TZQuery id(&connection_);
        id.SQL.add(IsMySql() ? QStringLiteral("select CONNECTION_ID() as ID")
                             : QStringLiteral("select CURRENT_CONNECTION as ID from RDB$DATABASE"));
        id.Open();
        const QString victim = id.Fields(0).AsString();
        id.Close();
        Exec({IsMySql() ? QStringLiteral("KILL CONNECTION ") + victim
                        : QStringLiteral("delete from MON$ATTACHMENTS where MON$ATTACHMENT_ID = ") +
                              victim});
    };
    MigrationContext context = Context();
    context.overall = &overall;
    ScriptedMessageAnswers answers;
    EXPECT_FALSE(ImportMigrationData(context));
    EXPECT_TRUE(overall.shown.contains(QStringLiteral("Importiere Tabelle (krvanreden)")));
    EXPECT_FALSE(overall.shown.contains(QStringLiteral("Importiere Tabelle (KRVEINSAETZE)")));
    const QList<ShownMessage>& shown = answers.shown();
    EXPECT_TRUE(std::any_of(shown.begin(), shown.end(), [](const ShownMessage& m) {
        return m.lines == QStringList{"Fehler beim Importieren der Tabelle ( krvanreden )"};
    })) << answers.texts().join('\n').toStdString();
    ExpectOldRows();
    EXPECT_TRUE(QFileInfo::exists(MigrationIndexPath(installDir_)));
    EXPECT_FALSE(connection_.Connected());
}

// A key that two rows of a snapshot share fails the import however the server loads empty
// tables, and every table is rolled back.
TEST_P(DataMigration, DuplicateKeyFailsTheImportAndRollsBack) {
    MakeSchema();
    const auto snapshot = [](const QStringList& ids) {
        cds::ClientDataSet set;
        set.addField(QStringLiteral("ID"), cds::FieldType::Int32);
        for (const QString& id : ids) set.setText(set.appendRow(), 0, id);
        return set;
    };
    WriteBundle({{QStringLiteral("KRVANREDEN"), snapshot({"1", "2"})},
                 {QStringLiteral("KRVHYDRANTEN"), snapshot({"5", "6", "5"})}});
    ScriptedMessageAnswers answers;
    EXPECT_FALSE(ImportMigrationData(Context()));
    EXPECT_FALSE(answers.shown().isEmpty());
    EXPECT_EQ(Count(QStringLiteral("KRVANREDEN")), 0);
    EXPECT_EQ(Count(QStringLiteral("KRVHYDRANTEN")), 0);
    EXPECT_FALSE(connection_.Connected());
}

// The user backup: a cancelled dialog writes nothing and goes on; a chosen name gets a packed
// bundle of every product table under that name with .exp and .dat.
TEST_P(DataMigration, UserBackupWritesAPackedBundleUnderTheChosenName) {
    MakeSchema();
    Exec({QStringLiteral("INSERT INTO KRVANREDEN (ID, BEZEICHNUNG) VALUES (1, 'Frau')")});
    {
        ScriptedMessageAnswers answers;
        // The page's own save dialog, cancelled as soon as it shows.
        QString title;
        QStringList filters;
        QTimer cancel;
        QObject::connect(&cancel, &QTimer::timeout, [&] {
            if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
                title = dialog->windowTitle();
                filters = dialog->nameFilters();
                dialog->reject();
            }
        });
        cancel.start(10);
        DialogAsk dialogs;
        EXPECT_TRUE(ExportUserBackup(Context(), dialogs));
        EXPECT_EQ(title, QStringLiteral("Exportdatei"));
        EXPECT_EQ(filters, QStringList{QStringLiteral("Exportdatei (*.exp)")});
        ASSERT_EQ(answers.shown().size(), 1);
        EXPECT_EQ(answers.shown().at(0).lines,
                  QStringList({"Sicherung der Datenbank erfolgreich beendet?", "",
                               "Die Installation wird fortgeführt..."}));
    }
    const QString chosen = dir_.file(QStringLiteral("sicherung/vorher.bak"));
    QDir().mkpath(dir_.file(QStringLiteral("sicherung")));
    ScriptedMessageAnswers answers;
    ScriptedUpdateAsk ask;
    ask.fileToWrite = chosen;
    ASSERT_TRUE(ExportUserBackup(Context(), ask));
    PackedBundleReader reader(dir_.file(QStringLiteral("sicherung/vorher.exp")),
                              dir_.file(QStringLiteral("sicherung/vorher.dat")));
    auto c = OpenConnection();
    EXPECT_EQ(reader.count(), ProductTableNames(*c).size());
    cds::ClientDataSet snapshot;
    BundleEntry entry;
    bool sawAnreden = false;
    while (reader.next(snapshot, entry)) {
        if (entry.table == QLatin1String("KRVANREDEN")) {
            sawAnreden = true;
            ASSERT_EQ(snapshot.rowCount(), 1);
            EXPECT_EQ(snapshot.text(0, snapshot.fieldIndex("BEZEICHNUNG")), QStringLiteral("Frau"));
        }
    }
    EXPECT_TRUE(sawAnreden);
    EXPECT_EQ(QDir(dir_.file("sicherung")).entryList(QDir::Files),
              QStringList({"vorher.dat", "vorher.exp"}));
}

// A connection that cannot be made: the message names server and database; the backup then
// reports its failure.
TEST_P(DataMigration, ConnectionFailureNamesServerAndDatabase) {
    MigrationContext context = Context();
    context.params.password = QStringLiteral("falsch");
    ScriptedMessageAnswers answers;
    EXPECT_FALSE(ExportMigrationData(context));
    ASSERT_GE(answers.shown().size(), 1);
    const QStringList lines = answers.shown().last().lines;
    EXPECT_TRUE(lines.contains(QStringLiteral("DB-Server: (%1)").arg(Settings().host)));
    EXPECT_TRUE(lines.contains(QStringLiteral("Datenbankname: (%1)").arg(Database())));
    answers.clearShown();
    ScriptedUpdateAsk ask;
    ask.fileToWrite = dir_.file(QStringLiteral("x.exp"));
    EXPECT_FALSE(ExportUserBackup(context, ask));
    EXPECT_EQ(answers.shown().last().lines.value(0),
              QStringLiteral("Sicherung der Datenbank fehlerhaft beendet!"));
    EXPECT_FALSE(QFileInfo::exists(dir_.file(QStringLiteral("x.exp"))));
}

INSTANTIATE_TEST_SUITE_P(Servers, DataMigration, KORV_DB_SERVERS);

// The Firebird schema step looks up the old database file on this machine only for a server on this
// machine, and takes only a file for it: for a server elsewhere, what lies at the same path here
// stays as it is, and so does a folder at the path of a server here. The step then fails, as the
// server cannot create the database there.
class FirebirdSchemaStep : public MigrationTest {};

TEST_P(FirebirdSchemaStep, LeavesWhatIsNotTheServersFile) {
    ASSERT_TRUE(QDir().mkpath(dir_.file(QStringLiteral("ordner.fdb/innen"))));
    const struct {
        const char* host;  // empty: the test server's
        QString database;
    } cases[] = {
        {"dbserver.invalid", Database()},
        {"", dir_.file(QStringLiteral("ordner.fdb"))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.database.toStdString());
        const QFileInfo target(c.database);
        // What lies there under the name, and beside it under a longer one (a file moved aside).
        const auto beside = [&] {
            return target.dir().entryList({target.fileName() + '*'},
                                          QDir::AllEntries | QDir::NoDotAndDotDot);
        };
        const QStringList before = beside();
        MigrationContext context = Context();
        if (*c.host) context.params.hostName = QString::fromLatin1(c.host);
        context.params.database = c.database;
        ScriptedMessageAnswers answers;
        EXPECT_FALSE(RunSchemaStep(context));
        EXPECT_EQ(beside(), before);
        EXPECT_TRUE(QFileInfo::exists(c.database));
    }
    EXPECT_TRUE(QFileInfo::exists(dir_.file(QStringLiteral("ordner.fdb/innen"))));
}

INSTANTIATE_TEST_SUITE_P(Firebird, FirebirdSchemaStep, ::testing::Values(DbServer::Firebird),
                         [](const ::testing::TestParamInfo<DbServer>& info) {
                             return std::string(DbServerName(info.param));
                         });

}  // namespace
