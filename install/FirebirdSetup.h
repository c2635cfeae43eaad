#pragma once
// The Firebird server on this machine: the offer to install it when none is registered, the
// start of its own installer from the installation directory, and the folder of a new database
// file that the server, running under its own account, must be able to create.

#include <QString>

#include "db/ConnectionSetup.h"

// The server's installer, one of the package's program files at the top of the installation.
inline constexpr char kFirebirdInstaller[] = "firebirdserver1-5.exe";
// The installer's argument text, exactly as it is handed to StartProgram.
inline constexpr char kFirebirdSetupArguments[] =
    " /SP- /VERYSILENT /NORESTART /COMPONENTS=\"SuperServerComponent, ServerComponent, "
    "ClientComponent\" ";

// True when a Firebird server is registered on this machine (DefaultInstance of
// "SOFTWARE\Firebird Project\Firebird Server\Instances" is not empty).
[[nodiscard]] bool FirebirdServerRegistered();

// Starts the server's installer of installDir without waiting for it. Nothing happens when it is
// missing or cannot be started. Always true.
[[nodiscard]] bool StartFirebirdSetup(const QString& installDir);

// True when host names this machine (empty, "localhost", a loopback address or this machine's
// name), so that a database path given for the server is a path of this machine too.
[[nodiscard]] bool IsLocalHost(const QString& host);

// For a Firebird database file on this machine: creates the file's folder and gives the account
// the server runs under the rights to create the file there (an ACL entry on the folder, never
// rights for everybody). Shows a message that names the folder and what to do when the folder
// cannot be created, the rights cannot be given, or a folder above it blocks the server. True
// when there is nothing to do (MySQL, another machine, the server runs as this user) or the
// folder is ready.
[[nodiscard]] bool PrepareFirebirdDatabaseFolder(const TConnectionParams& params);
