/*
 * Locates, reads and writes an installation's connection settings file. Reading takes one snapshot
 * of the file and fills a TConnectionParams from section DBLOGIN, unscrambling the password.
 * Writing stores each key separately in a fixed order, scrambles the password, and stops at the
 * first key that fails. DBPORT is only read, on its own.
 */
#include "db/ConnectionSettingsFile.h"

#include <utility>

#include "util/Errors.h"
#include "util/IniFile.h"
#include "util/Messages.h"
#include "util/Scramble.h"
#include "util/StringList.h"

namespace {

const QString kLogin = QStringLiteral("DBLOGIN");

}  // namespace

QString ConnectionSettingsFolder(const QString& installDir) {
    // Either separator counts: "/opt/app" gives "/opt/app/etc/", while "/opt/app/" only gains
    // "etc/".
    const bool slash = installDir.endsWith('/') || installDir.endsWith('\\');
    return installDir + (slash ? QString() : QStringLiteral("/")) + QStringLiteral("etc/");
}

QString ConnectionSettingsPath(const QString& installDir) {
    return ConnectionSettingsFolder(installDir) + QStringLiteral("settings.dat");
}

TConnectionParams ReadConnectionSettingsFile(const QString& fileName) {
    const IniFileSnapshot file(fileName);
    auto read = [&](const char* key, const QString& def = QString()) {
        return file.value(kLogin, QLatin1String(key), def);
    };
    TConnectionParams p;
    p.hostName = read("DBSERVER");
    p.database = read("DBNAME");
    p.user = read("USERNAME");
    p.password = UnscrambleValue(read("PASSWORT"));
    // A missing key means "mysql"; any other text, including "MySQL", selects Firebird.
    p.mySql = read("DB_PROTOKOLL", QStringLiteral("mysql")) == QLatin1String("mysql");
    p.useSSL = StrToBoolDef(read("UseSSL"), false);
    p.sslKey = read("SSL_ClientKey");
    p.sslCert = read("SSL_ClientCert");
    p.sslCa = read("SSL_ClientCA");
    return p;
}

QString ReadConnectionSettingsPort(const QString& fileName) {
    return ReadIniValue(fileName, kLogin, QStringLiteral("DBPORT"), QString());
}

void WriteConnectionSettingsFile(const QString& fileName, const TConnectionParams& params) {
    const std::pair<const char*, QString> keys[] = {
        {"DBSERVER", params.hostName},
        {"DBNAME", params.database},
        {"USERNAME", params.user},
        {"PASSWORT", ScrambleValue(params.password)},
        {"UseStandardVerb", BoolToStr(false)},
        {"UseSSL", BoolToStr(params.useSSL)},
        {"SSL_ClientKey", params.sslKey},
        {"SSL_ClientCert", params.sslCert},
        {"SSL_ClientCA", params.sslCa},
        {"DB_PROTOKOLL", ProtocolName(params.mySql)},
    };
    // Keys are written one call at a time, so when a later key fails, the earlier ones are already
    // in the file.
    for (const auto& [key, value] : keys) {
        if (!WriteIniValue(fileName, kLogin, QLatin1String(key), value))
            throw Exception(
                Messages::format("INSTALL_SETTING_NOT_WRITTEN", {QLatin1String(key), fileName}));
    }
}
