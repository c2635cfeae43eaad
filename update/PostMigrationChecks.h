#pragma once
// The repairs an update makes after the migration import, when the version record has been
// written. The service ranks of every fire brigade are linked after every database update; the
// four gated checks run only when the installation being replaced is older than the build that
// changed the data (the build gate of db/VersionRecord.h, from PRG_BUILD_NR read before the
// migration).
//
// Each check works on a working connection of its own with the page's connection fields, in one
// transaction: committed when nothing failed, else rolled back. Rows are changed with EditRecord
// and PostRecord, so a repaired row carries the time of the update in its LAST_ stamps. Each
// check shows its own messages and answers true or false; none lets an exception escape.

#include <QMap>
#include <QString>
#include <QStringList>

#include "db/ConnectionSetup.h"
#include "db/VersionRecord.h"

class RunProgress;

// The columns the old database already had, as its migration export shows them: column names by
// table, both upper case. A check that fills a column that older versions lacked passes over a
// table whose column was there already, since its contents are then the brigade's. Empty: every
// such column is new.
using ColumnsBefore = QMap<QString, QStringList>;

// Links every service rank to every fire brigade of KRVFEUERWEHREN (SetDienstgradeFeuerwehr,
// mode "ADD"), stopping at the first failure, then commits. A database without fire brigades
// succeeds. No status text of its own.
[[nodiscard]] bool SetFeuerwehrDienstgrade(const TConnectionParams& params);

// Stock recount (below build 1110), status "Überprüfe Lagerbestände ...": the current stock of
// each row of KRVLAGERORTEBESTAND includes the allocations of KRVLAGERORTEBESTAND_ZUTEIL that
// point to it, BESTANDZUGETEILT is their sum and VERFUEGBARBESTAND the rest. An allocation
// whose stock row is missing or not unique, or one whose values do not read as whole numbers
// (or whose sums would not fit), is passed over; a statement that fails fails the check.
// Passed over as a whole when the old KRVLAGERORTEBESTAND had BESTANDZUGETEILT: its stock
// already counts the allocations.
[[nodiscard]] bool CheckLagerbestaende(const TConnectionParams& params, RunProgress& progress,
                                       const ColumnsBefore& before = {});

// Invoicing office (below build 1200), status "Überprüfe Kostenabrechnung ...": positions and
// invoice texts of each cost accounting head whose RECHNUNGSSTELLE is -1 get the head's
// FEUERWEHRNUMMER.
[[nodiscard]] bool CheckKostenabrechnung(const TConnectionParams& params, RunProgress& progress);

// Own hydrant numbers (below build 1210), status "Überprüfe Hydranten ...": EIGENE_HYDRANR of
// every hydrant := HYDRANT_NR. Passed over when the old KRVHYDRANTEN had EIGENE_HYDRANR.
[[nodiscard]] bool CheckHydranten(const TConnectionParams& params, RunProgress& progress,
                                  const ColumnsBefore& before = {});

// Digital file keys and document pool (below build 1250): every operation and duty plan gets the
// next number of its counter (KRVEINSAETZE_DIGIAKTE, KRVDIENSTPLAN_DIGIAKTE, drawn inside the
// check's transaction) as DIGIAKTE_KEY; serial letters with a category and no fire brigade get
// the current fire brigade (gSystemVar.FeuerwehrNummer). Each of the three tables is passed over
// when the old one had the column (DIGIAKTE_KEY, KATEGORIE_KRVNR). A counter that cannot deliver
// a number is named and fails the check.
[[nodiscard]] bool CheckDigitalAkten(const TConnectionParams& params, RunProgress& progress,
                                     const ColumnsBefore& before = {});

// Runs one of the checks above.
[[nodiscard]] bool RunPostMigrationCheck(PostMigrationCheck check, const TConnectionParams& params,
                                         RunProgress& progress, const ColumnsBefore& before = {});

// The gated checks of the update run: the checks ChecksForBuild(previousBuildNr) chooses, one
// after the other whatever the one before answered; false when any of them failed. A previous
// build number that is not a whole number runs none and succeeds. Without a previous build
// number (no version record, or one without a build) the database may be of any build: then the
// migration export of installDir (trailing '/') tells which of the filled columns the old
// database had (ColumnsBefore); an export that cannot be read is reported and fails the step.
[[nodiscard]] bool RunGatedChecks(const TConnectionParams& params, const QString& previousBuildNr,
                                  const QString& installDir, RunProgress& progress);
