#include "update/ProgramBackup.h"

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <functional>
#include <optional>

#include "platform/PrivateFiles.h"
#include "ui/Ask.h"
#include "ui/FMoxMessageDlg.h"
#include "ui/ReportException.h"
#include "ui/RunProgress.h"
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

// True when the canonical path lies in the canonical folder root or is root itself.
[[nodiscard]] bool Inside(const QString& path, const QString& root) {
    return path == root || path.startsWith(root + QLatin1Char('/'));
}

// A walk of one tree: where it may lead, and what it found so far.
struct Walk {
    QString root;           // the walked folder, canonical
    QSet<QString> visited;  // folders walked, canonical
    QStringList files;
    QFileInfoList links;  // linked folders met, followed after the real ones
};

// True when the symbolic link leads to a place inside the walked tree (for a link that leads
// nowhere: its target as written). A link that leads out of it is not ours: the update would
// replace files there that it cannot restore. Names such a link in a message.
[[nodiscard]] bool LeadsInside(const QFileInfo& link, const Walk& walk) {
    QString target = link.canonicalFilePath();
    if (target.isEmpty())
        target = QDir::cleanPath(link.absoluteDir().filePath(link.symLinkTarget()));
    if (Inside(target, walk.root)) return true;
    ShowKeyedError("UPDATE_LINK_OUTSIDE", {link.filePath()});
    return false;
}

// Lists the files of directory (trailing '/') and of its real folders into walk; linked folders
// are noted for later. False, after a message, when a folder cannot be read or a link leads out.
[[nodiscard]] bool WalkFolder(const QString& directory, Walk& walk) {
    const QDir dir(directory);
    if (!dir.isReadable()) {
        ShowKeyedError("UPDATE_DIR_UNREADABLE", {WithoutSeparator(directory)});
        return false;
    }
    walk.visited.insert(QFileInfo(directory).canonicalFilePath());
    const QFileInfoList entries = dir.entryInfoList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
    for (const QFileInfo& entry : entries) {
        if (entry.isSymLink()) {
            if (!LeadsInside(entry, walk)) return false;
            if (entry.isDir())
                walk.links.append(entry);
            else if (entry.exists())
                walk.files.append(entry.filePath());
        } else if (entry.isDir()) {
            if (!WalkFolder(entry.filePath() + QLatin1Char('/'), walk)) return false;
        } else {
            walk.files.append(entry.filePath());
        }
    }
    return true;
}

// Copies one file below from (file, its full name) to target, its place below to; false when it
// could not be copied.
using CopyOne = std::function<bool(const QString& file, const QString& target)>;

// Copies every file below from into the same place below to with copy; answers the files that
// failed. A failed copy leaves no partial file behind when the target did not exist before.
QStringList CopyTree(const QStringList& files, const QString& from, const QString& to,
                     RunProgress& progress, const CopyOne& copy) {
    QStringList failed;
    progress.setRange(0, int(files.size()));
    int done = 0;
    for (const QString& file : files) {
        const QString target = to + file.mid(from.size());
        const bool existed = QFileInfo::exists(target);
        if (!copy(file, target)) {
            if (!existed) QFile::remove(target);
            failed.append(file);
        }
        progress.setPosition(++done);
        progress.processMessages();
    }
    return failed;
}

// The permission bits of the file path (a link followed), or none when it cannot be looked at.
std::optional<unsigned> ModeOf(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return std::nullopt;
    return unsigned(st.st_mode & 0777);
}

// Saves file as target in the private backup: the folders on the way mode 0700, the copy its
// owner's bits of the file's mode; the file's mode goes into modes (when given) under its place
// below installDir.
[[nodiscard]] bool SaveFile(const QString& file, const QString& target, const QString& installDir,
                            SavedModes* modes) {
    const std::optional<unsigned> mode = ModeOf(file);
    if (!mode || !platform::MakePrivateFolder(QFileInfo(target).path()) ||
        !CopyFileExclusive(file, target, *mode & 0700))
        return false;
    if (modes) modes->insert(file.mid(installDir.size()), *mode);
    return true;
}

// Puts the saved file back as target, with the mode modes names for it, else the mode of the file
// it replaces, else the saved copy's.
[[nodiscard]] bool PutFileBack(const QString& saved, const QString& target, const QString& backup,
                               const SavedModes& modes) {
    const QString place = saved.mid(backup.size());
    const std::optional<unsigned> mode =
        modes.contains(place) ? std::optional<unsigned>(modes.value(place)) : ModeOf(target);
    return EnsureFileDirectory(target) && CopyFileExclusive(saved, target, mode);
}

}  // namespace

QString ProgramBackupDirectory(const QString& installDir) {
    return WithoutSeparator(installDir) + QStringLiteral(".$$$/");
}

