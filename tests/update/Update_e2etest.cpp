// Updates through the real setup program, on each database server, as an ordinary user under a
// private X server. The installation run makes an installation with its database from the older
// demo package; the brigade enters its data; then the setup program of the current package
// updates it three times: with "Datenbank aktualisieren" (after a backup of the database into a
// bundle the user names; the data carried into the new schema, the checks of the older build run),
// without it (program files only), and with "Nur Datenbank aktualisieren". After each: the program
// files, the links of the install record, every row of the brigade, the version record and the
// installed application's own check. An installation from the current package is updated with
// "Datenbank aktualisieren", with the version record it wrote and with one without build numbers:
// what the brigade entered in the columns that updates from older versions fill stays as it is.
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>

#include "platform/RegistryStore.h"
#include "support/FileContent.h"
#include "support/UpdateScene.h"
#include "support/UserSetup.h"
#include "tools/korvpack/BundleTool.h"
#include "util/IniFile.h"
#include "util/Registry.h"

namespace {

using namespace wizard_points;

// How the user leaves the update page.
enum class Variant {
    WithDatabase,  // as proposed: "Datenbank aktualisieren"
    FilesOnly,     // "Datenbank aktualisieren" cleared
    OnlyDatabase,  // "Nur Datenbank aktualisieren" ticked
};

// What a brigade entered with the older program: its fire brigade (ADMIN's default), a rank, a
// member, a vehicle and a hydrant, with umlauts, dates, decimals and a picture.
const QStringList kBrigadeData = {
    "insert into KRVFEUERWEHREN (ID, BEZEICHNUNG, DIENSTSTELLE, FEUERWEHR) values "
    "(4711, 'Freiwillige Feuerwehr', 'Musterstadt', 'Löschzug Süd')",
    "update SYSUSERPARAMS set FEUERWEHRNUMMER = 4711 where ID = 'ADMIN'",
    "insert into KRVDIENSTGRADE (ID, BEZEICHNUNG, KURZBEZ, RANGFOLGE) values "
    "(1001, 'Oberfeuerwehrmann', 'OFM', 3)",
    "insert into KRVMITGLIEDER (ID, MITGLIEDSNR, NAME, VORNAME, GEBURTSDATUM, EINTRITTSDATUM, "
    "DIENSTGRAD, FEUERWEHRNUMMER, BEITRAG, FOTO, BEMERKUNG) values (1, '0815', 'Müller', "
    "'Jürgen', '1980-02-29', '1996-04-01', 1001, 4711, 24.50, X'89504E470D0A1A0A00FF', "
    "'Atemschutzgeräteträger, Maschinist')",
    "insert into KRVFAHRZEUGE (ID, FUNKRUFNAME, BEZEICHNUNG, KENNZEICHEN, BAUJAHR, KM_STAND, "
    "FEUERWEHRNUMMER) values (1, 'Florian Musterstadt 1/44-1', 'HLF 20', 'MS-FW 112', 2015, "
    "48211, 4711)",
    "insert into KRVHYDRANTEN (ID, HYDRANT_NR, STRASSE, HAUSNR, KOORD_X, DRUCK_BAR, "
    "FEUERWEHRNUMMER) values (1, 17, 'Hauptstraße', '12a', 7.6261, 4.50, 4711)",
};
// A member entered after the first update, with the current program; the columns left empty
// stay empty (BEITRAG has a default value that the migration would give an empty one).
const QString kLaterMember =
    "insert into KRVMITGLIEDER (ID, MITGLIEDSNR, NAME, VORNAME, DIENSTGRAD, FEUERWEHRNUMMER, "
    "BEITRAG) values (2, '0816', 'Weiß', 'Anna-Lena', 1001, 4711, 12.00)";
// The brigade's tables, read back on the columns both versions have.
const QStringList kBrigadeQueries = {
    "select ID, BEZEICHNUNG, DIENSTSTELLE, FEUERWEHR from KRVFEUERWEHREN",
    "select ID, FEUERWEHRNUMMER from SYSUSERPARAMS",
    "select ID, BEZEICHNUNG, KURZBEZ, RANGFOLGE from KRVDIENSTGRADE",
    "select ID, MITGLIEDSNR, NAME, VORNAME, GEBURTSDATUM, EINTRITTSDATUM, DIENSTGRAD, "
    "FEUERWEHRNUMMER, BEITRAG, FOTO, BEMERKUNG from KRVMITGLIEDER",
    "select ID, FUNKRUFNAME, BEZEICHNUNG, KENNZEICHEN, BAUJAHR, KM_STAND, FEUERWEHRNUMMER "
    "from KRVFAHRZEUGE",
    "select ID, HYDRANT_NR, STRASSE, HAUSNR, KOORD_X, DRUCK_BAR, FEUERWEHRNUMMER from KRVHYDRANTEN",
};

// What a brigade enters with the current program in the columns that updates from older versions
// fill: a hydrant with its own number, an operation with the key of its digital file, a stock row
// that counts its allocation.
const QStringList kCurrentData = {
    "insert into KRVHYDRANTEN (ID, HYDRANT_NR, EIGENE_HYDRANR, STRASSE, FEUERWEHRNUMMER) values "
    "(2, 18, 'H-18a', 'Kirchgasse', 4711)",
    "insert into KRVEINSAETZE (ID, EINSATZNR, STICHWORT, DIGIAKTE_KEY) values (1, '2024-017', "
    "'B2 Zimmerbrand', 202401150000007)",
    "insert into KRVLAGERORTEBESTAND (ID, LAGERORT, BESTANDSSATZ, AKTBESTAND, BESTANDZUGETEILT, "
    "VERFUEGBARBESTAND) values (1, 1, 1, 10, 3, 7)",
    "insert into KRVLAGERORTEBESTAND_ZUTEIL (ID, LAGERORT, BESTANDSSATZ, LFDNR, FAHRZEUG_ID, "
    "BESTAND) values (1, 1, 1, 1, 1, 3)",
};
// Those columns read back.
const QStringList kCurrentQueries = {
    "select ID, HYDRANT_NR, EIGENE_HYDRANR from KRVHYDRANTEN",
    "select ID, EINSATZNR, DIGIAKTE_KEY from KRVEINSAETZE",
    "select ID, LAGERORT, BESTANDSSATZ, AKTBESTAND, BESTANDZUGETEILT, VERFUEGBARBESTAND from "
    "KRVLAGERORTEBESTAND",
    "select ID, LAGERORT, BESTANDSSATZ, LFDNR, BESTAND from KRVLAGERORTEBESTAND_ZUTEIL",
};

// The package files an installation with its database holds, by their path there: the database
// scripts and bundles in the folder "Datenbank".
const QStringList kDatabaseFiles = {"FB_KORVANA.SQL", "MYSQL_KORVANA.SQL",  "SYSSUCHE.EXP",
                                    "SYSSUCHE.DAT",   "LGRDRUCKLAYOUT.EXP", "LGRDRUCKLAYOUT.DAT"};

// A value as text; binary values in hex.
QString Shown(const TValueAccess& field) {
    const QVariant v = field.Value();
    if (v.typeId() == QMetaType::QByteArray)
        return "0x" + QString::fromLatin1(v.toByteArray().toHex());
    return field.AsString();
}

class Update : public UserSetupTest<::testing::TestWithParam<DbServer>> {
  protected:
    void SetUp() override {
        UserSetupTest::SetUp();
        ExpectDefaultPorts();
    }
    void TearDown() override { platform::RegistryStore::setDirectory(QString()); }

