#include "install/Shortcuts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "install/Package.h"
#include "ui/Ask.h"
#include "ui/ReportException.h"
#include "util/Errors.h"
#include "util/Files.h"
#include "util/Messages.h"
#include "util/Registry.h"
#include "util/ShellLink.h"

namespace {

const QString kShellFolders =
    QStringLiteral("\\Software\\MicroSoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders");

QString withSlash(const QString& dir) {
    return dir.endsWith('/') || dir.endsWith('\\') ? dir : dir + QLatin1Char('/');
}

QString withoutSlash(const QString& dir) {
    QString d = dir;
    while (d.size() > 1 && (d.endsWith('/') || d.endsWith('\\'))) d.chop(1);
    return d;
}

// A shell folder of the root (a missing value reads as empty text).
QString ShellFolder(platform::RootKey root, const QString& name) {
    return RegistryAccess(QStringLiteral("READ"), root, kShellFolders, name);
}

// The folder of a link as the shell folder of the root names it (allUsersName below the local
// machine, userName below the current user). Empty after a message naming the link and the value
// when the value is no full path: an empty one would put the link at the top of the file system.
QString LinkFolder(platform::RootKey root, const char* allUsersName, const char* userName,
                   const QString& linkName) {
    const QString name = QLatin1String(root == HKEY_LOCAL_MACHINE ? allUsersName : userName);
    const QString folder = ShellFolder(root, name);
    if (QDir::isAbsolutePath(folder)) return folder;
    const QString key = platform::RegistryStore::rootName(root) + kShellFolders;
    ShowKeyedError("INSTALL_LINK_NO_FOLDER", {linkName, name, key});
    return QString();
}

// Saves the link to path after making sure its folder exists. False after a message naming the
// link when either fails; the link is then not noted in the record.
[[nodiscard]] bool SaveLink(const ShellLink& link, const QString& path) {
    if (EnsureFileDirectory(path) && link.Save(path)) return true;
    ShowKeyedError("INSTALL_LINK_NOT_CREATED", {path});
    return false;
}

// A record key of the links that could not be written: the message says what is left where.
// Answers false.
[[nodiscard]] bool RecordNotWritten(const InstallRecord& record, const QString& installDir) {
    ShowKeyedError("INSTALL_RECORD_LINKS_NOT_WRITTEN", {record.path(), installDir});
    return false;
}

// Notes the link at path in the record by note (true: noted). A link the record does not name
// goes again, since the uninstaller would not know it; then as RecordNotWritten.
[[nodiscard]] bool NoteLink(bool noted, const QString& path, const InstallRecord& record,
                            const QString& installDir) {
    if (noted) return true;
    QFile::remove(path);
    return RecordNotWritten(record, installDir);
}

// A link setting that the link format cannot hold (a target with quotes inside, a path too long).
void Require(bool ok, const QString& setting) {
    if (!ok) throw Exception(Messages::format("INSTALL_LINK_INVALID", setting));
}

}  // namespace

bool CreateShortcuts(const QString& installDir, const ShortcutOptions& options,
                     const QString& setupArt, InstallRecord& record) {
    if (setupArt.toUpper() != QLatin1String(kSetupArtKorvana)) return true;
    try {
        const platform::RootKey root = options.allUsers ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
        ShellLink link;
        const QString program = QLatin1Char('"') + installDir + QStringLiteral("korvana.exe\"");
        const QString programDir = QLatin1Char('"') + withoutSlash(installDir) + QLatin1Char('"');
        Require(link.SetPath(program), program);
        Require(link.SetWorkingDirectory(programDir), programDir);
        Require(link.SetArguments(QString()), QString());

        // Each link is noted once it exists, so the record names only links that are there.
        if (!record.writeInstallDesktop(options.desktop))
            return RecordNotWritten(record, installDir);
        if (options.desktop) {
            const QString folder =
                LinkFolder(root, "Common Desktop", "Desktop", QStringLiteral("Korvana.lnk"));
            if (folder.isEmpty()) return false;
            const QString path = folder + QStringLiteral("/Korvana.lnk");
            if (!SaveLink(link, path) ||
                !NoteLink(record.writeDesktopLink(path), path, record, installDir))
                return false;
        }
        if (!record.writeInstallProgramGroup(options.programGroup))
            return RecordNotWritten(record, installDir);
        if (options.programGroup) {
            const QString programs = LinkFolder(root, "Common Programs", "Programs",
                                                QStringLiteral("Korvana/Korvana.lnk"));
            if (programs.isEmpty()) return false;
            const QString programLink = programs + QStringLiteral("/Korvana/Korvana.lnk");
            if (!SaveLink(link, programLink) ||
                !NoteLink(record.writeStartMenuLink(programLink), programLink, record, installDir))
                return false;

            const QString uninstaller = installDir + QStringLiteral("uninstall.exe");
            const QString uninstallerDir = withSlash(QFileInfo(uninstaller).path());
            Require(link.SetPath(uninstaller), uninstaller);
            Require(link.SetWorkingDirectory(uninstallerDir), uninstallerDir);
            Require(link.SetArguments(QStringLiteral("uninstall")), QStringLiteral("uninstall"));
            const QString uninstallLink = programs + QStringLiteral("/Korvana/Uninstall.lnk");
            if (!SaveLink(link, uninstallLink) ||
                !NoteLink(record.writeUninstallLink(uninstallLink), uninstallLink, record,
                          installDir))
                return false;
        }
        // The link keys are appended to the record: they go to the disk here.
        if (!record.writeInstallAllVisible(options.allUsers) || !record.sync())
            return RecordNotWritten(record, installDir);
        return true;
    } catch (const std::exception& e) {
        ReportException(e);
        return false;
    }
}

bool RegisterInstallation(const QString& installDir) {
    const QString machine = platform::RegistryStore::rootName(HKEY_LOCAL_MACHINE);
    const QString productKey = QStringLiteral("Software\\Korvana");
    if (RegistryAccess(QStringLiteral("WRITE"), HKEY_LOCAL_MACHINE, productKey,
                       QStringLiteral("InstallExe"), installDir) != installDir) {
        ShowKeyedError("INSTALL_PRODUCT_KEY_NOT_WRITTEN",
                       {machine + QLatin1Char('\\') + productKey, installDir});
        return false;
    }
    if (!RegisterUninstall(QStringLiteral("KORVANA"), QStringLiteral("Korvana"), QString(),
                           QStringLiteral("1.0"), QLatin1String(kPublisher),
                           withSlash(installDir) + QStringLiteral("uninstall.exe"))) {
        const QString entry = machine + QLatin1String(UNINSTALL_KEY) + QStringLiteral("KORVANA");
        ShowKeyedError("INSTALL_UNINSTALL_ENTRY_NOT_WRITTEN", {entry, installDir});
        return false;
    }
    return true;
}
