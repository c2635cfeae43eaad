#include "update/UpdateRun.h"

#include <QCoreApplication>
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
#include "ui/FMoxMessageDlg.h"
#include "ui/ReportException.h"
#include "update/FeuerwehrChoice.h"
#include "update/PostMigrationChecks.h"
#include "update/ProgramBackup.h"
#include "update/ProgramFiles.h"
#include "update/TframeUpdateKorvana.h"
#include "update/UpdateShortcuts.h"
#include "util/Errors.h"
#include "util/Files.h"
#include "util/Messages.h"
#include "util/Processes.h"
#include "util/Registry.h"
#include "util/StringList.h"

namespace {

void ShowError(const QString& text) {
    ShowSystemMessage(MainForm(), text, mkError, Messages::text("BUTTONS_CLOSE"),
                      QStringLiteral("CLOSE"));
}

[[nodiscard]] bool AskYes(const QString& text) {
    return ShowSystemMessage(MainForm(), text, mkConfirmation, Messages::text("BUTTONS_YES_NO"),
                             QStringLiteral("YES")) == ButtonResultOf(QStringLiteral("YES"));
}

}  // namespace

TUpdateRun::TUpdateRun(TframeUpdateKorvana& page)
    : page_(page),
      overall_(page.lbGesstatus, page.pgbGesStatus),
      current_(page.lbGesstatus, page.pgbAktStatus),
      installDir_(page.lbInstallDir->text()),
      params_(page.ConnectionParams()) {
    context_.params = params_;
    context_.installDir = installDir_;
    context_.connection = page.dbConnect;
    context_.overall = &overall_;
    context_.current = &current_;
    context_.owner = &page;
}

bool TUpdateRun::Execute() {
    page_.gb_option->setEnabled(false);
    page_.gb_DBOptions->setEnabled(false);
    page_.pan_install->show();
    QCoreApplication::processEvents();
    overall_.setStatus(QString());
    databaseUpdate_ = page_.chk_instaldb->isChecked();
    bool ok = false;
    try {
        ok = Confirmed();
        // What an earlier update left is named before anything else, the data first: either may
        // be the only copy, and the database may not answer (a Firebird file moved aside).
        if (ok) {
            const bool noExport =
                NoMigrationExportLeft(installDir_, params_.mySql ? QString() : params_.database);
            ok = NoProgramBackupLeft(installDir_) && noExport;
        }
        if (ok) ok = InstallFolderIsSafe();
        if (ok) ok = ProgramFilesCanBeSaved(installDir_);
        if (ok && databaseUpdate_) ok = FieldsFilled();
        if (ok && databaseUpdate_) ok = ConnectionWorks();
        if (ok) ok = ProgramNotRunning();
        if (ok && databaseUpdate_) ok = ChooseFeuerwehr(params_);
        checksPassed_ = ok;
        if (ok && databaseUpdate_) ok = OfferUserBackup();
        if (ok && databaseUpdate_) ok = ReadVersionRecord(params_, versionBefore_);
        if (ok) ok = ExportData();
        if (ok) ok = BackupProgramFiles(installDir_, overall_, DatabaseFiles(), &savedModes_);
        if (ok) ok = ReplaceProgramFiles();
        if (ok && databaseUpdate_) ok = UpdateDatabase();
        if (ok && databaseUpdate_) page_.DatabaseUpdateDone();
        Finish(ok);
    } catch (const std::exception& e) {
        // A step let an error escape: the run ends here, leaving backup and export in place.
        ReportException(e);
        ok = false;
    }
    page_.gb_option->setEnabled(true);
    page_.gb_DBOptions->setEnabled(true);
    page_.pan_install->hide();
    return ok;
}

bool TUpdateRun::Confirmed() {
    return AskYes(Messages::text("UPDATE_QUESTION"));
}

bool TUpdateRun::InstallFolderIsSafe() {
    const QString refusal = RefusedInstallFolderText(installDir_, kUpdateFolderTexts);
    if (refusal.isEmpty()) return true;
    ShowError(refusal);
    return false;
}

bool TUpdateRun::FieldsFilled() {
    for (QLineEdit* field : {page_.edDBServer, page_.edDBFile, page_.edDBUser}) {
        if (!field->text().isEmpty()) continue;
        field->setFocus();
        ShowError(Messages::text("UPDATE_FIELD_REQUIRED"));
        return false;
    }
    return true;
}

bool TUpdateRun::ConnectionWorks() {
    overall_.setStatus(Messages::text("UPDATE_STATUS_CHECK_CONNECTION"));
    QCoreApplication::processEvents();
    if (gDBModul->TestConnection(params_, true)) return true;
    ShowError(Messages::text("UPDATE_NO_CONNECTION"));
    return false;
}

bool TUpdateRun::ProgramNotRunning() {
    if (FindRunningProgram(QStringLiteral("korvana.exe")) == QLatin1String("-1")) return true;
    ShowError(Messages::text("UPDATE_PROGRAM_RUNNING"));
    return false;
}

bool TUpdateRun::OfferUserBackup() {
    if (!AskYes(Messages::text("UPDATE_BACKUP_QUESTION"))) return true;
    return ExportUserBackup(context_, page_.SaveExpDatei);
}

QStringList TUpdateRun::DatabaseFiles() const {
    if (params_.mySql || params_.database.isEmpty()) return {};
    return {params_.database};
}

bool TUpdateRun::ExportData() {
    // Without a database update there is nothing to export, and nothing to put back but files.
    dataExported_ = !databaseUpdate_ || ExportMigrationData(context_);
    return dataExported_;
}

