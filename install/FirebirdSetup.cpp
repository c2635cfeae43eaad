/*
 * Answers questions about a Firebird server on this machine and prepares for it: a registry lookup
 * tells whether one is registered, the server's own installer is started from the installation
 * directory without being waited on, and IsLocalHost decides whether a host names this machine.
 * PrepareFirebirdDatabaseFolder relies on IsLocalHost, creates the database file's folder, finds
 * the account the server runs under, grants that account write and search rights on the folder
 * when it lacks them, and then checks that every folder above it up to the root may be searched by
 * that account.
 */
#include "install/FirebirdSetup.h"

#include <QDir>
#include <QFileInfo>

#include <arpa/inet.h>
#include <unistd.h>

#include "install/FilePhase.h"
#include "platform/FolderAccess.h"
#include "ui/Ask.h"
#include "util/Processes.h"
#include "util/Registry.h"

namespace {

// File names of the programs of a running Firebird server (SuperServer, Classic, guardian).
const QStringList kServerPrograms = {QStringLiteral("firebird"), QStringLiteral("fbserver"),
                                     QStringLiteral("fb_smp_server"),
                                     QStringLiteral("fb_inet_server"), QStringLiteral("fbguard")};
// The account Debian's server runs as.
const QString kServerAccount = QStringLiteral("firebird");

}  // namespace

bool FirebirdServerRegistered() {
    return !RegistryAccess(QStringLiteral("READ"), HKEY_LOCAL_MACHINE,
                           QStringLiteral("SOFTWARE\\Firebird Project\\Firebird Server\\Instances"),
                           QStringLiteral("DefaultInstance"))
                .isEmpty();
}

bool StartFirebirdSetup(const QString& installDir) {
    try {
        // A directory given with either separator at its end gets no second one.
        const bool slash = installDir.endsWith('/') || installDir.endsWith('\\');
        const QString installer = installDir + (slash ? QString() : QStringLiteral("/")) +
                                  QLatin1String(kFirebirdInstaller);
        // A package without the server's installer is no failure.
        if (!QFileInfo(installer).isFile()) return true;
        // The thread and process ids StartProgram fills in are not used further.
        qint64 thread = 0, process = 0;
        StartProgram(installer, QLatin1String(kFirebirdSetupArguments), QString(), thread, process);
    } catch (...) {
        // The server's installer runs on its own; nothing of it decides the installation.
    }
    return true;
}

bool IsLocalHost(const QString& host) {
    if (host.isEmpty() || host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QByteArray text = host.toLatin1();
    in_addr v4{};
    if (::inet_pton(AF_INET, text.constData(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    if (::inet_pton(AF_INET6, text.constData(), &v6) == 1) return IN6_IS_ADDR_LOOPBACK(&v6);
    // The buffer is zeroed and gethostname gets one byte less than its size, so the name always
    // ends with a terminating zero.
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0) return false;
    return host.compare(QString::fromLocal8Bit(name), Qt::CaseInsensitive) == 0;
}

bool PrepareFirebirdDatabaseFolder(const TConnectionParams& params) {
    if (params.mySql || !IsLocalHost(params.hostName)) return true;
    // Only absolute paths that start with '/' are prepared; any other database text is passed on
    // unchanged.
    if (!QDir::isAbsolutePath(params.database) || !params.database.startsWith('/')) return true;
    const QString folder = QFileInfo(params.database).absolutePath();
    if (!QDir().mkpath(folder)) return ShowFolderNotCreated(folder);

    const auto account = platform::serverAccount(kServerPrograms, kServerAccount);
    // Without a known server account, or when the server runs as this process's effective user,
    // the folder just created is already usable.
    if (!account || account->uid == ::geteuid()) return true;
    using platform::AccountMay;
    // Rights are granted only when the account lacks write or search on the folder.
    if (!AccountMay(*account, folder, platform::kWrite | platform::kSearch)) {
        QString error;
        if (!platform::GrantFolderAccess(folder, *account, error)) {
            ShowKeyedError("INSTALL_FB_FOLDER_DENIED",
                           {account->name, folder, error, account->name, account->name, folder});
            return false;
        }
    }
    // The server reaches the folder only through folders it may search.
    for (QDir up(folder); up.cdUp();) {
        const QString above = up.absolutePath();
        if (!AccountMay(*account, above, platform::kSearch)) {
            ShowKeyedError("INSTALL_FB_FOLDER_BLOCKED", {account->name, above, params.database,
                                                         account->name, account->name, above});
            return false;
        }
        if (up.isRoot()) break;
    }
    return true;
}