    const char* account() const override { return "korvupdate"; }
    bool onMySql() const { return GetParam() == DbServer::MySql; }
    QString installDir() const { return dir_.path() + "/home/.local/opt/Korvana/"; }
    QString database() const {
        return onMySql() ? schema_.name() : installDir() + "Datenbank/KORVANA.gdb";
    }

    // Installs from the older package with the database, and enters the brigade's data.
    void installOlder() {
        UserSetupRun run(*x_, dir_.path(), *user_, QString(), DemoPackage::Older);
        installWithDatabase(run, GetParam(), schema_.name());
        if (HasFatalFailure()) return;
        ASSERT_EQ(InstalledDatabase(run, GetParam(), schema_.name()), database());
        execute(kBrigadeData);
        const QString record = installDir() + "setup.inf";
        for (const char* key : {"DESKTOPLNK", "STARTMENULNK", "UNINSTALLLNK"}) {
            const QString link = ReadIniValue(record, "SHORTCUT", key, "");
            if (!link.isEmpty()) links_ << link;
        }
        ASSERT_FALSE(links_.isEmpty());
    }

    // Updates with the current package's setup program, the page left as variant says, the
    // default fire brigade kept, and a backup of the database into the bundle userBackup (a path
    // without extension) when one is given.
    void update(Variant variant, const QString& userBackup = QString()) {
        UserSetupRun run(*x_, dir_.path(), *user_);
        const QString wizard = startSetup(run);
        ASSERT_FALSE(wizard.isEmpty()) << run.log().toStdString();
        ASSERT_TRUE(run.waitForLog("PageState=UPDATEKORVANA")) << run.log().toStdString();
        // The install record says the installation has its database: the update proposes it.
        if (variant == Variant::FilesOnly) {
            ASSERT_TRUE(x_->click(wizard, kUpdateBoxX, kUpdateDatabaseY));
        } else if (variant == Variant::OnlyDatabase) {
            ASSERT_TRUE(x_->click(wizard, kUpdateBoxX, kUpdateOnlyDatabaseY));
        }
        ASSERT_TRUE(x_->click(wizard, kNextX, kButtonY));
        answer(run, "Korvana jetzt aktualisieren?", {"Return"});
        if (variant != Variant::FilesOnly) {
            answer(run, "Es wurde folgende Standardfeuerwehr ermittelt:", {"Return"});
            EXPECT_TRUE(run.log().contains("4711 - ")) << run.log().toStdString();
            if (userBackup.isEmpty()) {
                // "No" follows the focused "Yes".
                answer(run, "eine Sicherung der Datenbank durchführen?", {"Tab", "Return"});
            } else {
                answer(run, "eine Sicherung der Datenbank durchführen?", {"Return"});
                const QString dialog = x_->waitForWindow("Exportdatei");
                ASSERT_FALSE(dialog.isEmpty()) << run.log().toStdString();
                ASSERT_TRUE(x_->keys(dialog, keysFor(userBackup) << "Return"));
                answer(run, "Sicherung der Datenbank erfolgreich beendet?", {"Return"}, 1, kRunMs);
            }
        }
        answer(run, "Aktualisierung erfolgreich beendet.", {"Return"}, 1, kRunMs);
        EXPECT_EQ(run.waitForEnd(), 0) << run.log().toStdString();
        const QString log = run.log();
        EXPECT_FALSE(log.contains("MELDART=ERROR") || log.contains("MELDART=WARNING"))
            << log.toStdString();
        if (variant == Variant::FilesOnly) {
            EXPECT_FALSE(log.contains("Standardfeuerwehr"));
        }

        // Nothing of the run is left beside the installation or in it.
        EXPECT_FALSE(QFileInfo::exists(installDir().chopped(1) + ".$$$"));
        EXPECT_FALSE(QFileInfo::exists(installDir() + "SetupImpExp"));
        if (!onMySql()) {
            const QStringList beside =
                QDir(installDir() + "Datenbank").entryList({"KORVANA.gdb?*"}, QDir::Files);
            EXPECT_TRUE(beside.isEmpty()) << beside.join(' ').toStdString();
        }
        // The installed application connects and logs in, and reads the version record.
        const auto [code, facts] = run.korvanaCheck();
        EXPECT_EQ(code, 0) << facts.toStdString();
    }

