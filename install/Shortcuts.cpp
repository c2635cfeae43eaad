#include "install/Shortcuts.h"

#include <QFileInfo>

#include "app/ReportException.h"
#include "install/Package.h"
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
QString ShellFolder(platform::RootKey root, const char* allUsersName, const char* userName) {
    const QString name = QLatin1String(root == HKEY_LOCAL_MACHINE ? allUsersName : userName);
    return RegistryAccess(QStringLiteral("READ"), root, kShellFolders, name);
}

// Saves the link to path after making sure its folder exists. A link that cannot be saved is
// recorded all the same: the uninstaller then finds nothing to remove.
void SaveLink(const ShellLink& link, const QString& path) {
    EnsureFileDirectory(path);
    link.Save(path);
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

        record.writeInstallDesktop(options.desktop);
        if (options.desktop) {
            const QString path =
                ShellFolder(root, "Common Desktop", "Desktop") + QStringLiteral("/Korvana.lnk");
            SaveLink(link, path);
            record.writeDesktopLink(path);
        }
        record.writeInstallProgramGroup(options.programGroup);
        if (options.programGroup) {
            const QString group =
                ShellFolder(root, "Common Programs", "Programs") + QStringLiteral("/Korvana");
            SaveLink(link, group + QStringLiteral("/Korvana.lnk"));
            record.writeStartMenuLink(group + QStringLiteral("/Korvana.lnk"));

            const QString uninstaller = installDir + QStringLiteral("uninstall.exe");
            const QString uninstallerDir = withSlash(QFileInfo(uninstaller).path());
            Require(link.SetPath(uninstaller), uninstaller);
            Require(link.SetWorkingDirectory(uninstallerDir), uninstallerDir);
            Require(link.SetArguments(QStringLiteral("uninstall")), QStringLiteral("uninstall"));
            const QString uninstallLink = ShellFolder(root, "Common Programs", "Programs") +
                                          QStringLiteral("/Korvana/Uninstall.lnk");
            SaveLink(link, uninstallLink);
            record.writeUninstallLink(uninstallLink);
        }
        record.writeInstallAllVisible(options.allUsers);
        return true;
    } catch (const std::exception& e) {
        ReportException(e);
        return false;
    }
}

bool RegisterInstallation(const QString& installDir) {
    const bool registered = RegistryAccess(QStringLiteral("WRITE"), HKEY_LOCAL_MACHINE,
                                           QStringLiteral("Software\\Korvana"),
                                           QStringLiteral("InstallExe"), installDir) == installDir;
    const bool entry = RegisterUninstall(
        QStringLiteral("KORVANA"), QStringLiteral("Korvana"), QString(), QStringLiteral("1.0"),
        QLatin1String(kPublisher), withSlash(installDir) + QStringLiteral("uninstall.exe"));
    return registered && entry;
}
