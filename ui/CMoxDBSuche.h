#pragma once
// TMoxDBSuche: the maker's database search form ("Suchen"). It shows the rows of one table in a
// grid whose columns come from a search definition, lets the user narrow them with a search text
// and take one row over.
//
// Page commands (SendParams; names in any letter case):
//   GRIDDEF=<search definition>   lays out the grid through LoadColumns
//   UserDefGridAnzeige=<fields>   comma-separated fields the grid is limited to (optional)
//   TABNAME=<table>               the table searched
//   KEYFIELDS=<NAME=,...>         the key fields to answer, as comma text of NAME= lines
//   ORDERBY_WHERE=<columns>       the sort order
//   USEFILTER=True|False          whether the search text box is offered
//   WHERE=<condition>             an extra condition (SQL, given by the program, never by a user)
// Receiving them shows the rows at once. "Übernehmen" (or a double click on a row) closes the
// form with the modal result OK (QDialog::Accepted) and OutParams holding one line NAME=value
// per key field of the chosen row; "Abbrechen" or the close box gives another result.
//
// The search text matches every shown column (letter case ignored, any part of the value); it is
// sent as a statement parameter, never as SQL text.

#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>
#include <functional>

#include "ui/CMoxControls.h"
#include "ui/CMoxForm.h"

class TZConnection;

class TMoxDBSuche : public TMoxForm {
    Q_OBJECT
  public:
    // Lays out the grid's columns from a search definition: grid, definition, field filter, form.
    using ColumnLoader = std::function<void(QTableWidget* grid, const QString& searchId,
                                            const QString& fieldFilter, QWidget* searchForm)>;

    // An empty search form owned by owner.
    explicit TMoxDBSuche(QWidget* owner = nullptr);

    // The connection the table is read through (set before the commands are sent).
    TZConnection* Connection = nullptr;
    // Lays out the grid from GRIDDEF (set before the commands are sent); without one, or when the
    // definition gives no columns, the grid shows the key fields.
    ColumnLoader LoadColumns;

    // "Suchbegriff:" and the search text.
    QLabel* lbSuche;
    QLineEdit* edSuche;
    // "Suchen": runs the search with the text.
    TMoxBitBtn* btSuchen;
    // The rows found.
    QTableWidget* dbgSuche;
    // "Übernehmen": takes the selected row over.
    TMoxBitBtn* btUebernehmen;
    // "Abbrechen": leaves the form.
    TMoxBitBtn* btAbbrechen;

    // Reads the table again with the current search text; a failure is reported and leaves the
    // grid empty.
    void btSuchenClick();
    // Takes the selected row over (nothing happens while no row is selected).
    void btUebernehmenClick();

  private:
    void MoxFormGetFormParam(QObject* sender, const StringList* params);
    QStringList ShownFields() const;
    QString SelectStatement(const QStringList& fields, bool filtered) const;
    void UpdateButtons();

    QString tableName_;
    QStringList keyFields_;
    QString orderBy_;
    QString where_;
    QList<StringList> rowKeys_;  // the key lines of each grid row
};
