/*
 * Carries out one installation from fixed options. run wraps runSteps so that a std::exception
 * escaping a step is reported and turns into false. runSteps calls each step in turn and stops at
 * the first false. runDatabaseSteps groups the database work, which runs only with the database
 * option. Options are held by value, while the progress display and the ask sink are held by
 * reference and must outlive the object.
 */
#include "install/InstallRun.h"

#include "db/InitialData.h"
#include "db/SystemVar.h"
#include "db/VersionRecord.h"
#include "install/ConnectionSettings.h"
#include "install/DatabaseCreation.h"
#include "install/FilePhase.h"
#include "install/FirebirdSetup.h"
#include "install/InstallFolder.h"
#include "install/InstallRecord.h"
#include "install/SystemDataImport.h"
#include "ui/ReportException.h"

InstallRun::InstallRun(InstallOptions options, RunProgress& progress, Ask& ask)
    : options_(std::move(options)), progress_(progress), ask_(ask) {}

bool InstallRun::run() {
    try {
        return runSteps();
    } catch (const std::exception& e) {
        ReportException(e);
        return false;
    }
}

bool InstallRun::runSteps() {
    const InstallOptions& o = options_;
    // The folder is judged again: it may have changed since the page's checks.
    if (const FolderRefusal refusal = RefuseInstallFolder(o.installDir, kInstallFolderTexts);
        refusal.key) {
        ask_.error(refusal.key, refusal.args);
        return false;
    }
    // Written to the shared global before the first step runs.
    gSystemVar.FeuerwehrNummer = kInitialFeuerwehr;
    // One record object is shared by the file phase, its completion and the links, so each step
    // adds to the same record.
    InstallRecord record(o.installDir);
    const FilePhaseSettings files{o.packageDir, o.installDir, o.programFiles, o.database,
                                  o.setupExecutable};
    if (!RunFilePhase(files, record, progress_)) return false;
    // The file list is complete before a link points to the uninstaller.
    if (!CompleteInstallRecord(record, o.setupArt, o.installDir)) return false;
    // CreateShortcuts answers true without making links when setupArt is not KORVANA, so this
    // fails only on a link or record error.
    if (o.programFiles && !CreateShortcuts(o.installDir, o.links, o.setupArt, record)) return false;
    if (o.installFirebirdServer && !StartFirebirdSetup(o.installDir)) return false;
    if (o.database && !runDatabaseSteps()) return false;
    if (o.programFiles && o.database && !WriteConnectionSettings(o.installDir, o.connection))
        return false;
    // Registration comes last: the product key and uninstall entry are written only after every
    // earlier step succeeded.
    return RegisterInstallation(o.installDir);
}

bool InstallRun::runDatabaseSteps() {
    const TConnectionParams& p = options_.connection;
    const QString& dir = options_.installDir;
    if (!p.mySql && !PrepareFirebirdDatabaseFolder(p)) return false;
    // MySQL gets databaseExists so the agreed schema can be replaced; Firebird gets ask_ for the
    // question about an existing database file.
    const bool created = p.mySql ? CreateMySQLDatabase(p, dir, options_.databaseExists, progress_)
                                 : CreateFirebirdDatabase(p, dir, progress_, ask_);
    // The && chain stops at the first import that fails, and the version record is written only
    // after all of them succeed.
    return created && ImportSystemSearches(p, dir, progress_) &&
           ImportSystemPrintLayouts(p, dir, progress_) && WriteInitialData(p, progress_) &&
           WriteVersionRecord(p, dir);
}
