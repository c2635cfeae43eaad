#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QScopeGuard>
#include <functional>

#include "db/DataModules.h"
#include "install/DatabaseCreation.h"
#include "support/CreationWatcher.h"
#include "support/HeldFile.h"
#include "support/ScopedEnv.h"
#include "support/ScopedUmask.h"
#include "support/ScriptedUpdateAsk.h"
#include "support/TempDir.h"
#include "support/UpdateScene.h"
#include "ui/FMoxMessageDlg.h"
#include "update/TframeUpdateKorvana.h"
#include "update/UpdateRun.h"
#include "util/IniFile.h"

namespace {

// Sets or clears the immutable flag of a file: not even root may then remove it.
bool SetImmutable(const QString& path, bool on) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    if (fd < 0) return false;
    int flags = 0;
    bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (ok) {
        flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
        ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return ok;
}

// Runs action once, at the moment a page shows a status text that begins with status (the texts
// go through the log category korvana.status).
class OnStatus {
  public:
    OnStatus(const QString& status, std::function<void()> action) {
        status_ = status;
        action_ = std::move(action);
        QLoggingCategory::setFilterRules(QStringLiteral("korvana.status.info=true"));
        previous_ = qInstallMessageHandler(&OnStatus::handle);
    }
    ~OnStatus() {
        qInstallMessageHandler(previous_);
        QLoggingCategory::setFilterRules(QString());
        action_ = nullptr;
    }

