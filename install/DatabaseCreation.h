#pragma once
// Creation of the product's database from the shipped schema script in the folder "Datenbank" of
// the installation directory: a MySQL schema (created, or emptied of the product's tables and
// views when it exists) or a Firebird database file. The installation runs these steps with
// their defaults; the update's schema step runs the same operations with SchemaStepOptions.
// Every step shows its own messages and answers whether it succeeded.

#include <QDateTime>
#include <QString>

#include "db/ConnectionSetup.h"
#include "ui/RunProgress.h"

class Ask;
class TZConnection;

// How the update's schema step differs from the installation's.
struct SchemaStepOptions {
    // MySQL: run on this connection of the caller (configured and connected by the step as a
    // working connection, auto-commit off) and leave it open at the end; null: a connection of the
    // step's own with auto-commit on, closed at the end.
    TZConnection* sharedConnection = nullptr;
    // Firebird: run the script on the connection that created the database, without the
    // disconnect and second connect.
    bool keepCreatingConnection = false;
    // Let the message queue run after each script line of the Firebird script (MySQL always does).
    bool processMessagesPerLine = false;
    // Set the status "Datenbank konnte nicht erstellt werden" on failure; false leaves the status
    // text as it is.
    bool showFailureStatus = true;
    // Firebird: ask before an existing database file at the path is moved aside (the
    // installation); false moves it aside without a question (the update, after its export).
    bool confirmExistingFirebirdFile = true;
    // Firebird: the new database is written without forced writes from its creation on, so that
    // the script and the data that follow do not wait for the disk page by page. The caller
    // switches them on again and brings the file to the disk once its data are in
    // (EndDeferredFirebirdWrites). Where the owner may not switch them, they stay on.
    bool deferFirebirdWrites = false;
};

// The installation's MySQL step: creates the schema params.database (or, when databaseExists,
// empties it of the product's tables and views), grants params.user all rights on it (see
// GrantStatement; never through an account without a password) and runs
// installDir + "Datenbank/MYSQL_KORVANA.SQL". Status and bar on progress.
// The update's schema step passes its differences in options (and databaseExists = true).
[[nodiscard]] bool CreateMySQLDatabase(const TConnectionParams& params, const QString& installDir,
                                       bool databaseExists, RunProgress& progress,
                                       const SchemaStepOptions& options = {});

// The installation's Firebird step: an existing file at params.database is moved aside (after the
// user agreed to DBCREATE_FB_EXISTS, asked through ask; only for a server on this machine, see
// IsLocalHost, and only a file, never a folder), the server creates the database file, and
// installDir + "Datenbank/FB_KORVANA.SQL" is run in it.
// The update's schema step passes its differences in options.
[[nodiscard]] bool CreateFirebirdDatabase(const TConnectionParams& params,
                                          const QString& installDir, RunProgress& progress,
                                          Ask& ask, const SchemaStepOptions& options = {});

// When the Firebird database of params writes without forced writes (deferFirebirdWrites),
// switches them on again and waits until what the server wrote without them is on the disk (the
// server runs on this machine: the system's cache is written out). Raises Exception with the
// server's message.
void EndDeferredFirebirdWrites(const TConnectionParams& params);

// Drops every product table (name beginning with KRV, SYS or LGR) and product view (VIEW_KRV) of
// the connection's current database, in the server's listing order. The first failure ends the
// drop silently; never throws.
void DropProductTables(TZConnection& connection);

// The name of a product table or view (KRV, SYS, LGR, VIEW_KRV; letter case ignored).
[[nodiscard]] bool IsProductObjectName(const QString& name);

// True when params name a Firebird database file that this machine holds: the server runs on this
// machine and a file (not a folder) lies at the path. Only such a file is an existing database
// that may be moved aside; what lies at the same path here for a server elsewhere is not its file.
[[nodiscard]] bool FirebirdFileOnThisMachine(const TConnectionParams& params);

// The GRANT statement of a new schema: all privileges on schema for user at any host, with the
// grant option. The schema is quoted as an identifier and the user as a text, so neither can end
// the statement.
QString GrantStatement(const QString& schema, const QString& user);

// The path an existing Firebird database file is moved to before a new one is created in its
// place: "<path>.<yyyyMMdd-hhmmss>.bak" with the time given (a number is added while the name is
// taken).
QString FirebirdAsidePath(const QString& path, const QDateTime& when);
