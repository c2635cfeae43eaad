#pragma once
// The initial data of a database: the first fire brigade, the administrator, the parameter rows,
// the system entries of the lookup tables, the counter reservations of those tables and the links
// of ranks and hose types to the fire brigades. Every row is looked up by its key first and only
// added when missing (contact types and print areas get their names back), so the same run serves
// a new installation and an update and never touches user data. The rows are listed as data in
// InitialData.cpp.

#include <QString>

#include "db/ConnectionSetup.h"
#include "ui/RunProgress.h"

class TZConnection;

// The number of the first fire brigade.
inline constexpr int kInitialFeuerwehr = 10000000;
// The first number users' entries of a lookup table get; the system rows lie below it.
inline constexpr int kLookupCounterStart = 1000;

// Writes all initial data on the open connection and commits it. The current fire brigade of
// gSystemVar is 10000000 during the run and restored afterwards. An error ends the run: it is
// shown, the run's changes are rolled back and the answer is false.
[[nodiscard]] bool CreateInitialData(TZConnection& connection);

// The run's step: status "Setze Standardwerte ...", a working connection, CreateInitialData.
// A connection that does not open is reported and answers false.
[[nodiscard]] bool WriteInitialData(const TConnectionParams& params, RunProgress& progress);

// Adds fire brigade number with its four names when it is missing (existing names stay).
// Raises Exception.
void InsertFeuerwehr(TZConnection& connection, int number, const QString& bezeichnung,
                     const QString& dienststelle, const QString& feuerwehr,
                     const QString& feuerwehrArt);
// Adds the parameter row of user to SYSUSERPARAMS when missing (with the current fire brigade).
// True when it exists or was posted. Raises Exception.
[[nodiscard]] bool EnsureUserParams(const QString& user, TZConnection& connection);
// Adds the system parameter set id to SYSPARAMS when missing. True when it exists or was posted.
// Raises Exception.
[[nodiscard]] bool EnsureSysParams(const QString& id, TZConnection& connection);
// Gives user the right on date category; true when a right was added (false when it existed or
// on any error, which is not shown). Commits when commit is set and a right was added.
[[nodiscard]] bool GrantTerminKategorie(const QString& user, int category, bool commit,
                                        TZConnection& connection);
// Mode "ADD": links every rank of KRVDIENSTGRADE to fire brigade number (text) where the link is
// missing. Answers the result of the last row written (true when nothing was missing); false on
// an error, which is not shown.
[[nodiscard]] bool SetDienstgradeFeuerwehr(const QString& mode, TZConnection& connection,
                                           const QString& feuerwehrNummer);
// The same for the hose types of KRVSCHLAUCHARTEN and KRVSCHLAUCHARTEN_FEUERWEHREN.
[[nodiscard]] bool SetSchlauchartenFeuerwehr(const QString& mode, TZConnection& connection,
                                             const QString& feuerwehrNummer);
