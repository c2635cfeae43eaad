#include "update/UpdateRun.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <cstdio>

#include "app/FMoxMessageDlg.h"
#include "app/ReportException.h"
#include "db/DataModules.h"
#include "db/InitialData.h"
#include "db/VersionRecord.h"
#include "install/DatabaseCreation.h"
#include "install/SystemDataImport.h"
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
        if (ok && databaseUpdate_) ok = FieldsFilled();
        if (ok && databaseUpdate_) ok = ConnectionWorks();
        if (ok) ok = ProgramNotRunning();
        if (ok && databaseUpdate_) ok = ChooseFeuerwehr(params_);
        checksPassed_ = ok;
        if (ok && databaseUpdate_) ok = OfferUserBackup();
        if (ok && databaseUpdate_) ok = ReadVersionRecord(params_, versionBefore_);
        if (ok) ok = ExportData();
        if (ok) ok = BackupProgramFiles(installDir_, overall_, DatabaseFiles());
        if (ok) ok = ReplaceProgramFiles();
        if (ok && databaseUpdate_) ok = UpdateDatabase();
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
    const bool mySql = params_.mySql;
    if (gDBModul->TestConnection(
            params_.hostName, params_.user, params_.password, params_.database, ProtocolName(mySql),
            mySql && params_.useSSL, mySql ? params_.sslKey : QString(),
            mySql ? params_.sslCert : QString(), mySql ? params_.sslCa : QString(), true))
        return true;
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
    ProgramFilesSettings files;
    files.packageDir = QFileInfo(page_.SetupExecutable).path() + QLatin1Char('/');
    files.installDir = installDir_;
    files.onlyDatabase = page_.cb_upd_Only_DB->isChecked();
    files.added = &addedFiles_;
    if (!ExtractUpdateFiles(files, overall_)) return false;
    if (files.onlyDatabase) return true;
    const QString uninstaller = installDir_ + QStringLiteral("uninstall.exe");
    if (!QFileInfo::exists(uninstaller)) addedFiles_.append(uninstaller);
    CopyFileShared(page_.SetupExecutable, uninstaller);
    if (!RecreateShortcuts(installDir_, page_.SetupArt)) return false;
    RegistryAccess(QStringLiteral("WRITE"), HKEY_LOCAL_MACHINE, QStringLiteral("Software\\Korvana"),
                   QStringLiteral("InstallExe"), installDir_);
    return true;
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
    // A database file this computer cannot see is the server's alone; the schema step cannot
    // replace it either.
    if (!QFileInfo::exists(file)) return true;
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
    if (ok) {
        RemoveProgramBackup(installDir_, overall_);
        if (!firebirdAside_.isEmpty()) QFile::remove(firebirdAside_);
    } else if (checksPassed_ && dataExported_) {
        const bool filesBack = RestoreProgramFiles(installDir_, overall_, addedFiles_);
        // The MySQL schema is rebuilt from the old script, which must be back for that.
        if (databaseUpdate_ && databaseTouched_)
            dataBack = (filesBack || !params_.mySql) && PutDataBack();
        if (filesBack)
            RemoveProgramBackup(installDir_, overall_);
        else
            ReportProgramBackupKept(installDir_);
    }
    if (checksPassed_ && databaseUpdate_) {
        if (dataBack)
            RemoveMigrationDirectory(installDir_);
        else
            ReportMigrationDirectoryKept(installDir_);
    }
    if (!dataBack && !firebirdAside_.isEmpty())
        ShowError(Messages::format("UPDATE_FB_KEPT", firebirdAside_));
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
