#pragma once
// Import of the shipped system data into a new or updated database: the search definitions
// (bundle "Datenbank/SYSSUCHE.EXP/.DAT", every row of their tables replaced) and the system print
// layouts ("Datenbank/LGRDRUCKLAYOUT.EXP/.DAT", only the rows with MANDANT = -1 and
// KZ_SYSTEM = 'T' replaced, the layouts of users kept). The bundle files are found in the folder
// without regard to letter case. Each step opens a working connection, shows its own messages and
// answers whether it succeeded.

#include <QString>

#include "db/ConnectionSetup.h"
#include "ui/RunProgress.h"

// How the update's import differs from the installation's.
struct SystemImportOptions {
    // One transaction for the whole bundle, committed after the last entry or rolled back when
    // any entry failed (the update's search definitions); false: one transaction per table.
    bool singleTransaction = false;
    // Move the bar of progress with each row of the current table (range: its rows).
    bool rowProgress = false;
    // A second display whose bar counts the tables of the bundle (null: none).
    RunProgress* overall = nullptr;
};

// Which rows of its target tables a bundle replaces.
enum class SystemImportScope {
    AllRows,     // every row of each target table (search definitions)
    SystemRows,  // the rows with MANDANT = -1 and KZ_SYSTEM = 'T' (print layouts)
};

// The installation's import of the search definitions (status "Aktiviere Systemsuche...").
// The update's twin passes its differences in options.
[[nodiscard]] bool ImportSystemSearches(const TConnectionParams& params, const QString& installDir,
                                        RunProgress& progress,
                                        const SystemImportOptions& options = {});

// The installation's import of the system print layouts (status
// "Aktiviere System-Drucklayouts...").
// The update's twin passes its differences in options.
[[nodiscard]] bool ImportSystemPrintLayouts(const TConnectionParams& params,
                                            const QString& installDir, RunProgress& progress,
                                            const SystemImportOptions& options = {});

// Imports the packed bundle indexPath/containerPath: for each entry the rows of scope in its
// target table are replaced by the entry's rows, with the default values of new rows filled
// first. statusText is shown per table. A missing index is reported, not read as a bundle
// without entries. Shows its messages; answers whether every table was imported.
[[nodiscard]] bool ImportSystemBundle(const TConnectionParams& params, const QString& indexPath,
                                      const QString& containerPath, SystemImportScope scope,
                                      const QString& statusText, RunProgress& progress,
                                      const SystemImportOptions& options = {});