    // Runs statements on the installed database.
    void execute(const QStringList& statements) {
        const auto c = ConnectInstalled(GetParam(), database());
        for (const QString& statement : statements) c->ExecuteDirect(statement);
    }
    // The rows of a query on the installed database, as text.
    QStringList rows(const QString& sql) {
        const auto c = ConnectInstalled(GetParam(), database());
        QStringList rows = SelectRows(*c, sql, Shown);
        rows.sort();
        return rows;
    }
    // The brigade's rows, each with its table's query.
    QStringList brigadeRows() {
        QStringList all;
        for (const QString& sql : kBrigadeQueries)
            for (const QString& row : rows(sql)) all << sql.section(" from ", 1) + ": " + row;
        return all;
    }
    // Every row of every product table.
    QStringList allRows() {
        const auto c = ConnectInstalled(GetParam(), database());
        return ProductRows(*c);
    }
    // The number of rows of every product table.
    QMap<QString, int> rowCounts() {
        const auto c = ConnectInstalled(GetParam(), database());
        StringList tables;
        c->GetTableNames(QString(), tables);
        QMap<QString, int> counts;
        for (const QString& table : tables.lines()) {
            const QString name = table.toUpper();
            if (!name.startsWith("KRV") && !name.startsWith("SYS") && !name.startsWith("LGR"))
                continue;
            TZQuery q(c.get());
            q.SQL.add("select count(*) from " + table);
            q.Open();
            counts[name] = q.Fields(0).AsInteger();
        }
        return counts;
    }
    // The version record: versions, build numbers, time of the last write.
    QString versionRecord() {
        return rows(
                   "select PRG_VERSION, DB_VERSION, PRG_BUILD_NR, DB_BUILD_NR, LAST_DATE, "
                   "LAST_TIME from SYS_PRG_DB_VERSION where ID = 'DEF'")
            .join('\n');
    }

