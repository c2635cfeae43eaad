#include "install/ConnectionSettings.h"

#include <QFile>
#include <QFileInfo>

#include "db/ConnectionSettingsFile.h"
#include "install/FilePhase.h"
#include "ui/Ask.h"
#include "ui/ReportException.h"
#include "util/Errors.h"
#include "util/Files.h"
#include "util/Messages.h"
#include "util/Scramble.h"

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

bool WriteConnectionSettings(const QString& installDir, const TConnectionParams& params) {
    try {
        const QString path = ConnectionSettingsPath(installDir);
        if (!EnsureFileDirectory(path)) return ShowFolderNotCreated(QFileInfo(path).absolutePath());
        // A password the scrambling cannot hold would be stored as none.
        if (ScrambleValue(params.password).isEmpty() && !params.password.isEmpty()) {
            ShowKeyedError("INSTALL_PASSWORD_NOT_STORABLE");
            return false;
        }
        RestrictToOwner(path);
        WriteConnectionSettingsFile(path, params);
        return true;
    } catch (const std::exception& e) {
        ReportException(e);
        return false;
    }
}
