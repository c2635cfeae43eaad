#include "install/ConnectionSettings.h"

#include <QFile>
#include <QFileInfo>

#include "install/FilePhase.h"
#include "ui/FMoxMessageDlg.h"
#include "ui/ReportException.h"
#include "util/Errors.h"
#include "util/Files.h"
#include "util/IniFile.h"
#include "util/Messages.h"
#include "util/Scramble.h"
#include "util/StringList.h"

namespace {

constexpr QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// Creates the file readable and writable by its owner alone, or takes the other rights away
// from the file that is there. Every later write replaces the file with these rights.
void RestrictToOwner(const QString& path) {
    QFile file(path);
    const bool ok = file.exists()
                        ? file.setPermissions(kOwnerOnly)
                        : file.open(QIODevice::WriteOnly | QIODevice::NewOnly, kOwnerOnly);
    if (!ok) throw Exception(Messages::format("PACKAGE_FILE_WRITE_ERROR", path));
}

}  // namespace

QString ConnectionSettingsPath(const QString& installDir) {
    return installDir + QStringLiteral("etc/settings.dat");
}

bool WriteConnectionSettings(const QString& installDir, const TConnectionParams& params) {
    try {
        const QString path = ConnectionSettingsPath(installDir);
        if (!EnsureFileDirectory(path)) return ShowFolderNotCreated(QFileInfo(path).absolutePath());
        // A password the scrambling cannot hold would be stored as none.
        const QString password = ScrambleValue(params.password);
        if (password.isEmpty() && !params.password.isEmpty()) {
            ShowSystemMessage(MainForm(), Messages::text("INSTALL_PASSWORD_NOT_STORABLE"), mkError,
                              Messages::text("BUTTONS_CLOSE"), QStringLiteral("CLOSE"));
            return false;
        }
        RestrictToOwner(path);
        const std::pair<const char*, QString> keys[] = {
            {"DBSERVER", params.hostName},
            {"DBNAME", params.database},
            {"USERNAME", params.user},
            {"PASSWORT", password},
            {"UseStandardVerb", BoolToStr(false)},
            {"UseSSL", BoolToStr(params.useSSL)},
            {"SSL_ClientKey", params.sslKey},
            {"SSL_ClientCert", params.sslCert},
            {"SSL_ClientCA", params.sslCa},
            {"DB_PROTOKOLL", ProtocolName(params.mySql)},
        };
        for (const auto& [key, value] : keys) {
            if (!WriteIniValue(path, QStringLiteral("DBLOGIN"), QLatin1String(key), value))
                throw Exception(
                    Messages::format("INSTALL_SETTING_NOT_WRITTEN", {QLatin1String(key), path}));
        }
        return true;
    } catch (const std::exception& e) {
        ReportException(e);
        return false;
    }
}
