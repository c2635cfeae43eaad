#pragma once
// The connection settings file etc/settings.dat of an installation: how the installed application
// and the update reach the product's database. One section DBLOGIN with, in the order they are
// written, DBSERVER, DBNAME, USERNAME, PASSWORT (scrambled; empty for an empty password),
// UseStandardVerb=False, UseSSL, SSL_ClientKey, SSL_ClientCert, SSL_ClientCA and DB_PROTOKOLL
// ("mysql" or "firebird-1.5"); and DBPORT, which the setup never writes: an administrator adds it
// for a server on another port. The installation writes the file, the update page and the
// installed application read it, the uninstaller removes it, all of them through this file.

#include <QString>

#include "db/ConnectionSetup.h"

// The folder "etc" of the installation directory installDir (a separator is added when missing),
// with its trailing '/'.
QString ConnectionSettingsFolder(const QString& installDir);
// The settings file settings.dat in that folder.
QString ConnectionSettingsPath(const QString& installDir);

// The connection that the settings file fileName names, read once: the password unscrambled
// (empty when it does not unscramble); MySQL unless DB_PROTOKOLL holds a text other than "mysql"
// (letter case counts); SSL as UseSSL says, whatever the protocol (false when it is no boolean).
// A missing or unreadable file gives empty texts, MySQL and no SSL.
TConnectionParams ReadConnectionSettingsFile(const QString& fileName);
// DBPORT of the settings file fileName as written; empty when missing.
QString ReadConnectionSettingsPort(const QString& fileName);

// Writes the keys of params, the password scrambled, into the settings file fileName in the order
// above: a key that is there is replaced in place, other keys stay; a missing file is created, its
// folder must exist. Raises `Exception` naming the first key that cannot be written.
void WriteConnectionSettingsFile(const QString& fileName, const TConnectionParams& params);
