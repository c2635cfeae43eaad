#include "update/UpdateRun.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <cstdio>

#include "db/DataModules.h"
#include "db/InitialData.h"
#include "db/VersionRecord.h"
#include "install/DatabaseCreation.h"
#include "install/FirebirdSetup.h"
#include "install/InstallFolder.h"
#include "install/SystemDataImport.h"
#include "ui/ReportException.h"
#include "ui/RunProgress.h"
#include "update/FeuerwehrChoice.h"
#include "update/PostMigrationChecks.h"
#include "update/ProgramBackup.h"
#include "update/ProgramFiles.h"
#include "update/UpdateAsk.h"
#include "update/UpdateShortcuts.h"
#include "util/Errors.h"
#include "util/Files.h"
#include "util/Messages.h"
#include "util/Processes.h"
#include "util/Registry.h"
#include "util/StringList.h"

void UpdateJournal::begin(Step step) {
    if (!begun_.contains(step)) begun_.append(step);
}

void UpdateJournal::end(Step step) {
    begun_.removeAll(step);
}

TUpdateRun::TUpdateRun(const UpdateOptions& options, RunProgress& overall, RunProgress& current,
                       UpdateAsk& ask)
    : options_(options), overall_(overall), current_(current), ask_(ask) {
    connection_.Protocol = QStringLiteral("firebird-1.5");
    connection_.AutoCommit = false;
    connection_.TransactIsolationLevel = TZTransactIsolationLevel::tiReadCommitted;
    context_.params = options_.params;
    context_.installDir = options_.installDir;
    context_.connection = &connection_;
    context_.overall = &overall_;
    context_.current = &current_;
}

bool TUpdateRun::Execute() {
    overall_.setStatus(QString());
    const bool databaseUpdate = options_.databaseUpdate;
    bool ok = false;
    try {
        ok = Confirmed();
        // What an earlier update left is named before anything else, the data first: either may
        // be the only copy, and the database may not answer (a Firebird file moved aside).
        if (ok) {
            const bool noExport = NoMigrationExportLeft(
                options_.installDir, options_.params.mySql ? QString() : options_.params.database);
            ok = NoProgramBackupLeft(options_.installDir) && noExport;
        }
        if (ok) ok = InstallFolderIsSafe();
        if (ok) ok = ProgramFilesCanBeSaved(options_.installDir);
        if (ok && databaseUpdate) ok = FieldsFilled();
        if (ok && databaseUpdate) ok = ConnectionWorks();
        if (ok) ok = ProgramNotRunning();
        if (ok && databaseUpdate) ok = ChooseFeuerwehr(options_.params, ask_);
        // From here on the migration folder may be written (the export, or the user's backup
        // chosen inside it): the end of the run removes it, or keeps it while it holds the only
        // copy of the data.
        if (ok && databaseUpdate) journal_.begin(UpdateJournal::MigrationExport);
        if (ok && databaseUpdate) ok = OfferUserBackup();
        if (ok && databaseUpdate) ok = ReadVersionRecord(options_.params, versionBefore_);
        if (ok) ok = ExportData();
        if (ok) ok = SaveProgramFiles();
        if (ok) ok = ReplaceProgramFiles();
        if (ok && databaseUpdate) ok = UpdateDatabase();
        if (ok && databaseUpdate) databaseUpdated_ = true;
        Finish(ok);
    } catch (const std::exception& e) {
        // A step let an error escape: the run ends here, leaving backup and export in place.
        ReportException(e);
        ok = false;
    }
    return ok;
}

bool TUpdateRun::Confirmed() {
    return ask_.yes("UPDATE_QUESTION");
}

bool TUpdateRun::InstallFolderIsSafe() {
    const FolderRefusal refusal = RefuseInstallFolder(options_.installDir, kUpdateFolderTexts);
    if (!refusal.key) return true;
    ask_.error(refusal.key, refusal.args);
    return false;
}

bool TUpdateRun::FieldsFilled() {
    const struct {
        UpdateField field;
        const QString& text;
    } fields[] = {{UpdateField::Server, options_.params.hostName},
                  {UpdateField::Database, options_.params.database},
                  {UpdateField::User, options_.params.user}};
    for (const auto& f : fields) {
        if (!f.text.isEmpty()) continue;
        emptyField_ = f.field;
        ask_.error("UPDATE_FIELD_REQUIRED");
        return false;
    }
    return true;
}

bool TUpdateRun::ConnectionWorks() {
    overall_.setStatus(Messages::text("UPDATE_STATUS_CHECK_CONNECTION"));
    overall_.processMessages();
    if (gDBModul->TestConnection(options_.params, true)) return true;
    ask_.error("UPDATE_NO_CONNECTION");
    return false;
}

