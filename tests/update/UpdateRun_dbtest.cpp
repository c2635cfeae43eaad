#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "app/FMoxMessageDlg.h"
#include "db/DataModules.h"
#include "support/HeldFile.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"
#include "support/UpdateScene.h"
#include "update/TframeUpdateKorvana.h"

namespace {

// Whole update runs on the update page, in this process, on each server, with the user's
// answers the dialogs' default buttons (update: yes; default fire brigade: keep; database
// backup: yes, with the save dialog cancelled).
class UpdateRun : public ProductSchemaTest {
  protected:
    void SetUp() override {
        ProductSchemaTest::SetUp();
        if (HasFatalFailure()) return;
        SetServerPorts(IsMySql() ? Settings().port : 0, IsMySql() ? 0 : Settings().port);
        installDir = root.file("Korvana") + '/';
        MakeInstallation(installDir, SceneDatabase{Settings(), Database(), IsMySql()},
                         root.file("config/korvana-registry"));
        MakePackage(root.file("new"), root.file("package"));
        ASSERT_TRUE(writeFile(root.file("package/setup"), "the setup program"));
        for (const QString& statement : BrigadeRows()) Exec({statement});
        filesBefore = ReadTree(root.file("Korvana"));
        rowsBefore = Rows();
        valuesBefore = BrigadeValues();
    }
    void TearDown() override {
        SetServerPorts(0, 0);
        platform::RegistryStore::setDirectory(QString());
        gSystemVar = rec_systemvar();
        ProductSchemaTest::TearDown();
    }
    QStringList Rows() {
        auto c = OpenConnection(true);
        return ProductRows(*c);
    }
    // The values the brigade stored: its fire brigades, ranks and ADMIN's default fire brigade.
    QStringList BrigadeValues() {
        QStringList values;
        auto c = OpenConnection(true);
        for (const char* sql :
             {"select ID, BEZEICHNUNG, DIENSTSTELLE, FEUERWEHR from KRVFEUERWEHREN",
              "select ID, BEZEICHNUNG from KRVDIENSTGRADE where ID = 1",
              "select ID, FEUERWEHRNUMMER from SYSUSERPARAMS"}) {
            TZQuery q(c.get());
            q.SQL.add(QString::fromLatin1(sql) + " order by ID");
            q.Open();
            for (; !q.Eof(); q.Next()) {
                QStringList row;
                for (int i = 0; i < q.FieldCount(); ++i) row << q.Fields(i).AsString();
                values << row.join('|');
            }
        }
        return values;
    }

    // Starts the update on a new page as the wizard does; the page's answer.
    bool RunUpdate(bool databaseUpdate = true, bool onlyDatabase = false) {
        platform::RegistryStore::setDirectory(root.file("config/korvana-registry"));
        TframeUpdateKorvana page;
        page.SetupExecutable = root.file("package/setup");
        page.SaveExpDatei = [](QWidget*, const QString&) { return QString(); };
        page.chk_instaldb->setChecked(databaseUpdate);
        page.cb_upd_Only_DB->setChecked(onlyDatabase);
        page.SendParams(StringList{"MODUS=STARTUPDATE", "SETUPART=KORVANA"});
        return page.MoxAdvSet().OutParams.value("ERROR") == "True";
    }
    // The installation is as it was before the update: files byte for byte, every row, and
    // neither the program backup nor the migration export left behind.
    void ExpectAsBefore() {
        EXPECT_EQ(ReadTree(root.file("Korvana")), filesBefore);
        EXPECT_EQ(Rows(), rowsBefore);
        EXPECT_FALSE(QFileInfo::exists(root.file("Korvana.$$$")));
        EXPECT_FALSE(QFileInfo::exists(installDir + "SetupImpExp"));
    }
    // Files beside the Firebird database file (moved-aside copies).
    QStringList BesideDatabase() const {
        const QFileInfo file(Database());
        return QDir(file.path()).entryList({file.fileName() + ".*"});
    }