bool TUpdateRun::ReplaceProgramFiles() {
    filesTouched_ = true;
    ProgramFilesSettings files;
    files.packageDir = QFileInfo(page_.SetupExecutable).path() + QLatin1Char('/');
    files.installDir = installDir_;
    files.onlyDatabase = page_.cb_upd_Only_DB->isChecked();
    files.added = &addedFiles_;
    if (!ExtractUpdateFiles(files, overall_)) return false;
    if (files.onlyDatabase) return true;
    return PlaceUninstaller() && RecreateShortcuts(installDir_, page_.SetupArt) &&
           RegisterInstallDir();
}

bool TUpdateRun::PlaceUninstaller() {
    const QString name = QStringLiteral("uninstall.exe");
    const QString uninstaller = installDir_ + name;
    if (!QFileInfo::exists(uninstaller)) addedFiles_.append(uninstaller);
    if (CopyFileShared(page_.SetupExecutable, uninstaller)) return true;
    ShowError(Messages::format("UPDATE_FILE_NOT_COPIED", name));
    return false;
}

bool TUpdateRun::RegisterInstallDir() {
    // The write answers the value read back: the product key names this installation only when
    // it reads as written.
    if (RegistryAccess(QStringLiteral("WRITE"), HKEY_LOCAL_MACHINE,
                       QStringLiteral("Software\\Korvana"), QStringLiteral("InstallExe"),
                       installDir_) == installDir_)
        return true;
    ShowError(Messages::format("UPDATE_NOT_REGISTERED", installDir_));
    return false;
}

bool TUpdateRun::UpdateDatabase() {
    bool ok = params_.mySql || MoveOldFirebirdFileAside();
    if (ok) {
        databaseTouched_ = true;
        ok = RunSchemaStep(context_);
    }
    if (ok) ok = ImportMigrationData(context_);
    if (ok) {
        SystemImportOptions searches;
        searches.singleTransaction = true;
        searches.rowProgress = true;
        searches.overall = &overall_;
        ok = ImportSystemSearches(params_, installDir_, current_, searches);
    }
    if (ok) ok = ImportSystemPrintLayouts(params_, installDir_, overall_);
    if (ok) ok = WriteInitialData(params_, overall_);
    if (ok) ok = WriteVersionRecord(params_, installDir_);
    if (ok) ok = SetFeuerwehrDienstgrade(params_);
    if (ok) ok = RunGatedChecks(params_, versionBefore_.prgBuildNr, installDir_, overall_);
    return ok;
}

bool TUpdateRun::MoveOldFirebirdFileAside() {
    const QString file = params_.database;
    // What this machine finds at the path for a server elsewhere, or a folder there, is not the
    // old database: it stays where it is.
    if (!FirebirdFileOnThisMachine(params_)) return true;
    const QString aside = FirebirdAsidePath(file, QDateTime::currentDateTime());
    if (!QFile::rename(file, aside)) {
        ShowError(Messages::format("DBCREATE_FB_NOT_MOVED", file));
        return false;
    }
    firebirdAside_ = aside;
    return true;
}

void TUpdateRun::Finish(bool ok) {
    bool dataBack = true;
    if (ok)
        RemoveWhatIsNoLongerNeeded();
    else if (checksPassed_ && dataExported_)
        dataBack = Recover();
    if (checksPassed_ && databaseUpdate_) {
        if (dataBack)
            (void)RemoveMigrationDirectory(installDir_);  // names the folder itself when it stays
        else
            ReportMigrationDirectoryKept(installDir_);
    }
    if (!dataBack && !firebirdAside_.isEmpty())
        ShowError(Messages::format("UPDATE_FB_KEPT", firebirdAside_));
}

void TUpdateRun::RemoveWhatIsNoLongerNeeded() {
    if (!RemoveProgramBackup(installDir_, overall_))
        notRemoved_.append(ProgramBackupDirectory(installDir_).chopped(1));
    if (!firebirdAside_.isEmpty() && !QFile::remove(firebirdAside_))
        notRemoved_.append(firebirdAside_);
}

bool TUpdateRun::Recover() {
    // A BACKUP that could not make its folder saved nothing, and no program file was touched.
    const bool saved = QFileInfo(ProgramBackupDirectory(installDir_)).isDir();
    const bool filesBack = (!saved && !filesTouched_) ||
                           RestoreProgramFiles(installDir_, overall_, addedFiles_, savedModes_);
    bool dataBack = true;
    // The MySQL schema is rebuilt from the old script, which must be back for that.
    if (databaseUpdate_ && databaseTouched_)
        dataBack = (filesBack || !params_.mySql) && PutDataBack();
    if (!saved) return dataBack;
    if (!filesBack)
        ReportProgramBackupKept(installDir_);
    else if (!RemoveProgramBackup(installDir_, overall_))
        ShowError(Messages::format(
            "UPDATE_NOT_REMOVED",
            StringList(QStringList{ProgramBackupDirectory(installDir_).chopped(1)}).commaText()));
    return dataBack;
}

bool TUpdateRun::PutDataBack() {
    if (!firebirdAside_.isEmpty()) {
        try {
            page_.dbConnect->Disconnect();  // nothing may hold the new file open
        } catch (const std::exception& e) {
            ReportException(e);
        }
        // The old database file, untouched since it was moved aside, replaces the new one.
        const QByteArray from = QFile::encodeName(firebirdAside_);
        const QByteArray to = QFile::encodeName(params_.database);
        if (std::rename(from.constData(), to.constData()) == 0) {
            firebirdAside_.clear();
            return true;
        }
    }
    if (params_.mySql && !RunSchemaStep(context_)) return false;
    return ImportMigrationData(context_);
}
