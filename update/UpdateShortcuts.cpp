#include "update/UpdateShortcuts.h"

#include "app/ReportException.h"
#include "install/InstallRecord.h"
#include "util/Errors.h"
#include "util/Files.h"
#include "util/IniFile.h"
#include "util/Messages.h"
#include "util/Registry.h"
#include "util/ShellLink.h"
#include "util/StringList.h"

namespace {

const QString kShellFolders =
    QStringLiteral("\\Software\\MicroSoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders");

// A SHORTCUT option of the install record, which must read as a boolean.
[[nodiscard]] bool RecordedOption(const InstallRecord& record, const char* key) {
    const QString text = ReadIniValue(record.path(), QStringLiteral("SHORTCUT"), QLatin1String(key),
                                      QStringLiteral("False"));
    bool value = false;
    if (!TryStrToBool(text, value))
        throw Exception(Messages::format("UPDATE_SHORTCUT_OPTION", {QLatin1String(key), text}));
    return value;
}

// Saves link as name in the shell folder valueName of root; the link's path, empty when the
// folder is unknown or the link could not be saved.
QString SaveLink(const ShellLink& link, platform::RootKey root, const QString& valueName,
                 const QString& name) {
    const QString folder = RegistryAccess(QStringLiteral("READ"), root, kShellFolders, valueName);
    if (folder.isEmpty()) return QString();
    const QString path = folder + QLatin1Char('/') + name;
    return EnsureFileDirectory(path) && link.Save(path) ? path : QString();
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
        link.SetPath(QLatin1Char('"') + installDir + QStringLiteral("korvana.exe\""));
        link.SetWorkingDirectory(QLatin1Char('"') + directory + QLatin1Char('"'));
        link.SetArguments(QString());
        if (desktop)
            SaveLink(link, root,
                     allUsers ? QStringLiteral("Common Desktop") : QStringLiteral("Desktop"),
                     QStringLiteral("Korvana.lnk"));
        if (programGroup) {
            const QString programs =
                allUsers ? QStringLiteral("Common Programs") : QStringLiteral("Programs");
            SaveLink(link, root, programs, QStringLiteral("Korvana/Korvana.lnk"));
            link.SetPath(installDir + QStringLiteral("uninstall.exe"));
            link.SetWorkingDirectory(installDir);
            link.SetArguments(QStringLiteral("uninstall"));
            const QString uninstall =
                SaveLink(link, root, programs, QStringLiteral("Korvana/Uninstall.lnk"));
            if (!uninstall.isEmpty()) record.writeUninstallLink(uninstall);
        }
        return true;
    } catch (const std::exception& e) {
        ReportException(e);
        return false;
    }
}
