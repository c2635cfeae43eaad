#include "uninstall/UninstallRun.h"

#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <optional>

#include "db/ConnectionSettingsFile.h"
#include "install/InstallRecord.h"
#include "platform/FolderAccess.h"
#include "platform/SpecialFolders.h"
#include "ui/Ask.h"
#include "ui/FMoxMessageDlg.h"
#include "ui/PageControls.h"
#include "ui/ReportException.h"
#include "util/Errors.h"
#include "util/Files.h"
#include "util/Messages.h"
#include "util/ShellLink.h"
#include "util/StringList.h"

namespace {

const char* const kShellFolders =
    "\\Software\\MicroSoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
// The product key and its value, and the removal entry, as the installation writes them.
const QString kProductKey = QStringLiteral("Software\\Korvana");
const QString kInstallExe = QStringLiteral("InstallExe");
const QString kRemovalEntry = QStringLiteral("KORVANA");
// How the registry entries are named where they stay.
const QString kInstallExeShown =
    QStringLiteral("HKEY_LOCAL_MACHINE\\Software\\Korvana\\InstallExe");
const QString kRemovalEntryShown =
    QStringLiteral("HKEY_LOCAL_MACHINE") + UNINSTALL_KEY + kRemovalEntry;

// A shell folder of the registry (current user or all users), as the links were made from it.
QString ShellFolder(platform::RootKey root, const char* name) {
    return RegistryAccess(QStringLiteral("READ"), root, QLatin1String(kShellFolders),
                          QLatin1String(name));
}

// The canonical form of a folder that exists; empty otherwise.
QString CanonicalFolder(const QString& path) {
    if (path.isEmpty()) return QString();
    const QFileInfo info(path);
    return info.isDir() ? info.canonicalFilePath() : QString();
}

// The desktop folders the desktop link is made in: the shell folders of the current user and
// of all users, and the machine's own desktop folder (what they answer unless the registry
// names another).
QStringList DesktopFolders() {
    QStringList folders = {CanonicalFolder(ShellFolder(HKEY_CURRENT_USER, "Desktop")),
                           CanonicalFolder(ShellFolder(HKEY_LOCAL_MACHINE, "Common Desktop")),
                           CanonicalFolder(platform::SpecialFolders::desktop())};
    folders.removeAll(QString());
    return folders;
}

// The program groups "Korvana" the program and uninstall links are made in, below the same
// three kinds of folder.
QStringList ProgramGroups() {
    QStringList groups;
    for (const QString& programs : {ShellFolder(HKEY_CURRENT_USER, "Programs"),
                                    ShellFolder(HKEY_LOCAL_MACHINE, "Common Programs"),
                                    platform::SpecialFolders::applications()})
        if (!programs.isEmpty())
            groups.append(CanonicalFolder(programs + QStringLiteral("/Korvana")));
    groups.removeAll(QString());
    return groups;
}

// True when a path takes a ".." step anywhere.
[[nodiscard]] bool ClimbsUp(const QString& path) {
    return QDir::fromNativeSeparators(path).split(QLatin1Char('/')).contains(QStringLiteral(".."));
}

// True when something is there: a file, a folder, or a symbolic link (also one that leads
// nowhere).
[[nodiscard]] bool Exists(const QString& path) {
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

// The canonical folder that holds the entry at path (the entry itself is not followed).
QString CanonicalParent(const QString& path) {
    return CanonicalFolder(QFileInfo(path).absolutePath());
}

// The target of the Windows shell link at path; nothing when it is no real link file (a .lnk
// file, not a symbolic link, readable as a shell link).
std::optional<QString> ShellLinkTarget(const QString& path) {
    const QFileInfo info(path);
    if (!info.isFile() || info.isSymLink() ||
        !info.fileName().endsWith(QStringLiteral(".lnk"), Qt::CaseInsensitive))
        return std::nullopt;
    ShellLink link;
    if (!link.Load(path)) return std::nullopt;
    return link.path();
}

// True when this process may create and delete entries in the folder, and change the file:
// decided by the system as it will decide the deletions (owner, rights, a read-only mount).
[[nodiscard]] bool MayChange(const QString& path, bool folder) {
    return ::access(QFile::encodeName(path).constData(), folder ? W_OK | X_OK : W_OK) == 0;
}

// A text of the string table in line form, as plain text for an error.
QString PlainText(const QString& lineForm) {
    return StringList::fromCommaText(lineForm).text();
}

}  // namespace

void ReportUnknownUninstallError() {
    ReportException(Exception(PlainText(Messages::text("UNINSTALL_UNEXPECTED_ERROR"))));
}

UninstallRun::UninstallRun(UninstallOptions options, RunProgress& progress, Ask& ask)
    : options_(std::move(options)), dir_(options_.installDir), progress_(progress), ask_(ask) {
    if (!dir_.endsWith(QLatin1Char('/'))) dir_ += QLatin1Char('/');
    canonicalDir_ = CanonicalFolder(dir_);
    recordPath_ = InstallRecord::pathFor(dir_);
}

bool UninstallRun::run() {
    try {
        const InstallRecordListing record = InstallRecord(dir_).listing();
        if (!acceptRecord(record) || !mayChangeInstallation()) return false;
        progress_.setRange(0, record.lastNumber);
        progress_.setPosition(0);
        progress_.setStatus(Caption(Messages::text("UNINSTALL_PREPARING")));
        if (options_.onStarted) options_.onStarted();
        progress_.processMessages();
        deleteListedFiles(record);
        deleteLinks(record);
        removeProgramGroup(record);
        removeDatabaseFolder();
        deleteConnectionSettings();
        deleteInstallRecord();
        removeRegistryEntries();
        if (record.fileCountDamaged) reportDamagedRecord(record);
        return !failed_;
    } catch (const std::exception& e) {
        ReportException(e);
    } catch (...) {
        ReportUnknownUninstallError();
    }
    noteWhatWasNotReached();
    return false;
}

void UninstallRun::noteWhatWasNotReached() {
    try {
        if (Exists(recordPath_)) noteNotRemoved(recordPath_);
        if (registryReached_) return;
        // The registry entries stay where they name this installation.
        if (namesThisDirectory(RegistryAccess(QStringLiteral("READ"), HKEY_LOCAL_MACHINE,
                                              kProductKey, kInstallExe)))
            noteNotRemoved(kInstallExeShown);
        if (namesThisUninstaller(RegistryAccess(QStringLiteral("READ"), HKEY_LOCAL_MACHINE,
                                                QLatin1String(UNINSTALL_KEY) + kRemovalEntry,
                                                QStringLiteral("UninstallString"))))
            noteNotRemoved(kRemovalEntryShown);
    } catch (...) {
        // Naming what stays is all that is left to do; the run has reported its error already.
    }
}

bool UninstallRun::acceptRecord(const InstallRecordListing& record) {
    // No record, or one without its kind, is never ours: nothing may be removed on its word.
    if (!record.installArt.isEmpty() && record.installArt == options_.setupArt) return true;
    ask_.error("UNINSTALL_RECORD_UNREADABLE");
    return false;
}

bool UninstallRun::mayChangeInstallation() {
    if (MayChange(dir_, true) && MayChange(recordPath_, false)) return true;
    ask_.error("UNINSTALL_NO_RIGHTS", {dir_, platform::ProcessAccountName()});
    return false;
}

void UninstallRun::deleteListedFiles(const InstallRecordListing& record) {
    for (const auto& [number, path] : record.files) {
        const QString name = QFileInfo(path).fileName();
        // The uninstaller is running; it stays for the user to delete with the folder.
        if (name.toUpper() == QLatin1String("UNINSTALL.EXE")) continue;
        status(Messages::format("UNINSTALL_STATUS_FILE", name));
        progress_.setPosition(number);
        progress_.processMessages();
        deleteFileInside(path, Buttons::Continue);
    }
}

void UninstallRun::reportDamagedRecord(const InstallRecordListing& record) {
    // One button: the answer changes nothing.
    ask_.message("UNINSTALL_BAD_FILECOUNT", {recordPath_, record.fileCountText}, mkWarning,
                 "BUTTONS_CLOSE", QStringLiteral("CLOSE"));
}

void UninstallRun::deleteLinks(const InstallRecordListing& record) {
    const QStringList desktops = DesktopFolders();
    const QStringList groups = ProgramGroups();
    for (const QString& path : {record.desktopLink, record.startMenuLink, record.uninstallLink}) {
        status(Messages::format("UNINSTALL_STATUS_FILE", QFileInfo(path).fileName()));
        if (path.isEmpty() || !Exists(path)) continue;
        const QString folder = ClimbsUp(path) ? QString() : CanonicalParent(path);
        const bool linkFolder =
            !folder.isEmpty() && (desktops.contains(folder) || groups.contains(folder));
        const std::optional<QString> target = linkFolder ? ShellLinkTarget(path) : std::nullopt;
        if (!target) {
            fail("UNINSTALL_LINK_REFUSED", path, Buttons::Close);
            continue;
        }
        // The same place holds the link of a later installation elsewhere: that one stays.
        if (!insideInstallDir(*target)) {
            foreignLinkFolders_.append(folder);
            continue;
        }
        deleteFile(path, Buttons::Close);
    }
}

void UninstallRun::removeProgramGroup(const InstallRecordListing& record) {
    const QString link = record.startMenuLink;
    const QString group = link.isEmpty() ? QString() : QFileInfo(link).path();
    status(Messages::format("UNINSTALL_STATUS_DIRECTORY", group));
    if (group.isEmpty() || !Exists(group)) return;
    const QFileInfo info(group);
    if (ClimbsUp(group) || info.isSymLink() || !ProgramGroups().contains(CanonicalFolder(group))) {
        fail("UNINSTALL_GROUP_REFUSED", group, Buttons::Close);
        return;
    }
    // The group of another installation's links stays with them.
    if (foreignLinkFolders_.contains(CanonicalFolder(group))) return;
    removeDirectory(group);
}

void UninstallRun::removeDatabaseFolder() {
    const QString folder = dir_ + QStringLiteral("Datenbank");
    status(Messages::format("UNINSTALL_STATUS_DIRECTORY", folder));
    if (!Exists(folder)) return;
    if (!insideInstallDir(folder)) {
        fail("UNINSTALL_DIRECTORY_REFUSED", folder, Buttons::Close);
        return;
    }
    if (QDir().rmdir(folder)) {
        removed_ = true;
        return;
    }
    // The folder may hold the brigade's database: it goes to the Trash, and the closing message
    // says where.
    if (DeleteDirectoryTree(folder, &trashedDatabase_)) {
        removed_ = true;
        return;
    }
    fail("UNINSTALL_DIRECTORY_NOT_DELETED", folder, Buttons::Close);
}

void UninstallRun::deleteConnectionSettings() {
    const QString settings = ConnectionSettingsPath(dir_);
    status(Messages::format("UNINSTALL_STATUS_FILE", settings));
    deleteFileInside(settings, Buttons::Close);
    const QString etc = ConnectionSettingsFolder(dir_);
    status(Messages::format("UNINSTALL_STATUS_DIRECTORY", etc));
    if (!Exists(etc)) return;
    if (!insideInstallDir(etc)) {
        fail("UNINSTALL_DIRECTORY_REFUSED", etc, Buttons::Close);
        return;
    }
    removeDirectory(etc);
}

void UninstallRun::deleteInstallRecord() {
    status(Messages::format("UNINSTALL_STATUS_FILE", QFileInfo(recordPath_).fileName()));
    progress_.setPosition(1);
    progress_.processMessages();
    deleteFile(recordPath_, Buttons::Close);
}

void UninstallRun::removeRegistryEntries() {
    registryReached_ = true;
    noteRegistryDeletion(
        DeleteRegistryValueIf(HKEY_LOCAL_MACHINE, kProductKey, kInstallExe,
                              [this](const QString& dir) { return namesThisDirectory(dir); }),
        kInstallExeShown);
    noteRegistryDeletion(UnregisterUninstallIf(kRemovalEntry,
                                               [this](const QString& command) {
                                                   return namesThisUninstaller(command);
                                               }),
                         kRemovalEntryShown);
}

void UninstallRun::noteRegistryDeletion(RegistryDeletion deletion, const QString& name) {
    switch (deletion) {
        case RegistryDeletion::Deleted:
            removed_ = true;
            return;
        case RegistryDeletion::Absent:
        case RegistryDeletion::Foreign:
            // Nothing of this installation: another one registered itself since, and keeps it.
            return;
        case RegistryDeletion::Failed:
            fail("UNINSTALL_REGISTRY_NOT_DELETED", name, Buttons::Close);
            return;
    }
}

bool UninstallRun::namesThisDirectory(const QString& directory) const {
    return !canonicalDir_.isEmpty() && CanonicalFolder(directory) == canonicalDir_;
}

bool UninstallRun::namesThisUninstaller(const QString& command) const {
    QString path = command.trimmed();
    if (path.size() >= 2 && path.startsWith(QLatin1Char('"')) && path.endsWith(QLatin1Char('"')))
        path = path.mid(1, path.size() - 2);
    const QFileInfo info(path);
    return info.isAbsolute() && info.fileName() == QLatin1String("uninstall.exe") &&
           namesThisDirectory(info.path());
}

void UninstallRun::status(const QString& lineForm) {
    progress_.setStatus(Caption(lineForm));
    progress_.processMessages();
}

bool UninstallRun::insideInstallDir(const QString& path) const {
    if (canonicalDir_.isEmpty() || ClimbsUp(path) || !QFileInfo(path).isAbsolute()) return false;
    // A folder given with its trailing separator is the folder itself.
    const QFileInfo entry(QDir::cleanPath(path));
    // A folder that is a symbolic link leads elsewhere; a file link is removed as the link.
    if (entry.isSymLink() && entry.isDir()) return false;
    const QString parent = CanonicalParent(entry.filePath());
    return parent == canonicalDir_ || parent.startsWith(canonicalDir_ + QLatin1Char('/'));
}

void UninstallRun::deleteFileInside(const QString& path, Buttons buttons) {
    if (path.isEmpty() || !Exists(path)) return;
    if (!insideInstallDir(path)) {
        fail("UNINSTALL_FILE_REFUSED", path, buttons);
        return;
    }
    deleteFile(path, buttons);
}

void UninstallRun::deleteFile(const QString& path, Buttons buttons) {
    if (path.isEmpty() || !Exists(path)) return;
    if (QFileInfo(path).isDir() || !QFile::remove(path)) {
        fail("UNINSTALL_FILE_NOT_DELETED", path, buttons);
        return;
    }
    removed_ = true;
}

void UninstallRun::removeDirectory(const QString& path) {
    if (!Exists(path)) return;
    if (!QDir().rmdir(path)) {
        fail("UNINSTALL_DIRECTORY_NOT_DELETED", path, Buttons::Close);
        return;
    }
    removed_ = true;
}

void UninstallRun::noteNotRemoved(const QString& what) {
    if (!notRemoved_.contains(what)) notRemoved_.append(what);
}

void UninstallRun::fail(const char* key, const QString& path, Buttons buttons) {
    failed_ = true;
    noteNotRemoved(path);
    // One button either way ("Fortsezten" or "Schließen"): the run goes on.
    ask_.message(key, {path}, mkError,
                 buttons == Buttons::Continue ? "UNINSTALL_BUTTONS_CONTINUE" : "BUTTONS_CLOSE",
                 QStringLiteral("CLOSE"));
}
