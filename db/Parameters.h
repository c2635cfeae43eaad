#pragma once
// Parameters and search definitions kept in the database. The system parameters are the columns
// of the row "DEF" of SYSPARAMS, the user parameters the columns of the user's row of
// SYSUSERPARAMS; a search definition (SYSSUCHEK head, SYSSUCHEP columns, SYSSUCHEUSER columns
// hidden from a user) lays out the grid of the database search form.
// All of them read through the data module's connection KRVDatabase.

#include <QString>
#include <QStringList>

class QTableWidget;
class QWidget;

// Reads the parameter name (upper case, compared exactly) into value: a system parameter, a user
// parameter of user (empty: the current user, BenutzerID of gSystemVar) or a parameter derived
// from the user's fire brigade. Boolean parameters read as "True" or "False". With KRVDatabase
// closed it answers true and an empty value. It answers false only when the user has no
// parameter row; a system parameter is delivered all the same. A name that matches nothing
// leaves value empty. Never shows a message and never throws.
[[nodiscard]] bool ReadParam(const QString& name, QString& value, const QString& user = QString());

// Makes the grid's columns from the search definition searchId: one column per position of
// SYSSUCHEP in FELD_POS order, except the fields hidden from the current user in SYSSUCHEUSER
// and, when fieldFilter (comma-separated field names, letter case ignored) is not empty, the
// fields it does not name. Each column's header item holds " " + FELDBEZ as its text, FELD as its
// Qt::UserRole data and the ALIGNMENT (CENTER, LEFT, RIGHT) as its text alignment; its width is
// LAENGE. A missing head row is reported (owned by searchForm) and the columns are made all the
// same; with a head row, searchForm (when given) takes FORMCAPTION as its title. Positions that
// are missing altogether are reported too. Other errors end it silently.
void LoadSearchColumns(QTableWidget* grid, const QString& searchId, const QString& fieldFilter,
                       QWidget* searchForm);

// "BUSY" (any letter case) shows the hourglass cursor over the whole application; any other
// text restores the normal cursor.
void SetBusyCursor(const QString& text);