    // Every row of before is still there (the update may add rows of its own: initial data,
    // the links of ranks to fire brigades), and no table that both versions have lost rows.
    void expectKept(const QStringList& before, const QMap<QString, int>& countsBefore) {
        const QStringList after = brigadeRows();
        for (const QString& row : before)
            EXPECT_TRUE(after.contains(row)) << row.toStdString() << "\nafter:\n"
                                             << after.join('\n').toStdString();
        const QMap<QString, int> counts = rowCounts();
        for (auto it = countsBefore.cbegin(); it != countsBefore.cend(); ++it)
            if (counts.contains(it.key())) {
                EXPECT_GE(counts[it.key()], it.value()) << it.key().toStdString();
            }
    }

    // The current package's files, by their path in an installation.
    QMap<QString, QByteArray> newPackageFiles() {
        QMap<QString, QByteArray> files;
        const auto package = DemoPackageFiles(dir_.file("entpackt"));
        for (auto it = package.cbegin(); it != package.cend(); ++it) {
            const QString name = it.key().section('/', -1).toUpper();
            files[kDatabaseFiles.contains(name) ? "Datenbank/" + name : it.key()] = it.value();
        }
        return files;
    }
    // The installation's files that are not database files (the program).
    QMap<QString, QByteArray> programFiles() {
        QMap<QString, QByteArray> files;
        QDirIterator it(installDir(), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next().mid(installDir().size());
            if (!path.startsWith("Datenbank/") && path != "VERSION.TXT")
                files[path] = readFile(it.filePath());
        }
        return files;
    }
    // Each file of the current package is in the installation byte for byte, the database
    // files alone when onlyDatabase.
    void expectNewPackageFiles(bool onlyDatabase) {
        const auto files = newPackageFiles();
        ASSERT_FALSE(files.isEmpty());
        for (auto it = files.cbegin(); it != files.cend(); ++it) {
            const bool databaseFile =
                it.key().startsWith("Datenbank/") || it.key() == "VERSION.TXT";
            if (onlyDatabase && !databaseFile) continue;
            EXPECT_EQ(readFile(installDir() + it.key()), it.value()) << it.key().toStdString();
        }
    }
    // A program file changed since the update before (the application appended to, which
    // still runs); the links the install record lists removed.
    void changeProgramFilesAndRemoveLinks() {
        QFile program(installDir() + "korvana.exe");
        ASSERT_TRUE(program.open(QIODevice::Append));
        ASSERT_GT(program.write("verändert"), 0);
        program.close();
        for (const QString& link : links_) ASSERT_TRUE(QFile::remove(link)) << link.toStdString();
    }
    // The program files of the update: those of the package, the setup program as
    // uninstall.exe, every link of the install record made again.
    void expectProgramOfNewPackage() {
        expectNewPackageFiles(false);
        EXPECT_EQ(readFile(installDir() + "uninstall.exe"),
                  readFile(qEnvironmentVariable("KORV_BINARY_DIR") + "/app/setup"));
        EXPECT_TRUE(QFileInfo(installDir() + "uninstall.exe").isExecutable());
        for (const QString& link : links_) {
            const QString info = LinkInfo(link);
            EXPECT_TRUE(info.contains(installDir() + "korvana.exe") ||
                        info.contains(installDir() + "uninstall.exe"))
                << link.toStdString() << '\n'
                << info.toStdString();
        }
        platform::RegistryStore::setDirectory(dir_.path() + "/home/.config/korvana-registry");
        EXPECT_EQ(RegistryAccess("READ", HKEY_LOCAL_MACHINE, "Software\\Korvana", "InstallExe"),
                  installDir());
        platform::RegistryStore::setDirectory(QString());
    }