bool TUpdateRun::ProgramNotRunning() {
    if (FindRunningProgram(QStringLiteral("korvana.exe")) == QLatin1String("-1")) return true;
    ask_.error("UPDATE_PROGRAM_RUNNING");
    return false;
}

bool TUpdateRun::OfferUserBackup() {
    if (!ask_.yes("UPDATE_BACKUP_QUESTION")) return true;
    return ExportUserBackup(context_, ask_);
}

// ---------------------------------------------------------------------------------------------
// The steps that change something, each followed by what puts it back (PutBack runs these in
// its own order).

bool TUpdateRun::ExportData() {
    // Without a database update there is nothing to export, and nothing to put back but files.
    return !options_.databaseUpdate || ExportMigrationData(context_);
}

// The migration export at the end of a failed run: removed when the data are back, else kept
// and named; the old Firebird database file is named where it still lies aside.
void TUpdateRun::SettleMigrationExport(bool dataBack) {
    if (journal_.has(UpdateJournal::MigrationExport)) {
        if (dataBack)
            (void)RemoveMigrationDirectory(options_.installDir);  // names the folder when it stays
        else
            ReportMigrationDirectoryKept(options_.installDir);
    }
    if (!dataBack && journal_.has(UpdateJournal::FirebirdFileAside))
        ask_.error("UPDATE_FB_KEPT", {journal_.firebirdAside});
}

QStringList TUpdateRun::DatabaseFiles() const {
    if (options_.params.mySql || options_.params.database.isEmpty()) return {};
    return {options_.params.database};
}

bool TUpdateRun::SaveProgramFiles() {
    journal_.begin(UpdateJournal::ProgramBackup);
    return BackupProgramFiles(options_.installDir, overall_, DatabaseFiles(), &savedModes_);
}

// The program backup at the end of a failed run: removed when every file is back, else kept and
// named. saved: the backup folder was there when putting back began.
void TUpdateRun::SettleProgramBackup(bool saved, bool filesBack) {
    if (!journal_.has(UpdateJournal::ProgramBackup) || !saved) return;
    if (!filesBack)
        ReportProgramBackupKept(options_.installDir);
    else if (!RemoveProgramBackup(options_.installDir, overall_))
        ask_.error("UPDATE_NOT_REMOVED",
                   {StringList(QStringList{ProgramBackupDirectory(options_.installDir).chopped(1)})
                        .commaText()});
}

bool TUpdateRun::ReplaceProgramFiles() {
    journal_.begin(UpdateJournal::ProgramFiles);
    ProgramFilesSettings files;
    files.packageDir = options_.packageDir;
    files.installDir = options_.installDir;
    files.onlyDatabase = options_.onlyDatabase;
    files.added = &journal_.addedFiles;
    if (!ExtractUpdateFiles(files, overall_)) return false;
    if (files.onlyDatabase) return true;
    return PlaceUninstaller() && RecreateShortcuts(options_.installDir, options_.setupArt) &&
           RegisterInstallDir();
}

// The program files back from the program backup (with the restore message), and the files the
// update added removed; answers whether every file is back. A BACKUP that could not make its
// folder saved nothing, and no program file was touched then.
bool TUpdateRun::PutProgramFilesBack(bool saved) {
    if (!journal_.has(UpdateJournal::ProgramBackup)) return true;
    if (!saved && !journal_.has(UpdateJournal::ProgramFiles)) return true;
    return RestoreProgramFiles(options_.installDir, overall_, journal_.addedFiles, savedModes_);
}

bool TUpdateRun::PlaceUninstaller() {
    const QString name = QStringLiteral("uninstall.exe");
    const QString uninstaller = options_.installDir + name;
    if (!QFileInfo::exists(uninstaller)) journal_.addedFiles.append(uninstaller);
    if (CopyFileShared(options_.setupExecutable, uninstaller)) return true;
    ask_.error("UPDATE_FILE_NOT_COPIED", {name});
    return false;
}

bool TUpdateRun::RegisterInstallDir() {
    // The write answers the value read back: the product key names this installation only when
    // it reads as written.
    if (RegistryAccess(QStringLiteral("WRITE"), HKEY_LOCAL_MACHINE,
                       QStringLiteral("Software\\Korvana"), QStringLiteral("InstallExe"),
                       options_.installDir) == options_.installDir)
        return true;
    ask_.error("UPDATE_NOT_REGISTERED", {options_.installDir});
    return false;
}