bool ListFilesBelow(const QString& directory, QStringList& files) {
    Walk walk;
    walk.root = QFileInfo(directory).canonicalFilePath();
    bool ok = WalkFolder(directory, walk);
    // A linked folder is walked only where no other way led: its files are listed once, under
    // their real path where there is one, and a link back up ends here.
    while (ok && !walk.links.isEmpty()) {
        const QFileInfo link = walk.links.takeFirst();
        if (!walk.visited.contains(link.canonicalFilePath()))
            ok = WalkFolder(link.filePath() + QLatin1Char('/'), walk);
    }
    files = walk.files;
    return ok;
}

bool ProgramFilesCanBeSaved(const QString& installDir) {
    QStringList files;
    return ListFilesBelow(installDir, files);
}

bool NoProgramBackupLeft(const QString& installDir) {
    const QString backup = WithoutSeparator(ProgramBackupDirectory(installDir));
    if (!QFileInfo::exists(backup)) return true;
    if (QDir().rmdir(backup)) return true;  // an empty folder holds nothing to keep
    ShowKeyedError("UPDATE_BACKUP_LEFT", {backup});
    return false;
}

bool NoMigrationExportLeft(const QString& installDir, const QString& firebirdFile) {
    const QString directory = WithoutSeparator(MigrationDirectory(installDir));
    if (!QFileInfo::exists(directory)) return true;
    if (QDir().rmdir(directory)) return true;
    ShowKeyedError("UPDATE_EXPORT_LEFT", {directory});
    if (firebirdFile.isEmpty()) return false;
    const QFileInfo database(firebirdFile);
    for (const QString& aside : database.dir().entryList(
             {database.fileName() + QStringLiteral(".*.bak")}, QDir::Files, QDir::Time))
        ShowKeyedError("UPDATE_FB_KEPT", {database.dir().filePath(aside)});
    return false;
}

bool BackupProgramFiles(const QString& installDir, RunProgress& progress,
                        const QStringList& leftOut, SavedModes* modes) {
    try {
        progress.setStatus(Messages::text("UPDATE_STATUS_BACKUP"));
        progress.processMessages();
        QStringList files;
        if (!ListFilesBelow(installDir, files)) return false;
        for (const QString& file : leftOut) {
            const QString left = QFileInfo(file).canonicalFilePath();
            if (left.isEmpty()) continue;  // not there: nothing to leave out
            files.removeIf(
                [&](const QString& f) { return QFileInfo(f).canonicalFilePath() == left; });
        }
        const QString backup = ProgramBackupDirectory(installDir);
        if (!platform::MakePrivateFolder(backup)) {
            ShowKeyedError("UPDATE_DIR_NOT_CREATED", {WithoutSeparator(backup)});
            return false;
        }
        const QStringList failed = CopyTree(
            files, installDir, backup, progress,
            [&](const QString& f, const QString& t) { return SaveFile(f, t, installDir, modes); });
        if (failed.isEmpty()) return true;
        ShowKeyedError("UPDATE_BACKUP_FILE_FAILED", {failed.first()});
        return false;
    } catch (const std::exception& e) {
        ReportException(e);
        return false;
    }
}

bool RestoreProgramFiles(const QString& installDir, RunProgress& progress, const QStringList& added,
                         const SavedModes& modes) {
    try {
        ShowKeyedError("UPDATE_RECOVER");
        progress.setStatus(Messages::text("UPDATE_STATUS_RECOVER"));
        progress.processMessages();
        const QString backup = ProgramBackupDirectory(installDir);
        if (!QFileInfo(backup).isDir()) return false;
        QStringList files;
        if (!ListFilesBelow(backup, files)) return false;
        const QStringList failed = CopyTree(
            files, backup, installDir, progress,
            [&](const QString& f, const QString& t) { return PutFileBack(f, t, backup, modes); });
        if (!failed.isEmpty()) return false;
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
    ShowKeyedError("UPDATE_BACKUP_KEPT", {WithoutSeparator(ProgramBackupDirectory(installDir))});
}

bool RemoveMigrationDirectory(const QString& installDir) {
    try {
        const QString directory = WithoutSeparator(MigrationDirectory(installDir));
        if (!QFileInfo::exists(directory) || DeleteDirectoryTree(directory)) return true;
        ShowKeyedError("UPDATE_REMOVE_FAILED", {directory});
        return false;
    } catch (const std::exception& e) {
        ReportException(e);
        return false;
    }
}

void ReportMigrationDirectoryKept(const QString& installDir) {
    ShowKeyedError("UPDATE_EXPORT_KEPT", {WithoutSeparator(MigrationDirectory(installDir))});
}
