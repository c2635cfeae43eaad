#include "uninstall/UninstallRun.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "app/FMoxMessageDlg.h"
#include "app/PageControls.h"
#include "app/ReportException.h"
#include "platform/SpecialFolders.h"
#include "util/Errors.h"
#include "util/Files.h"
#include "util/IniFile.h"
#include "util/Messages.h"
#include "util/Registry.h"
#include "util/StringList.h"

namespace {

const char* const kShellFolders =
    "\\Software\\MicroSoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
const char* const kLinkKeys[] = {"DESKTOPLNK", "STARTMENULNK", "UNINSTALLLNK"};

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

// True when the file at path is a Windows shell link: its header size and the link class id.
[[nodiscard]] bool IsShellLink(const QString& path) {
    // Header size 0x4C, then the class id {00021401-0000-0000-C000-000000000046}.
    static const QByteArray header = QByteArray::fromHex(
        "4c000000"
        "0114020000000000"
        "c000000000000046");
    const QFileInfo info(path);
    if (!info.isFile() || info.isSymLink() ||
        !info.fileName().endsWith(QStringLiteral(".lnk"), Qt::CaseInsensitive))
        return false;
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && file.read(header.size()) == header;
}

// A text of the string table in line form, as plain text for an error.
QString PlainText(const QString& lineForm) {
    return StringList::fromCommaText(lineForm).text();
}

}  // namespace

void ReportUnknownUninstallError() {
    ReportException(Exception(PlainText(Messages::text("UNINSTALL_UNEXPECTED_ERROR"))));
}

UninstallRun::UninstallRun(QWidget* owner, const QString& installDir, RunProgress& progress)
    : owner_(owner), dir_(installDir), progress_(progress) {
    if (!dir_.endsWith(QLatin1Char('/'))) dir_ += QLatin1Char('/');
    canonicalDir_ = CanonicalFolder(dir_);
}

bool UninstallRun::run(const QString& setupArt) {
    try {
        if (!acceptRecord(setupArt)) return false;
        const int count = readFileCount();
        progress_.setRange(0, count);
        progress_.setPosition(0);
        progress_.setStatus(Caption(Messages::text("UNINSTALL_PREPARING")));
        if (onStarted) onStarted();
        progress_.processMessages();
        deleteListedFiles(count);
        deleteLinks();
        removeProgramGroup();
        removeDatabaseFolder();
        deleteConnectionSettings();
        deleteInstallRecord();
        removeRegistryEntries();
        return !failed_;
    } catch (const std::exception& e) {
        ReportException(e);
    } catch (...) {
        ReportUnknownUninstallError();
    }
    // The run ended early: the record stays where it was not yet removed.
    const QString record = dir_ + QStringLiteral("setup.inf");
    if (Exists(record) && !notRemoved_.contains(record)) notRemoved_.append(record);
    return false;
}

QString UninstallRun::recordValue(const char* section, const char* key, const QString& def) const {
    return ReadIniValue(dir_ + QStringLiteral("setup.inf"), QLatin1String(section),
                        QLatin1String(key), def);
}

bool UninstallRun::acceptRecord(const QString& setupArt) {
    const QString installArt = recordValue("INSTALL", "INSTALLART");
    // No record, or one without its kind, is never ours: nothing may be removed on its word.
    if (!installArt.isEmpty() && installArt == setupArt) return true;
    ShowSystemMessage(owner_, Messages::text("UNINSTALL_RECORD_UNREADABLE"), mkError,
                      Messages::text("BUTTONS_CLOSE"), QStringLiteral("CLOSE"));
    return false;
}

int UninstallRun::readFileCount() const {
    const QString text = recordValue("INSTALL", "FILECOUNT", QStringLiteral("0"));
    bool ok = false;
    const int count = text.trimmed().toInt(&ok);
    if (!ok)
        throw Exception(PlainText(Messages::format(
            "UNINSTALL_BAD_FILECOUNT", QStringList{dir_ + QStringLiteral("setup.inf"), text})));
    return count;
}

