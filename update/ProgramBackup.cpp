#include "update/ProgramBackup.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "app/FMoxMessageDlg.h"
#include "app/ReportException.h"
#include "app/RunProgress.h"
#include "update/DataMigration.h"
#include "util/Errors.h"
#include "util/Files.h"
#include "util/Messages.h"

namespace {

// The directory text without its trailing separator.
QString WithoutSeparator(const QString& directory) {
    QString d = directory;
    while (d.size() > 1 && d.endsWith(QLatin1Char('/'))) d.chop(1);
    return d;
}

// An error message with the button "Schließen".
void ShowError(const QString& text) {
    ShowSystemMessage(MainForm(), text, mkError, Messages::text("BUTTONS_CLOSE"),
                      QStringLiteral("CLOSE"));
}

void ListInto(const QString& directory, QStringList& files) {
    const QDir dir(directory);
    if (!dir.isReadable())
        throw Exception(Messages::format("UPDATE_DIR_UNREADABLE", WithoutSeparator(directory)));
    const QFileInfoList entries = dir.entryInfoList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
    for (const QFileInfo& entry : entries) {
        if (entry.isDir()) {
            if (!entry.isSymLink()) ListInto(entry.filePath() + QLatin1Char('/'), files);
        } else {
            files.append(entry.filePath());
        }
    }
}

// Copies every file below from into the same place below to; answers the files that failed.
// A failed copy leaves no partial file behind when the target did not exist before.
QStringList CopyTree(const QStringList& files, const QString& from, const QString& to,
                     RunProgress& progress) {
    QStringList failed;
    progress.setRange(0, int(files.size()));
    int done = 0;
    for (const QString& file : files) {
        const QString target = to + file.mid(from.size());
        const bool existed = QFileInfo::exists(target);
        if (!EnsureFileDirectory(target) || !CopyFileExclusive(file, target)) {
            if (!existed) QFile::remove(target);
            failed.append(file);
        }
        progress.setPosition(++done);
        progress.processMessages();
    }
    return failed;
}

}  // namespace

QString ProgramBackupDirectory(const QString& installDir) {
    return WithoutSeparator(installDir) + QStringLiteral(".$$$/");
}

QStringList ListFilesBelow(const QString& directory) {
    QStringList files;
    ListInto(directory, files);
    return files;
}

bool NoProgramBackupLeft(const QString& installDir) {
    const QString backup = WithoutSeparator(ProgramBackupDirectory(installDir));
    if (!QFileInfo::exists(backup)) return true;
    if (QDir().rmdir(backup)) return true;  // an empty folder holds nothing to keep
    ShowError(Messages::format("UPDATE_BACKUP_LEFT", backup));
    return false;
}

bool NoMigrationExportLeft(const QString& installDir, const QString& firebirdFile) {
    const QString directory = WithoutSeparator(MigrationDirectory(installDir));
    if (!QFileInfo::exists(directory)) return true;
    if (QDir().rmdir(directory)) return true;
    ShowError(Messages::format("UPDATE_EXPORT_LEFT", directory));
    if (firebirdFile.isEmpty()) return false;
    const QFileInfo database(firebirdFile);
    for (const QString& aside : database.dir().entryList(
             {database.fileName() + QStringLiteral(".*.bak")}, QDir::Files, QDir::Time))
        ShowError(Messages::format("UPDATE_FB_KEPT", database.dir().filePath(aside)));
    return false;
}

bool BackupProgramFiles(const QString& installDir, RunProgress& progress,
                        const QStringList& leftOut) {
    try {
        progress.setStatus(Messages::text("UPDATE_STATUS_BACKUP"));
        progress.processMessages();
        QStringList files = ListFilesBelow(installDir);
        for (const QString& file : leftOut) {
            const QString left = QFileInfo(file).canonicalFilePath();
            if (left.isEmpty()) continue;  // not there: nothing to leave out
            files.removeIf(
                [&](const QString& f) { return QFileInfo(f).canonicalFilePath() == left; });
        }
        const QString backup = ProgramBackupDirectory(installDir);
        if (!QDir().mkpath(backup)) {
            ShowError(Messages::format("UPDATE_DIR_NOT_CREATED", WithoutSeparator(backup)));
            return false;
        }
        const QStringList failed = CopyTree(files, installDir, backup, progress);
        if (failed.isEmpty()) return true;
        ShowError(Messages::format("UPDATE_BACKUP_FILE_FAILED", failed.first()));
        return false;
    } catch (const std::exception& e) {
        ReportException(e);
        return false;
    }
}

bool RestoreProgramFiles(const QString& installDir, RunProgress& progress,
                         const QStringList& added) {
    try {
        ShowError(Messages::text("UPDATE_RECOVER"));
        progress.setStatus(Messages::text("UPDATE_STATUS_RECOVER"));
        progress.processMessages();
        const QString backup = ProgramBackupDirectory(installDir);
        if (!QFileInfo(backup).isDir()) return false;
        const QStringList files = ListFilesBelow(backup);
        if (!CopyTree(files, backup, installDir, progress).isEmpty()) return false;
        for (const QString& file : added)
            if (!QFileInfo::exists(backup + file.mid(installDir.size()))) QFile::remove(file);
        return true;
    } catch (const std::exception& e) {
        ReportException(e);
        return false;
    }
}

bool RemoveProgramBackup(const QString& installDir, RunProgress& progress) {
    try {
        progress.setStatus(Messages::text("UPDATE_STATUS_REMOVE"));
        progress.processMessages();
        const QString backup = WithoutSeparator(ProgramBackupDirectory(installDir));
        return !QFileInfo::exists(backup) || DeleteDirectoryTree(backup);
    } catch (const std::exception& e) {
        ReportException(e);
        return false;
    }
}

void ReportProgramBackupKept(const QString& installDir) {
    ShowError(Messages::format("UPDATE_BACKUP_KEPT",
                               WithoutSeparator(ProgramBackupDirectory(installDir))));
}

bool RemoveMigrationDirectory(const QString& installDir) {
    try {
        const QString directory = WithoutSeparator(MigrationDirectory(installDir));
        if (!QFileInfo::exists(directory) || DeleteDirectoryTree(directory)) return true;
        ShowError(Messages::format("UPDATE_REMOVE_FAILED", directory));
        return false;
    } catch (const std::exception& e) {
        ReportException(e);
        return false;
    }
}

void ReportMigrationDirectoryKept(const QString& installDir) {
    ShowError(
        Messages::format("UPDATE_EXPORT_KEPT", WithoutSeparator(MigrationDirectory(installDir))));
}