    TempDir root;
    ScopedEnv home{"HOME", QFile::encodeName(root.file("home"))};
    ScopedEnv data{"XDG_DATA_HOME", QFile::encodeName(root.file("data"))};
    TgDatamodul datamodul_;
    TgDBModul dbmodul_;
    QString installDir;
    QMap<QString, QByteArray> filesBefore;
    QStringList rowsBefore;
    QStringList valuesBefore;
};

TEST_P(UpdateRun, ReplacesTheProgramAndKeepsTheData) {
    ScriptedMessageAnswers answers;
    ASSERT_TRUE(RunUpdate()) << answers.texts().join('\n').toStdString();
    EXPECT_EQ(readFile(installDir + "korvana.exe"), "new program");
    EXPECT_EQ(readFile(installDir + "uninstall.exe"), "the setup program");
    EXPECT_EQ(readFile(installDir + "reports/deep/er/liste.rpt"),
              filesBefore["reports/deep/er/liste.rpt"]);
    EXPECT_TRUE(QFileInfo::exists(root.file("home/Desktop/Korvana.lnk")));
    EXPECT_EQ(gSystemVar.FeuerwehrNummer, 4711);
    // Every stored value is there; the initial data may add its own rows.
    const QStringList values = BrigadeValues();
    for (const QString& value : valuesBefore)
        EXPECT_TRUE(values.contains(value)) << value.toStdString();
    EXPECT_FALSE(QFileInfo::exists(root.file("Korvana.$$$")));
    EXPECT_FALSE(QFileInfo::exists(installDir + "SetupImpExp"));
    if (!IsMySql()) {
        EXPECT_TRUE(BesideDatabase().isEmpty()) << BesideDatabase().join(',').toStdString();
    }
}

// Without "Datenbank aktualisieren" the database is neither exported nor touched.
TEST_P(UpdateRun, WithoutTheDatabaseOnlyTheFilesChange) {
    ScriptedMessageAnswers answers;
    ASSERT_TRUE(RunUpdate(false)) << answers.texts().join('\n').toStdString();
    EXPECT_EQ(readFile(installDir + "korvana.exe"), "new program");
    EXPECT_EQ(Rows(), rowsBefore);
}

// A file held open at the backup, a program file that cannot be written, a schema script that
// fails: each leaves the installation as it was.
TEST_P(UpdateRun, AFileHeldOpenAtTheBackup) {
    ScriptedMessageAnswers answers;
    HeldFile held(installDir + "reports/deep/er/liste.rpt");
    ASSERT_TRUE(held.held());
    EXPECT_FALSE(RunUpdate());
    ExpectAsBefore();
    EXPECT_TRUE(answers.texts().join('\n').contains("wird jetzt wieder hergestellt"));
}

TEST_P(UpdateRun, AProgramFileThatCannotBeWritten) {
    ASSERT_TRUE(QDir().mkpath(installDir + "hilfe/neu.chm"));  // a folder where a file goes
    filesBefore = ReadTree(root.file("Korvana"));
    ScriptedMessageAnswers answers;
    EXPECT_FALSE(RunUpdate());
    ExpectAsBefore();
    EXPECT_TRUE(answers.texts().join('\n').contains("Datei ( hilfe/neu.chm ) kann nicht kopiert"));
}

TEST_P(UpdateRun, ASchemaScriptThatFails) {
    MakePackage(root.file("new"), root.file("package"),
                "insert into KRVFEUERWEHREN (ID, GIBTESNICHT) values (1, 2);\n");
    ScriptedMessageAnswers answers;
    EXPECT_FALSE(RunUpdate());
    EXPECT_EQ(ReadTree(root.file("Korvana")), filesBefore);
    EXPECT_FALSE(QFileInfo::exists(root.file("Korvana.$$$")));
    EXPECT_FALSE(QFileInfo::exists(installDir + "SetupImpExp"));
    // Firebird gets its old database file back; MySQL is refilled from the export, which gives
    // empty columns their default values: every stored value is back.
    if (IsMySql())
        EXPECT_EQ(BrigadeValues(), valuesBefore);
    else
        EXPECT_EQ(Rows(), rowsBefore);
    if (!IsMySql()) {
        EXPECT_TRUE(BesideDatabase().isEmpty()) << BesideDatabase().join(',').toStdString();
    }
}

// A version record that cannot be read (a table without the version columns), and two rows "DEF"
// (in a table without its key), each stop the update before anything is touched, with a message
// that names the table.
TEST_P(UpdateRun, AVersionRecordThatCannotBeReadStopsTheUpdate) {
    Exec({"drop table SYS_PRG_DB_VERSION",
          "create table SYS_PRG_DB_VERSION (ID varchar(10) not null, PRG_BUILD_NR integer)",
          "insert into SYS_PRG_DB_VERSION (ID, PRG_BUILD_NR) values ('DEF', 1260)"});
    for (const char* said : {"konnte nicht gelesen werden", "Genau einer davon"}) {
        rowsBefore = Rows();
        ScriptedMessageAnswers answers;
        EXPECT_FALSE(RunUpdate());
        ExpectAsBefore();
        const QString texts = answers.texts().join('\n');
        EXPECT_TRUE(texts.contains("SYS_PRG_DB_VERSION") && texts.contains(said))
            << texts.toStdString();
        Exec({"insert into SYS_PRG_DB_VERSION (ID, PRG_BUILD_NR) values ('DEF', 1100)"});
    }
}

INSTANTIATE_TEST_SUITE_P(Servers, UpdateRun, KORV_DB_SERVERS);

}  // namespace
