#pragma once
// The data migration of an update. The database schema is not altered in place: the data is
// carried over instead.
//
//   user backup       every product table into a packed bundle (<name>.exp / <name>.dat) under a
//                     name the user chooses in the save dialog "Exportdatei" (optional);
//   migration export  every product table into the loose bundle SetupImpExp/imtexp.dat of the
//                     installation directory (a folder of the account that runs the update alone,
//                     mode 0700);
//   schema step       every product table and view removed and the schema built anew from the
//                     new version's script Datenbank/MYSQL_KORVANA.SQL or FB_KORVANA.SQL;
//   migration import  the loose bundle back into the new tables in one transaction, value by
//                     column name, each new row first given its default values.
//
// Product tables are those whose names begin with KRV, SYS or LGR (letter case ignored); every
// other table of the database is left alone. Each operation shows its own messages and answers
// true or false; none lets an exception escape. The export and the import close the shared
// connection when they end, the MySQL schema step leaves it open.
//
// Snapshots are streamed: neither side holds a whole table in memory. The import writes its rows
// in batches (multi-row inserts of literals on MySQL, EXECUTE BLOCK prepared once per table on
// Firebird); while the connection's thread executes them, a worker thread reads and encodes the
// next rows. To a MySQL server on the same machine (a loopback host) the export and the import
// talk without the compressed protocol, which there costs only processor time.

#include <QMap>
#include <QString>
#include <QStringList>
#include <functional>

#include "db/ConnectionSetup.h"

class Ask;
class RunProgress;
class TZConnection;

// What the operations of a migration work with: the update's connection fields, its shared
// connection and its two progress displays.
struct MigrationContext {
    // The page's connection fields (server, database, user, password, server kind, SSL).
    TConnectionParams params;
    // The installation directory, with a trailing '/'.
    QString installDir;
    // The update's shared connection; the operations configure, open and close it.
    TZConnection* connection = nullptr;
    // The status label and the overall bar (lbGesstatus, pgbGesStatus): one step per table.
    RunProgress* overall = nullptr;
    // The bar of the current table or script (pgbAktStatus); its status text is not shown.
    RunProgress* current = nullptr;
};

// The migration directory: installDir followed by "SetupImpExp/".
QString MigrationDirectory(const QString& installDir);
// The loose bundle index of the migration: MigrationDirectory followed by "imtexp.dat".
QString MigrationIndexPath(const QString& installDir);

// The user backup: asks ask for a file name (the save dialog "Exportdatei" for a bundle,
// "*.exp"); a cancelled dialog writes nothing and counts as success. Writes the packed bundle
// <name>.exp / <name>.dat (the chosen name with its extension replaced; both, and their work
// files, mode 0600) and shows through ask
// "Sicherung der Datenbank erfolgreich beendet?" or "Sicherung der Datenbank fehlerhaft beendet!".
// An existing bundle of that name is replaced only when the new one is complete.
[[nodiscard]] bool ExportUserBackup(const MigrationContext& context, Ask& ask);

// The migration export: writes every product table into the loose bundle of the migration
// directory (created when missing; made this account's alone, mode 0700, with snapshots and
// index 0600). Shows no message on success.
[[nodiscard]] bool ExportMigrationData(const MigrationContext& context);

// The schema step for the server kind of context.params: the update's twin of the database
// creation of an installation, with the new script of the installation directory. On MySQL it
// drops every product table and VIEW_KRV view of the schema and runs the script without its
// CREATE DATABASE line and grants, on the shared connection, which it leaves open. On Firebird
// it creates the database file anew and runs the script on the connection that created it.
// Sets the status "Datenbank erfolgreich erstellt" on success.
[[nodiscard]] bool RunSchemaStep(const MigrationContext& context);

// The name of the migration import's worker thread, which reads, fills and encodes the rows of
// a table while the connection's thread executes them; it ends before its table's import does.
inline constexpr const char* kImportThreadName = "korv-import";

// The migration import: fills the product tables of the new schema from the loose bundle of the
// migration directory, in one transaction (committed only when every table arrived). For each
// entry: a table the new schema lacks is skipped silently, while any other error in opening a
// table fails the import with a message; the table's rows are deleted; the snapshot's rows are
// inserted, each row first given SetDefaultValues, then every non-empty value assigned to the
// column of the same name (letter case ignored; blanks removed for 64-bit integer columns). A
// snapshot that cannot be read stops the import with a message naming the table, instead of
// leaving its table empty. Status and messages name the table as the bundle does (its file name
// up to the first '.', letter case kept).
[[nodiscard]] bool ImportMigrationData(const MigrationContext& context);

// What the old database held, as its migration export shows it: the columns of each of tables
// (upper case) as its snapshot lists them, upper case, by table; a table the export does not
// hold is left out. Only the snapshots' column lists are read. Raises `Exception` when the index
// or one of these snapshots cannot be read.
QMap<QString, QStringList> MigrationExportColumns(const QString& installDir,
                                                  const QStringList& tables);
