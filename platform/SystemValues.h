#pragma once
// Registry values that Windows itself keeps and that the setup reads. Our registry answers them
// from the machine when its hive holds none:
// - "Software\Microsoft\Windows\CurrentVersion\Explorer\Shell Folders": under the current
//   user Desktop and Programs, under the local machine Common Desktop and Common Programs; the
//   desktop values are the user's XDG desktop folder, the program values the user's applications
//   folder (our local-machine hive is per user).
// - "SOFTWARE\Firebird Project\Firebird Server\Instances", value DefaultInstance, under the local
//   machine: the folder of the Firebird server installed on this machine, empty when none is.

#include <QString>
#include <optional>

#include "platform/RegistryStore.h"

namespace platform {

// The value Windows would hold for name in keyPath below root, when it is one of the values
// above; nothing for every other value.
std::optional<QString> systemRegistryValue(RootKey root, const QString& keyPath,
                                           const QString& name);

// The folder of the Firebird server installed on this machine, with a trailing '/', found through
// the server's installed files below the system root: an installation from Firebird's own
// packages in /opt/firebird, or the distribution's packages (the server in /usr/sbin, its folder
// /usr/lib/<arch>/firebird/<version>/, the newest version first). Empty when no server is
// installed.
QString installedFirebirdDirectory();

}  // namespace platform
