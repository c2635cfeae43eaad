#pragma once
// The connection settings step of an installation: writes etc/settings.dat (its keys:
// db/ConnectionSettingsFile.h), how the installed application and the update page reach the
// product's database. The file holds the password, so it is readable by its owner alone.

#include <QString>

#include "db/ConnectionSetup.h"

// Writes the connection settings of params into installDir's settings file, creating the folder
// "etc". An existing file is updated key by key and made readable by its owner alone. Shows its
// own messages (a folder that cannot be created, a file that cannot be written, a password that
// cannot be stored) and answers false after them.
[[nodiscard]] bool WriteConnectionSettings(const QString& installDir,
                                           const TConnectionParams& params);
