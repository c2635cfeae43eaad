#pragma once
// The version record: the row "DEF" of SYS_PRG_DB_VERSION, which tells with which program and
// database version a database was last installed or updated. Its values come from the version
// file VERSION.TXT of the installation directory (section VERSION: PRG_VERSION, DB_VERSION,
// PRG_BUILD_NR, DB_BUILD_NR). The build number read before an update decides which
// post-migration checks run (the build gate).

#include <QList>
#include <QString>

#include "db/ConnectionSetup.h"

// Writes the version record from the version file of installDir (trailing '/') on a working
// connection of its own: versions and build numbers, also when the installation writes it (a
// database made by a package's script is of that package's build). The row is edited when it
// exists (FIRST_* stay) and created otherwise. A connection that does not open is reported and
// answers false; a failing write is rolled back, reported and answers false.
[[nodiscard]] bool WriteVersionRecord(const TConnectionParams& params, const QString& installDir);

// The four texts of the version record.
struct TVersionRecord {
    QString prgVersion, dbVersion, prgBuildNr, dbBuildNr;
};

// Reads the version record into record before an update. A database without a row "DEF" answers
// true with all four texts empty (build 0). A connection or query error, or several rows "DEF",
// leave the texts empty, show a message that the update stops and answer false: the checks of an
// unknown build must not run on the brigade's data.
[[nodiscard]] bool ReadVersionRecord(const TConnectionParams& params, TVersionRecord& record);

// The post-migration checks the build gate can choose, in the order they run.
enum class PostMigrationCheck {
    StockRecount,       // below build 1110
    InvoicingOffice,    // below build 1200: invoicing office of cost accounting
    OwnHydrantNumbers,  // below build 1210
    DigitalFileKeys,    // below build 1250: digital file keys and document pool categories
};

// The build gate: the checks whose threshold the previous build number (PRG_BUILD_NR read before
// the migration; empty counts as 0) is strictly below, in running order. A number that is not a
// whole number chooses none.
QList<PostMigrationCheck> ChecksForBuild(const QString& previousBuildNr);

// The path of the file named fileName in folder dir (trailing '/'), letter case ignored: the
// exact name when it exists, else the first entry whose name matches without regard to case,
// else dir + fileName.
QString PathIgnoringCase(const QString& dir, const QString& fileName);
