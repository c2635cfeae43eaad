#pragma once
// The two data modules of the setup. gDatamodul (TgDatamodul): fire brigade names, the exception
// report. gDBModul (TgDBModul): connection test, record operations with audit stamps, lookups,
// number counters and the three connections KRVDatabase, KRVCounter and KRVCounter2. The program
// creates gDatamodul first, then gDBModul; each constructor makes its object the global instance
// (when none is set) and the destructor clears it again.

#include <QObject>
#include <QString>
#include <exception>

#include "db/ConnectionSetup.h"
#include "db/SystemVar.h"
#include "sql/DataSet.h"
#include "sql/ZConnection.h"
#include "sql/ZQuery.h"
#include "util/StringList.h"

class QTableWidget;
class QWidget;

// The data module of connections, record operations and counters.
class TgDBModul : public QObject {
  public:
    // The module with its three closed connections (auto-commit on, read committed).
    explicit TgDBModul(QObject* owner = nullptr);
    // Closes the connections.
    ~TgDBModul() override;

    // The connection of lookups, parameters and search definitions.
    TMoxZConnection* KRVDatabase;
    // The connection numbers are drawn on.
    TMoxZConnection* KRVCounter;
    // A second counter connection (unused by the setup).
    TMoxZConnection* KRVCounter2;

    // True when a connection with params opens (the settings of ConfigureTestConnection). A
    // failure is shown through ReportException only when showError is true. Never leaves a
    // connection open.
    [[nodiscard]] bool TestConnection(const TConnectionParams& params, bool showError);

    // Starts a new row: insert into an empty result at its end, append otherwise.
    [[nodiscard]] bool AppendRecord(TDataSet& dataSet);
    // Makes the dataset ready for changes (edit the current or last row; insert into an empty one).
    [[nodiscard]] bool EditRecord(TDataSet& dataSet);
    // Deletes the current row if there is one.
    [[nodiscard]] bool DeleteRecord(TZQuery& query);
    // Stamps (FIRST_* when empty, LAST_* always) and posts a row being inserted or edited.
    [[nodiscard]] bool PostRecord(TDataSet& dataSet);
    // Commits the connection's transaction (nothing to do with auto-commit on).
    [[nodiscard]] bool CommitConnection(TZConnection& connection);
    // Rolls the connection's transaction back (nothing to do with auto-commit on).
    [[nodiscard]] bool RollbackConnection(TZConnection& connection);

    // Reads one row of tableName by key lines ("NAME=value","TYP=INTEGER|STRING|BOOLEAN|FLOAT")
    // on KRVDatabase. On entry fields names the columns, on return it holds NAME=value lines;
    // true only when exactly one row matched (else fields comes back empty). Shows nothing.
    [[nodiscard]] bool LookupRecord(const QString& tableName, const StringList& keyLines,
                                    StringList& fields);

    // Draws the next number of counter name on KRVCounter and commits it; -1 when nothing was
    // drawn (empty name, closed connection, any error).
    double DrawCounter(const QString& name);
    // The same draw on connection, without commit or roll-back; -1 on any error.
    double DrawCounterOnConnection(const QString& name, TZConnection& connection);

    // Fills the default values of the new row of tableName (db/DefaultValues.h).
    void SetDefaultValues(const QString& tableName, TDataSet& dataSet);
};

// The data module of fire brigade names and the exception report.
class TgDatamodul : public QObject {
  public:
    // The module.
    explicit TgDatamodul(QObject* owner = nullptr);
    // Clears the global instance when it is this one.
    ~TgDatamodul() override;

    // Reads DIENSTSTELLE, FEUERWEHR and FEUERWEHRART of fire brigade number (outputs cleared
    // first); true when it exists. Errors give false.
    [[nodiscard]] bool ReadFeuerwehr(int number, QString& dienststelle, QString& feuerwehr,
                                     QString& feuerwehrArt);
    // "BEZEICHNUNG DIENSTSTELLE FEUERWEHR" of fire brigade number; empty when not found.
    QString FeuerwehrBezeichnung(int number);
    // Shows an unexpected error (EAbort is ignored).
    void ReportException(const std::exception& error);

    // Reads a system, user or derived parameter (db/Parameters.h).
    [[nodiscard]] bool ReadParam(const QString& name, QString& value,
                                 const QString& user = QString());
    // Makes a search grid's columns from a search definition (db/Parameters.h).
    void LoadSearchColumns(QTableWidget* grid, const QString& searchId, const QString& fieldFilter,
                           QWidget* searchForm);
    // Writes the initial data of a database on the open connection (db/InitialData.h).
    [[nodiscard]] bool CreateInitialData(TZConnection& connection);
    // "BUSY" shows the hourglass cursor, anything else restores the normal one.
    void SetBusyCursor(const QString& text);
};

// The data module of connections, record operations and counters.
extern TgDBModul* gDBModul;
// The data module of fire brigade names and the exception report.
extern TgDatamodul* gDatamodul;
