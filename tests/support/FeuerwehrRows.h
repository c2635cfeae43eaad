#pragma once
// Rows for the fire brigade choice: the search definition KRVFEUERWEHRENSUCHE and a few fire
// brigades, inserted into a product schema.

#include <QString>
#include <QStringList>

// The statements that insert the search definition and three fire brigades (9, 4711, 12).
inline QStringList FeuerwehrRows() {
    return {QStringLiteral("insert into SYSSUCHEK (ID, FORMCAPTION) values "
                           "('KRVFEUERWEHRENSUCHE', 'Feuerwehren suchen')"),
            QStringLiteral("insert into SYSSUCHEP (ID, FELD, FELDBEZ, LAENGE, ALIGNMENT, FELD_POS) "
                           "values ('KRVFEUERWEHRENSUCHE', 'ID', 'Nummer', 60, 'RIGHT', 1)"),
            QStringLiteral("insert into SYSSUCHEP (ID, FELD, FELDBEZ, LAENGE, ALIGNMENT, FELD_POS) "
                           "values ('KRVFEUERWEHRENSUCHE', 'BEZEICHNUNG', 'Bezeichnung', 200, "
                           "'LEFT', 2)"),
            QStringLiteral("insert into SYSSUCHEP (ID, FELD, FELDBEZ, LAENGE, ALIGNMENT, FELD_POS) "
                           "values ('KRVFEUERWEHRENSUCHE', 'DIENSTSTELLE', 'Gemeinde', 150, "
                           "'LEFT', 3)"),
            QStringLiteral("insert into KRVFEUERWEHREN (ID, BEZEICHNUNG, DIENSTSTELLE, FEUERWEHR) "
                           "values (4711, 'Freiwillige Feuerwehr', 'Musterstadt', 'Löschzug Süd')"),
            QStringLiteral("insert into KRVFEUERWEHREN (ID, BEZEICHNUNG, DIENSTSTELLE, FEUERWEHR) "
                           "values (12, 'Werkfeuerwehr', 'Hafen 100%', 'Nord')"),
            QStringLiteral("insert into KRVFEUERWEHREN (ID, BEZEICHNUNG, DIENSTSTELLE, FEUERWEHR) "
                           "values (9, 'Freiwillige Feuerwehr', 'Hafen', 'Mitte')")};
}
