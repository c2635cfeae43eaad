#pragma once
// Default values of new rows. Every writer of a new row calls SetDefaultValues right after it has
// started the row and before it assigns its own fields. The defaults live in one table keyed by
// table name; every table, listed or not, finally gets the four audit stamps.

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

class TDataSet;

// Where a default value comes from and how it is assigned.
enum class DefaultKind {
    False,                 // boolean false
    True,                  // boolean true
    Integer,               // the whole number `number`
    Float,                 // floating-point zero
    Text,                  // the text `text` (the database converts it where the column is numeric)
    Today,                 // today's date, date part only
    Now,                   // the current date and time
    FireBrigade,           // FeuerwehrNummer of gSystemVar
    DefaultStore,          // StdLager of gSystemVar
    DefaultStoreLocation,  // StdLagerort of gSystemVar
    Counter,               // the next number of the counter named `text` (-1 when none is drawn)
    FalseIfEmpty,          // boolean false, only when the field reads as empty text
    InvoicingOffice,       // the current user's parameter RECHNUNGSSTELLE, as text, when it is read
};

// One default: a field and its value.
struct DefaultValue {
    // The column name.
    const char* field;
    // How the value is made.
    DefaultKind kind;
    // The number of an Integer default.
    int number = 0;
    // The text of a Text default, the counter name of a Counter default.
    const char* text = nullptr;
};

// The defaults of a table (name in any letter case) in assignment order, without the stamps;
// empty for a table that gets only the stamps.
const QList<DefaultValue>& TableDefaults(const QString& tableName);

// Every table that the defaults name explicitly (also those that get only the stamps), upper case.
QStringList TablesWithDefaults();

// Fills the defaults of tableName into the current row of dataSet when that row is a new one
// (insert state), then the stamps FIRST_TIME, LAST_TIME (now), FIRST_DATE, LAST_DATE (today).
// A field the table lacks, or any other error, silently ends the assignments at that point,
// stamps included. Never throws.
void SetDefaultValues(const QString& tableName, TDataSet& dataSet);

// Runs a call of the defaults that needs the database (a counter draw, a parameter read) where
// the database may be used, returns when it is done and raises what it raised.
using DatabaseCallRunner = std::function<void(const std::function<void()>& call)>;

// While it lives, the defaults filled on the thread that made it hand their database calls to
// runner (a thread that writes rows for a connection owned by another thread); without one they
// run directly. Scopes nest; each is destroyed on the thread that made it.
class DatabaseCallsThrough {
  public:
    // Routes the database calls of this thread's defaults through runner.
    explicit DatabaseCallsThrough(DatabaseCallRunner runner);
    // Restores the routing that was in place before.
    ~DatabaseCallsThrough();
    DatabaseCallsThrough(const DatabaseCallsThrough&) = delete;
    DatabaseCallsThrough& operator=(const DatabaseCallsThrough&) = delete;

  private:
    DatabaseCallRunner runner_;
    const DatabaseCallRunner* previous_;
};