void UninstallRun::deleteListedFiles(int count) {
    for (int k = 1; k <= count; ++k) {
        const QString path = recordValue("INSTALL", qPrintable(QStringLiteral("FILE_%1").arg(k)));
        const QString name = QFileInfo(path).fileName();
        // The uninstaller is running; it stays for the user to delete with the folder.
        if (name.toUpper() == QLatin1String("UNINSTALL.EXE")) continue;
        status(Messages::format("UNINSTALL_STATUS_FILE", name));
        progress_.setPosition(k);
        progress_.processMessages();
        deleteFileInside(path, Buttons::Continue);
    }
}

void UninstallRun::deleteLinks() {
    const QStringList desktops = DesktopFolders();
    const QStringList groups = ProgramGroups();
    for (const char* key : kLinkKeys) {
        const QString path = recordValue("SHORTCUT", key);
        status(Messages::format("UNINSTALL_STATUS_FILE", QFileInfo(path).fileName()));
        if (path.isEmpty() || !Exists(path)) continue;
        const QString folder = ClimbsUp(path) ? QString() : CanonicalParent(path);
        const bool linkFolder =
            !folder.isEmpty() && (desktops.contains(folder) || groups.contains(folder));
        if (!linkFolder || !IsShellLink(path)) {
            fail("UNINSTALL_LINK_REFUSED", path, Buttons::Close);
            continue;
        }
        deleteFile(path, Buttons::Close);
    }
}

void UninstallRun::removeProgramGroup() {
    const QString link = recordValue("SHORTCUT", "STARTMENULNK");
    const QString group = link.isEmpty() ? QString() : QFileInfo(link).path();
    status(Messages::format("UNINSTALL_STATUS_DIRECTORY", group));
    if (group.isEmpty() || !Exists(group)) return;
    const QFileInfo info(group);
    if (ClimbsUp(group) || info.isSymLink() || !ProgramGroups().contains(CanonicalFolder(group))) {
        fail("UNINSTALL_GROUP_REFUSED", group, Buttons::Close);
        return;
    }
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
    if (QDir().rmdir(folder) || DeleteDirectoryTree(folder)) {
        removed_ = true;
        return;
    }
    fail("UNINSTALL_DIRECTORY_NOT_DELETED", folder, Buttons::Close);
}

void UninstallRun::deleteConnectionSettings() {
    const QString settings = dir_ + QStringLiteral("etc/settings.dat");
    status(Messages::format("UNINSTALL_STATUS_FILE", settings));
    deleteFileInside(settings, Buttons::Close);
    const QString etc = dir_ + QStringLiteral("etc/");
    status(Messages::format("UNINSTALL_STATUS_DIRECTORY", etc));
    if (!Exists(etc)) return;
    if (!insideInstallDir(etc)) {
        fail("UNINSTALL_DIRECTORY_REFUSED", etc, Buttons::Close);
        return;
    }
    removeDirectory(etc);
}

void UninstallRun::deleteInstallRecord() {
    status(Messages::format("UNINSTALL_STATUS_FILE", QStringLiteral("setup.inf")));
    progress_.setPosition(1);
    progress_.processMessages();
    deleteFile(dir_ + QStringLiteral("setup.inf"), Buttons::Close);
}

void UninstallRun::removeRegistryEntries() {
    // Neither call can tell whether there was anything to delete; both count as removals, as
    // the installation is no longer registered afterwards.
    RegistryAccess(QStringLiteral("DELETE"), HKEY_LOCAL_MACHINE,
                   QStringLiteral("Software\\Korvana"), QStringLiteral("InstallExe"));
    UnregisterUninstall(QStringLiteral("KORVANA"));
    removed_ = true;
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

void UninstallRun::fail(const char* key, const QString& path, Buttons buttons) {
    failed_ = true;
    if (!notRemoved_.contains(path)) notRemoved_.append(path);
    const QString buttonList = buttons == Buttons::Continue
                                   ? Messages::text("UNINSTALL_BUTTONS_CONTINUE")
                                   : Messages::text("BUTTONS_CLOSE");
    ShowSystemMessage(owner_, Messages::format(key, path), mkError, buttonList,
                      QStringLiteral("CLOSE"));
}