  private:
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& text) {
        // Status texts from the string table come in quotes.
        const QString shown = text.startsWith('"') ? text.mid(1) : text;
        if (action_ && qstrcmp(context.category, "korvana.status") == 0 &&
            shown.startsWith(status_)) {
            const auto now = std::move(action_);
            action_ = nullptr;
            now();
        }
        if (previous_) previous_(type, context, text);
    }
    static inline QString status_;
    static inline std::function<void()> action_;
    static inline QtMessageHandler previous_ = nullptr;
};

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

    // Starts the update on a new page as the wizard does; whether the page answered success, and
    // its whole answer in answer.
    bool RunUpdate(bool databaseUpdate = true, bool onlyDatabase = false,
                   StringList* answer = nullptr) {
        platform::RegistryStore::setDirectory(root.file("config/korvana-registry"));
        TframeUpdateKorvana page;
        page.SetupExecutable = root.file("package/setup");
        ScriptedUpdateAsk ask;  // the save dialog of the database backup answers backupChoice
        ask.fileToWrite = backupChoice;
        page.RunAsk = &ask;
        page.chk_instaldb->setChecked(databaseUpdate);
        page.cb_upd_Only_DB->setChecked(onlyDatabase);
        page.SendParams(StringList{"MODUS=STARTUPDATE", "SETUPART=KORVANA"});
        if (answer) *answer = page.MoxAdvSet().OutParams;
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
    // The file the user chooses for the database backup; empty: the dialog is cancelled.
    QString backupChoice;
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

// What the update writes of the brigade's data is its owner's alone from the first moment: under
// umask 022 a watcher looks at every file and folder the moment it appears in the temporary
// directory, the migration export, the program backup and the folder of the user's backup, and
// finds no bit for group or others on any of them.
TEST_P(UpdateRun, WhatItWritesOfTheDataIsPrivateFromTheStart) {
    const ScopedUmask umask(022);
    ASSERT_TRUE(QDir().mkpath(root.file("tmp")));
    ASSERT_TRUE(QDir().mkpath(root.file("Sicherung")));
    const ScopedEnv tmp("TMPDIR", QFile::encodeName(root.file("tmp")));
    backupChoice = root.file("Sicherung/vorher.exp");
    CreationWatcher watcher;
    ASSERT_TRUE(watcher.watchTree(root.file("tmp")));
    ASSERT_TRUE(watcher.watchTree(root.file("Sicherung")));
    ASSERT_TRUE(watcher.watchFor(root.path(), "Korvana.$$$"));
    ASSERT_TRUE(watcher.watchFor(root.file("Korvana"), "SetupImpExp"));
    watcher.start();
    ScriptedMessageAnswers answers;
    const bool updated = RunUpdate();
    const QList<CreationWatcher::Seen> seen = watcher.stop();
    ASSERT_TRUE(updated) << answers.texts().join('\n').toStdString();
    EXPECT_FALSE(watcher.overflowed());

    QStringList looked;
    for (const CreationWatcher::Seen& entry : seen) {
        const QString place = entry.path.mid(root.path().size() + 1);
        looked << place;
        if (!entry.gone) {
            EXPECT_EQ(entry.mode & 077, 0u)
                << place.toStdString() << " has mode " << std::oct << (entry.mode & 07777);
        }
    }
    // It looked where the data went: the temporary images, the snapshots of the export, the
    // saved settings with their password and the user's backup.
    for (const char* pattern : {"^tmp/korvana-[^/]+$", "^tmp/korvana-[^/]+/PSQ[0-9A-F]+\\.tmp$",
                                "^Korvana/SetupImpExp$", "^Korvana/SetupImpExp/KRV[A-Z_]+\\.xml$",
                                "^Korvana\\.\\$\\$\\$$", "^Korvana\\.\\$\\$\\$/etc/settings\\.dat$",
                                "^Sicherung/vorher\\.exp$", "^Sicherung/vorher\\.dat$"})
        EXPECT_FALSE(looked.filter(QRegularExpression(pattern)).isEmpty())
            << pattern << " in\n"
            << looked.join('\n').toStdString();
    for (const char* file : {"Sicherung/vorher.exp", "Sicherung/vorher.dat"}) {
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(root.file(file)).constData(), &st), 0) << file;
        EXPECT_EQ(st.st_mode & 0777, 0600u) << file;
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

// A request for a database update that another program wrote into the install record stays
// until an update has carried out the database step.
TEST_P(UpdateRun, ARequestForADatabaseUpdateStaysUntilItIsCarriedOut) {
    const QString record = installDir + "setup.inf";
    ASSERT_TRUE(WriteIniValue(record, "ONLINEUPDATE", "INSTALLDB", "True"));
    ScriptedMessageAnswers answers;
    MakePackage(root.file("new"), root.file("package"),
                "insert into KRVFEUERWEHREN (ID, GIBTESNICHT) values (1, 2);\n");
    ASSERT_TRUE(writeFile(root.file("package/setup"), "the setup program"));
    EXPECT_FALSE(RunUpdate());
    EXPECT_EQ(ReadIniValue(record, "ONLINEUPDATE", "INSTALLDB", ""), "True");
    // Only the program files: no database step either.
    EXPECT_TRUE(RunUpdate(false)) << answers.texts().join('\n').toStdString();
    EXPECT_EQ(ReadIniValue(record, "ONLINEUPDATE", "INSTALLDB", ""), "True");

    MakePackage(root.file("new"), root.file("package"));
    ASSERT_TRUE(writeFile(root.file("package/setup"), "the setup program"));
    ASSERT_TRUE(RunUpdate()) << answers.texts().join('\n').toStdString();
    EXPECT_EQ(ReadIniValue(record, "ONLINEUPDATE", "INSTALLDB", "-"), "-");
    EXPECT_EQ(ReadIniValue(record, "INSTALL", "INSTALLART", ""), "KORVANA");
}

// A symbolic link that leads out of the installation: the update would replace files there that it
// cannot restore, so it refuses before anything is exported or saved, and names the link.
TEST_P(UpdateRun, ALinkOutOfTheInstallationRefusesTheUpdate) {
    TempDir elsewhere;
    ASSERT_TRUE(writeFile(elsewhere.file("vorlagen/brief.rpt"), "not ours"));
    ASSERT_TRUE(QFile::link(elsewhere.file("vorlagen"), installDir + "reports/vorlagen"));
    ScriptedMessageAnswers answers;
    EXPECT_FALSE(RunUpdate());
    ExpectAsBefore();
    EXPECT_EQ(readFile(elsewhere.file("vorlagen/brief.rpt")), "not ours");
    EXPECT_TRUE(answers.texts().join('\n').contains("( " + installDir + "reports/vorlagen )"))
        << answers.texts().join('\n').toStdString();
}

// An installation that other accounts may change (the folder itself, or the folder that holds
// it and the program backup beside it, writable by all without the sticky bit) is not updated:
// the message names the folder, nothing is exported, saved or replaced.
TEST_P(UpdateRun, AnInstallationOthersMayChangeIsNotUpdated) {
    const QFile::Permissions closed = QFile::permissions(installDir);
    const QFile::Permissions open = closed | QFile::WriteGroup | QFile::WriteOther;
    for (const QString& folder : {QDir::cleanPath(installDir), root.path()}) {
        SCOPED_TRACE(folder.toStdString());
        const QFile::Permissions before = QFile::permissions(folder);
        ASSERT_TRUE(QFile::setPermissions(folder, open));
        ScriptedMessageAnswers answers;
        const bool updated = RunUpdate();
        ASSERT_TRUE(QFile::setPermissions(folder, before));
        EXPECT_FALSE(updated);
        ExpectAsBefore();
        const QString said = answers.texts().join('\n');
        EXPECT_TRUE(said.contains("wird nicht aktualisiert")) << said.toStdString();
        EXPECT_TRUE(said.contains("( " + folder + " )")) << said.toStdString();
    }
}

// A program backup folder that cannot be made (a link that leads nowhere lies where it goes):
// the update stops, and no message claims saved files in a folder that is not there.
TEST_P(UpdateRun, ABackupFolderThatCannotBeMadeClaimsNoSavedFiles) {
    ASSERT_TRUE(QFile::link(root.file("nirgends"), root.file("Korvana.$$$")));
    ScriptedMessageAnswers answers;
    EXPECT_FALSE(RunUpdate());
    ExpectAsBefore();
    const QString said = answers.texts().join('\n');
    EXPECT_TRUE(said.contains("( " + root.file("Korvana.$$$") + " )")) << said.toStdString();
    EXPECT_FALSE(said.contains("Die gesicherten Dateien liegen weiterhin in"))
        << said.toStdString();
    EXPECT_FALSE(said.contains("wird jetzt wieder hergestellt")) << said.toStdString();
}

// What a successful update no longer needs but cannot remove (the Trash cannot be written; on
// Firebird the old database file is read-only as well) is answered to the wizard, which names
// it after the success message; the update itself succeeded.
TEST_P(UpdateRun, WhatASuccessfulUpdateCannotRemoveIsAnswered) {
    ASSERT_TRUE(writeFile(root.file("data/Trash"), "no trash can be made here"));
    QString aside;
    const auto release = qScopeGuard([&] {
        if (aside.isEmpty()) return;
        EXPECT_TRUE(SetImmutable(aside, false));
        QFile::remove(aside);
    });
    // When the program backup is removed, the old database file lies beside the new one.
    OnStatus removing("Sicherungsdateien werden entfernt", [&] {
        const QStringList beside = BesideDatabase();
        if (beside.size() != 1) return;
        aside = QFileInfo(Database()).dir().filePath(beside.first());
        EXPECT_TRUE(SetImmutable(aside, true));
    });
    ScriptedMessageAnswers answers;
    StringList answer;
    ASSERT_TRUE(RunUpdate(true, false, &answer)) << answers.texts().join('\n').toStdString();
    EXPECT_EQ(readFile(installDir + "korvana.exe"), "new program");
    QStringList expected{root.file("Korvana.$$$")};
    if (!IsMySql()) expected << aside;
    EXPECT_EQ(StringList::fromCommaText(answer.value("NOTREMOVED")).lines(), expected);
    auto saved = ReadTree(root.file("Korvana.$$$"));
    saved.removeIf([](auto file) { return file.key().startsWith("SetupImpExp/"); });
    EXPECT_EQ(saved, filesBefore);
    if (!IsMySql()) {
        EXPECT_FALSE(aside.isEmpty());
        EXPECT_TRUE(QFileInfo(aside).isFile());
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

// Only a file that this machine holds for a Firebird server on this machine is the old database
// that an update moves aside: what lies at the same path here for a server elsewhere is something
// else, and a folder is never a database file.
TEST(OldFirebirdFile, OnlyAFileOfAServerOnThisMachine) {
    TempDir dir;
    ASSERT_TRUE(writeFile(dir.file("alt.fdb"), "database"));
    ASSERT_TRUE(QDir().mkpath(dir.file("ordner.fdb")));
    const struct {
        const char* host;
        const char* file;
        bool mySql;
        bool here;
    } cases[] = {
        {"localhost", "alt.fdb", false, true},
        {"127.0.0.1", "alt.fdb", false, true},
        {"dbserver.example.org", "alt.fdb", false, false},
        {"localhost", "ordner.fdb", false, false},
        {"localhost", "fehlt.fdb", false, false},
        {"localhost", "alt.fdb", true, false},
    };
    for (const auto& c : cases) {
        TConnectionParams params;
        params.hostName = c.host;
        params.database = dir.file(c.file);
        params.mySql = c.mySql;
        EXPECT_EQ(FirebirdFileOnThisMachine(params), c.here) << c.host << ' ' << c.file;
    }
}

}  // namespace