    ScopedSchema schema_;
    QStringList links_;
};

TEST_P(Update, WithDatabaseThenFilesOnlyThenOnlyDatabase) {
    installOlder();
    if (HasFatalFailure()) return;

    // With the database: the program of the new package, the data in the new schema, the
    // checks of the older build run (own hydrant numbers), the new version recorded.
    QStringList brigade = brigadeRows();
    QMap<QString, int> counts = rowCounts();
    changeProgramFilesAndRemoveLinks();
    // The brigade saves its database first, into a bundle of its own.
    const QString userBackup = dir_.path() + "/home/sicherung";
    update(Variant::WithDatabase, userBackup);
    if (HasFatalFailure()) return;
    QStringList entries;
    EXPECT_EQ(korvpack::VerifyBundle(userBackup + ".exp", &entries), QStringList());
    EXPECT_FALSE(entries.filter("KRVMITGLIEDER").isEmpty()) << entries.join('\n').toStdString();
    expectProgramOfNewPackage();
    expectKept(brigade, counts);
    EXPECT_EQ(rows("select EIGENE_HYDRANR from KRVHYDRANTEN where ID = 1"), QStringList{"17"});
    const QString versionAfterFirst = versionRecord();
    EXPECT_TRUE(versionAfterFirst.startsWith("2.3.4|2.3.4|1260|1260|"))
        << versionAfterFirst.toStdString();

    // Without the database: the program again, the database not touched at all.
    execute({kLaterMember});
    const QStringList everything = allRows();
    changeProgramFilesAndRemoveLinks();
    update(Variant::FilesOnly);
    if (HasFatalFailure()) return;
    expectProgramOfNewPackage();
    EXPECT_EQ(allRows(), everything);

    // Only the database: the program stays as it is, the data pass through the migration (the
    // version record is written again).
    brigade = brigadeRows();
    counts = rowCounts();
    changeProgramFilesAndRemoveLinks();
    const auto program = programFiles();
    update(Variant::OnlyDatabase);
    if (HasFatalFailure()) return;
    EXPECT_EQ(programFiles(), program);
    for (const QString& link : links_) EXPECT_FALSE(QFileInfo::exists(link)) << link.toStdString();
    expectNewPackageFiles(true);
    expectKept(brigade, counts);
    const QString versionAfterLast = versionRecord();
    EXPECT_TRUE(versionAfterLast.startsWith("2.3.4|2.3.4|1260|1260|"))
        << versionAfterLast.toStdString();
    EXPECT_NE(versionAfterLast, versionAfterFirst);
}

// The first update after an installation from the current package: the installation recorded
// its build, so the update repairs nothing, and what the brigade entered stays as it is; so does
// an update of a record without build numbers.
TEST_P(Update, FirstUpdateAfterOwnInstallationKeepsTheData) {
    {
        UserSetupRun run(*x_, dir_.path(), *user_);
        installWithDatabase(run, GetParam(), schema_.name());
        if (HasFatalFailure()) return;
        ASSERT_EQ(InstalledDatabase(run, GetParam(), schema_.name()), database());
    }
    EXPECT_TRUE(versionRecord().startsWith("2.3.4|2.3.4|1260|1260|"))
        << versionRecord().toStdString();
    execute(kBrigadeData + kCurrentData);
    QStringList entered;
    for (const QString& sql : kCurrentQueries) entered << rows(sql);
    ASSERT_EQ(entered.size(), 5);
    const QStringList brigade = brigadeRows();
    const QMap<QString, int> counts = rowCounts();

    update(Variant::WithDatabase);
    if (HasFatalFailure()) return;
    QStringList after;
    for (const QString& sql : kCurrentQueries) after << rows(sql);
    EXPECT_EQ(after.join('\n').toStdString(), entered.join('\n').toStdString());
    expectKept(brigade, counts);

    // A record without build numbers, as installations left it that did not record their build:
    // the database has the columns, so they are the brigade's and stay as they are.
    execute({"update SYS_PRG_DB_VERSION set PRG_BUILD_NR = null, DB_BUILD_NR = null"});
    update(Variant::WithDatabase);
    if (HasFatalFailure()) return;
    after.clear();
    for (const QString& sql : kCurrentQueries) after << rows(sql);
    EXPECT_EQ(after.join('\n').toStdString(), entered.join('\n').toStdString());
    EXPECT_TRUE(versionRecord().startsWith("2.3.4|2.3.4|1260|1260|"))
        << versionRecord().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Servers, Update, KORV_DB_SERVERS);

}  // namespace
