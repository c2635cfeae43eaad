#pragma once
// The connection settings file etc/settings.dat of an installation: how the installed application
// and the update page reach the product's database. One section DBLOGIN with, in this order,
// DBSERVER, DBNAME, USERNAME, PASSWORT (scrambled; empty for an empty password),
// UseStandardVerb=False, UseSSL, SSL_ClientKey, SSL_ClientCert, SSL_ClientCA and DB_PROTOKOLL
// ("mysql" or "firebird-1.5"). The file holds the password, so it is readable by its owner alone.

#include <QString>

#include "db/ConnectionSetup.h"

// The settings file of the installation directory installDir (trailing separator).
QString ConnectionSettingsPath(const QString& installDir);

// Writes the connection settings of params into installDir's settings file, creating the folder
// "etc". An existing file is updated key by key and made readable by its owner alone. Shows its
// own messages (a folder that cannot be created, a file that cannot be written, a password that
// cannot be stored) and answers false after them.
[[nodiscard]] bool WriteConnectionSettings(const QString& installDir,
                                           const TConnectionParams& params);