bool TUpdateRun::UpdateDatabase() {
    const TConnectionParams& params = options_.params;
    bool ok = params.mySql || MoveOldFirebirdFileAside();
    if (ok) {
        journal_.begin(UpdateJournal::Schema);
        ok = RunSchemaStep(context_);
    }
    if (ok) ok = ImportMigrationData(context_);
    if (ok) {
        SystemImportOptions searches;
        searches.singleTransaction = true;
        searches.rowProgress = true;
        searches.overall = &overall_;
        ok = ImportSystemSearches(params, options_.installDir, current_, searches);
    }
    if (ok) ok = ImportSystemPrintLayouts(params, options_.installDir, overall_);
    if (ok) ok = WriteInitialData(params, overall_);
    if (ok) ok = WriteVersionRecord(params, options_.installDir);
    if (ok) ok = SetFeuerwehrDienstgrade(params);
    if (ok) ok = RunGatedChecks(params, versionBefore_.prgBuildNr, options_.installDir, overall_);
    return ok;
}

bool TUpdateRun::MoveOldFirebirdFileAside() {
    const QString file = options_.params.database;
    // What this machine finds at the path for a server elsewhere, or a folder there, is not the
    // old database: it stays where it is.
    if (!FirebirdFileOnThisMachine(options_.params)) return true;
    const QString aside = FirebirdAsidePath(file, QDateTime::currentDateTime());
    if (!QFile::rename(file, aside)) {
        ask_.error("DBCREATE_FB_NOT_MOVED", {file});
        return false;
    }
    journal_.firebirdAside = aside;
    journal_.begin(UpdateJournal::FirebirdFileAside);
    return true;
}

// The old Firebird database file, untouched since it was moved aside, back in place of the new
// one; false when it is not aside or could not be put back.
bool TUpdateRun::PutFirebirdFileBack() {
    if (!journal_.has(UpdateJournal::FirebirdFileAside)) return false;
    try {
        connection_.Disconnect();  // nothing may hold the new file open
    } catch (const std::exception& e) {
        ReportException(e);
    }
    const QByteArray from = QFile::encodeName(journal_.firebirdAside);
    const QByteArray to = QFile::encodeName(options_.params.database);
    if (std::rename(from.constData(), to.constData()) != 0) return false;
    journal_.end(UpdateJournal::FirebirdFileAside);
    return true;
}

// The data back after the schema step had begun: the old Firebird file, or else the migration
// export imported again, on MySQL into the old schema rebuilt from the old script, which must be
// back for that (filesBack). Answers whether the data are back.
bool TUpdateRun::PutDataBack(bool filesBack) {
    if (!journal_.has(UpdateJournal::Schema)) return true;
    if (!filesBack && options_.params.mySql) return false;
    if (PutFirebirdFileBack()) return true;
    if (options_.params.mySql && !RunSchemaStep(context_)) return false;
    return ImportMigrationData(context_);
}

// ---------------------------------------------------------------------------------------------
// The end of the run.

void TUpdateRun::Finish(bool ok) {
    if (ok)
        RemoveWhatIsNoLongerNeeded();
    else
        PutBack();
}

void TUpdateRun::RemoveWhatIsNoLongerNeeded() {
    if (!RemoveProgramBackup(options_.installDir, overall_))
        notRemoved_.append(ProgramBackupDirectory(options_.installDir).chopped(1));
    if (journal_.has(UpdateJournal::FirebirdFileAside) && !QFile::remove(journal_.firebirdAside))
        notRemoved_.append(journal_.firebirdAside);
    if (journal_.has(UpdateJournal::MigrationExport))
        (void)RemoveMigrationDirectory(options_.installDir);  // names the folder when it stays
}

// A failed update puts back what it had begun to change (RECOVER), in this order, which is not
// the reverse of the run:
//
//   1. program files     the program backup copied back over the installation, the files the
//                        update added removed (PutProgramFilesBack);
//   2. data              only where the schema step had begun: Firebird gets its old database
//                        file back; MySQL gets its old schema from the old script, which step 1
//                        has just put back, and then the migration export (so does Firebird
//                        where its old file could not be put back) (PutDataBack);
//   3. program backup    removed when every file is back, else kept and named
//                        (SettleProgramBackup);
//   4. migration export  removed when the data are back, else kept and named, with the old
//                        Firebird database file where that still lies aside
//                        (SettleMigrationExport).
//
// Each of them does nothing for a step that had not begun.
void TUpdateRun::PutBack() {
    const bool saved = QFileInfo(ProgramBackupDirectory(options_.installDir)).isDir();
    const bool filesBack = PutProgramFilesBack(saved);
    const bool dataBack = PutDataBack(filesBack);
    SettleProgramBackup(saved, filesBack);
    SettleMigrationExport(dataBack);
}
