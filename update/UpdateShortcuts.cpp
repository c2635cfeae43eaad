#include "update/UpdateShortcuts.h"

#include "install/InstallRecord.h"
#include "ui/Ask.h"
#include "ui/ReportException.h"
#include "util/Errors.h"
#include "util/Files.h"
#include "util/Messages.h"
#include "util/Registry.h"
#include "util/ShellLink.h"
#include "util/StringList.h"

namespace {

const QString kShellFolders =
    QStringLiteral("\\Software\\MicroSoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders");

// A SHORTCUT option of the install record, which must read as a boolean.
[[nodiscard]] bool RecordedOption(const InstallRecord& record, const char* key) {
    const QString text = record.shortcutValue(QLatin1String(key), QStringLiteral("False"));
    bool value = false;
    if (!TryStrToBool(text, value))
        throw Exception(Messages::format("UPDATE_SHORTCUT_OPTION", {QLatin1String(key), text}));
    return value;
}

// A link setting that the link format cannot hold (a target with quotes inside, a path too long).
void Require(bool ok, const QString& setting) {
    if (!ok) throw Exception(Messages::format("INSTALL_LINK_INVALID", setting));
}

// Saves link as name in the shell folder valueName of root; the link's path, empty when the
// folder is unknown or the link could not be saved. Links are not data: one that cannot be saved
// is named in a message and the update goes on.
QString SaveLink(const ShellLink& link, platform::RootKey root, const QString& valueName,
                 const QString& name) {
    const QString folder = RegistryAccess(QStringLiteral("READ"), root, kShellFolders, valueName);
    if (folder.isEmpty()) return QString();
    const QString path = folder + QLatin1Char('/') + name;
    if (EnsureFileDirectory(path) && link.Save(path)) return path;
    ShowKeyedError("INSTALL_LINK_NOT_CREATED", {path});
    return QString();
}

}  // namespace

bool RecreateShortcuts(const QString& installDir, const QString& setupArt) {
    try {
        if (setupArt.toUpper() != QLatin1String("KORVANA")) return true;
        InstallRecord record(installDir);
        const bool allUsers = RecordedOption(record, "InstallAllVisible");
        const bool desktop = RecordedOption(record, "InstallDesktop");
        const bool programGroup = RecordedOption(record, "InstallPrgGruppe");
        const platform::RootKey root = allUsers ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
        QString directory = installDir;
        if (directory.endsWith(QLatin1Char('/'))) directory.chop(1);

        ShellLink link;
        const QString program = QLatin1Char('"') + installDir + QStringLiteral("korvana.exe\"");
        const QString programDir = QLatin1Char('"') + directory + QLatin1Char('"');
        Require(link.SetPath(program), program);
        Require(link.SetWorkingDirectory(programDir), programDir);
        Require(link.SetArguments(QString()), QString());
        if (desktop)
            SaveLink(link, root,
                     allUsers ? QStringLiteral("Common Desktop") : QStringLiteral("Desktop"),
                     QStringLiteral("Korvana.lnk"));
        if (programGroup) {
            const QString programs =
                allUsers ? QStringLiteral("Common Programs") : QStringLiteral("Programs");
            SaveLink(link, root, programs, QStringLiteral("Korvana/Korvana.lnk"));
            const QString uninstaller = installDir + QStringLiteral("uninstall.exe");
            Require(link.SetPath(uninstaller), uninstaller);
            Require(link.SetWorkingDirectory(installDir), installDir);
            Require(link.SetArguments(QStringLiteral("uninstall")), QStringLiteral("uninstall"));
            // Recorded only where it exists: the uninstaller removes what the record names.
            const QString uninstall =
                SaveLink(link, root, programs, QStringLiteral("Korvana/Uninstall.lnk"));
            if (!uninstall.isEmpty() && !record.writeUninstallLink(uninstall)) {
                ShowKeyedError("UPDATE_RECORD_NOT_WRITTEN", {record.path()});
                return false;
            }
        }
        return true;
    } catch (const std::exception& e) {
        ReportException(e);
        return false;
    }
}
