/*
 * Reads parameters and search layouts from the database through the data module's connection
 * KRVDatabase. ReadParam opens the user's row of SYSUSERPARAMS and the row "DEF" of SYSPARAMS. It
 * then takes the column named by name from whichever of three static tables lists that name, and
 * otherwise derives the value from the brigade table KRVFEUERWEHREN. LoadSearchColumns reads the
 * SYSSUCHEK head and the SYSSUCHEP positions that SYSSUCHEUSER does not hide from the current
 * user, and appends one header column per position. SetBusyCursor drives the application's
 * override cursor stack. The TgDatamodul members only forward to these free functions.
 */
#include "db/Parameters.h"

#include <QApplication>
#include <QHeaderView>
#include <QTableWidget>
#include <QTableWidgetItem>
#include <map>

#include "db/DataModules.h"
#include "sql/ZQuery.h"
#include "ui/FMoxMessageDlg.h"
#include "util/Errors.h"
#include "util/Messages.h"
#include "util/StringList.h"

namespace {

// System parameters answered from the row "DEF" of SYSPARAMS; true marks a boolean one.
const std::map<QString, bool>& SystemParameters() {
    // Built once, on the first call. Lookups compare the QString key exactly, so letter case
    // matters. The bool chooses AsBoolean or AsString in ColumnValue.
    static const std::map<QString, bool> params = {
        {"HYDR_CHECKINTERVALL", false},
        {"G26_INTERVALL", false},
        {"PRUEF_PA_REINIGUNG", false},
        {"PRUEF_PA_SICHT_DICHT_FUNK", false},
        {"PRUEF_PA_GRUND", false},
        {"PRUEF_LA_REINIGUNG", false},
        {"PRUEF_LA_SICHT_DICHT_FUNK", false},
        {"PRUEF_WECHSEL_MEMBRAN", false},
        {"PRUEF_LA_GRUND", false},
        {"ATEM_LEISTUNGSINTERVALL", false},
        {"AUSBILDUNGSDIENSTSTD", false},
        {"PRUEF_LUAU_TERMINPLAN", true},
        {"PRUEF_PA_LA_TERMINPLAN", true},
        {"PRUEF_ATEMMASKE_TERMINPLAN", true},
        {"PRUEF_MASKE_REINIGUNG", false},
        {"PRUEF_MASKE_SICHT_DICHT_FUNK", false},
        {"WECHSEL_MASKE_ATEMVENTILSCHEIBE", false},
        {"WECHSEL_MASKE_SPRECHMEMBRAN", false},
        {"PRUEF_FAHRZEUG_TERMINPLAN", true},
        {"PRUEF_GERAETE_TERMINPLAN", true},
        {"PRUEF_DRUCKFLASCHE_TERMINPLAN", true},
        {"PRUEF_FAHRZEUG_TUV", false},
        {"PRUEF_FAHRZEUG_ASU", false},
        {"PRUEF_FAHRZEUG_BREMSEN", false},
        {"PRUEF_FANGLEINEN_TERMINPLAN", true},
        {"PRUEF_FANGLEINEN", false},
        {"PRUEF_BREIGURT_TERMINPLAN", true},
        {"PRUEF_BREITGURT", false},
        {"BOHRBR_CHECKINTERVALL", false},
        {"PRUEF_FAHRZEUG_CHECK", false},
        {"BACKUP_DB_INTERVALL", false},
        {"LAST_BACKUP_DB", false},
        {"PRUEF_KLEIDERK_TERMINPLAN", true},
        {"PRUEF_DME_TERMINPLAN", true},
        {"PRUEF_SCHLAUCH_TERMINPLAN", true},
        {"PRUEF_ABLAUF_FS", true},
        {"MITGLIED_G26_TERMINPLAN", true},
        {"MITGLIED_PA_LEIST_TERMINPLAN", true},
        {"MITGLIED_GEBDAT_TERMINPLAN", true},
        {"MELD_MINBESTAND", true},
        {"MELD_FEHLBESTAND_FAHRZEUG", true},
        {"MAX_ALTER_AKTIVE", false},
        {"MAX_ALTER_JUGEND", false},
        {"PRUEF_MAX_ALTER", true},
    };
    return params;
}

// System parameters answered only when the user has a parameter row (all boolean).
const std::map<QString, bool>& LateSystemParameters() {
    // Unlike SystemParameters, these names are read from systemRow only after the user row has
    // been found, so a user without a parameter row gets no value for them.
    static const std::map<QString, bool> params = {
        {"DIENSTPLAN_TERMINPLAN", true},
        {"ADR_ANSPRECHP_GEBDAT", true},
    };
    return params;
}

// User parameters answered from the user's row of SYSUSERPARAMS; true marks a boolean one.
const std::map<QString, bool>& UserParameters() {
    static const std::map<QString, bool> params = {
        {"AUTOCOMMIT", true},
        {"SHOWHYDRAABSCHNITT", true},
        {"HYDRABSCHNITT_ALPA", false},
        {"HYDRABSCHNITT_COLOR", false},
        {"FIELDFOCUSCOLOR", false},
        {"AUTO_NUM_MITGLIEDER", true},
        {"AUTO_NUM_KLEIDERKAMMER", true},
        {"AUTO_NUM_LAGER", true},
        {"AUTO_NUM_ATEMSCHUTZMASKEN", true},
        {"AUTO_NUM_LUNGENAUTOMAT", true},
        {"AUTO_NUM_EINSATZ", true},
        {"AUTO_NUM_DIENSTPLAN", true},
        {"AUTO_NUM_FAHRZEUGE", true},
        {"AUTO_NUM_ATEMSCHUTZGERAET", true},
        {"AUTO_NUM_GERAETE", true},
        {"AUTO_NUM_HYDRANTEN", true},
        {"AUTO_NUM_DRUCKFLASCHEN", true},
        {"SHOW_NOTIFY_TERMINPAN_MESS", true},
        {"PLAYSOUND_TERIMFAELLIG", true},
        {"SOUNDTOPLAY_TERIMFAELLIG", false},
        {"FEUERWEHRNUMMER", false},
        {"CHECK_INTERVALL_TERMINPLAN", false},
        {"NEXT_TERMINCHECK_IN_MINUTES", false},
        {"AUTO_NUM_FUNKGERAETE", true},
        {"AUTO_NUM_MATERIALIEN", true},
        {"AUTO_NUM_FANGLEINEN", true},
        {"AUTO_NUM_BREIGURT", true},
        {"AUTO_NUM_MELDEEMPFAENGER", true},
        {"EMAIL_AUSGANG_SERVER", false},
        {"EMAIL_AUSGANG_PORT", false},
        {"EMAIL_AUSGANG_USER", false},
        {"EMAIL_AUSGANG_PASSWORT", false},
        {"EMAIL_EINGANG_SERVER", false},
        {"EMAIL_EINGANG_PORT", false},
        {"EMAIL_EINGANG_USER", false},
        {"EMAIL_EINGANG_PASSWORT", false},
        {"EMAIL_HELLONAME", false},
        {"EMAIL_EIGENE_EMAIL", false},
        {"EMAIL_SIGNATUR", false},
        {"KZ_SMTP_AUTH", true},
        {"KZ_USE_POP_AUTH", true},
        {"KZ_USE_SMTP_AUTH", true},
        {"KZ_LOGIN_POP_SMTP", true},
        {"TERMINPLAN_TAG_BEGINN", false},
        {"TERMINPLAN_TAG_ENDE", false},
        {"TERMINPLAN_SHOW_ERL_TERMIN", true},
        {"AUTO_NUM_RECHNUNGSARTEN", true},
        {"RECHNUNGSSTELLE", false},
        {"HANDLEOUTLOOKSYNCCONFLICT", false},
        {"SYNCTERMIN2OUTLOOK", true},
        {"SYNCOUTLOOKRICHTUNG", false},
        {"DEL_TERM_IN_OUTLOOK", true},
        {"DEL_TERM_IN_KORV", true},
        {"AUTO_NUM_ADRESSEN", true},
        {"AUTO_NUM_SCHLAUCH", true},
        {"KZ_CHK_VERSION_PRGSTART", true},
    };
    return params;
}

// Parameters derived from the user's fire brigade (KRVFEUERWEHREN, read by ReadFeuerwehr).
const QStringList kBrigadeNames = {"KRV_GEMEINDE", "KRV_ORTSTEIL", "KRV_ART"};
// Parameters read from the current fire brigade's row of KRVFEUERWEHREN by LookupRecord.
const QStringList kCurrentBrigadeColumns = {"DEFAULT_LAGER", "DEFAULT_LAGERORT",
                                            "EINSATZDAUER_RUNDEN"};

// The data module's connection on which parameters and search definitions are read. Without a
// data module it raises Exception, which ends the reader as a closed connection would.
TZConnection& KrvDatabase() {
    // Both pointers are checked before they are dereferenced. ReadParam checks them itself first,
    // so this throw matters only in LoadSearchColumns, whose catch(...) ends the layout.
    if (gDBModul == nullptr || gDBModul->KRVDatabase == nullptr)
        throw Exception(
            QStringLiteral("The data module with the connection KRVDatabase is missing"));
    return *gDBModul->KRVDatabase;
}

// The value of a parameter column: "True"/"False" for a boolean parameter, else its text.
QString ColumnValue(TDataSet& row, const QString& name, bool boolean) {
    TField& field = row.FieldByName(name);
    return boolean ? BoolToStr(field.AsBoolean()) : field.AsString();
}

// A parameter derived from the user's fire brigade or from the current fire brigade; value stays
// as it is when name is none of them.
void DerivedParameter(const QString& name, TDataSet& userRow, QString& value) {
    const int part = kBrigadeNames.indexOf(name);
    if (part >= 0) {
        QString dienststelle, feuerwehr, art;
        // The brigade comes from the user's FEUERWEHRNUMMER column, not from gSystemVar.
        const int number = userRow.FieldByName(QStringLiteral("FEUERWEHRNUMMER")).AsInteger();
        // A fire brigade that does not exist leaves the names empty: that is the value then.
        if (gDatamodul != nullptr)
            (void)gDatamodul->ReadFeuerwehr(number, dienststelle, feuerwehr, art);
        value = QStringList{dienststelle, feuerwehr, art}.at(part);
        return;
    }
    // These columns come from the row of gSystemVar.FeuerwehrNummer, not from the user's brigade.
    // The key line is comma text whose first item is name=value and whose second item carries the
    // type. For number 7 it is ID=7 with TYP=INTEGER.
    if (kCurrentBrigadeColumns.contains(name)) {
        StringList key;
        key.add(StringList{QStringLiteral("ID=") + QString::number(gSystemVar.FeuerwehrNummer),
                           QStringLiteral("TYP=INTEGER")}
                    .commaText());
        StringList fields{name};
        // gDBModul is dereferenced without a check here; ReadParam has already ensured it is not
        // null. On a match, LookupRecord replaces fields with lines of the form "name=text", which
        // value(name) reads back. On failure, value keeps what it held.
        if (gDBModul->LookupRecord(QStringLiteral("KRVFEUERWEHREN"), key, fields))
            value = fields.value(name);
    }
}

// Opens "select * from <table> where ID=:ID" for id.
void OpenRow(TZQuery& query, const QString& table, const QString& id) {
    // The table name is joined into the statement text, while the id travels as a bound parameter.
    query.SQL.add(QStringLiteral("select * from ") + table + QStringLiteral(" where ID=:ID"));
    query.ParamByName(QStringLiteral("ID")).SetAsString(id);
    query.Open();
}

// The header text alignment named by a search position's ALIGNMENT; false when it names none.
[[nodiscard]] bool TitleAlignment(const QString& text, Qt::Alignment& alignment) {
    // The text is trimmed and upper-cased, so " center " matches too. LEFT and RIGHT add
    // AlignVCenter so that they centre vertically as CENTER does.
    const QString upper = text.trimmed().toUpper();
    if (upper == QLatin1String("CENTER"))
        alignment = Qt::AlignCenter;
    else if (upper == QLatin1String("LEFT"))
        alignment = Qt::AlignLeft | Qt::AlignVCenter;
    else if (upper == QLatin1String("RIGHT"))
        alignment = Qt::AlignRight | Qt::AlignVCenter;
    else
        return false;
    return true;
}

// Shows a search definition error owned by the search form.
void ShowSearchError(QWidget* owner, const QString& text) {
    ShowSystemMessage(owner, text, mkError, Messages::text("BUTTONS_CLOSE"),
                      QStringLiteral("CLOSE"));
}

}  // namespace

bool ReadParam(const QString& name, QString& value, const QString& user) {
    // Cleared first, so every early return that sets nothing leaves an empty value.
    value.clear();
    bool result = true;
    try {
        // The pointers are tested before KrvDatabase() is called, so that call cannot throw here.
        if (gDBModul == nullptr || gDBModul->KRVDatabase == nullptr || !KrvDatabase().Connected())
            return result;  // no data module or a closed connection: true and no value
        const QString userId = user.isEmpty() ? gSystemVar.BenutzerID : user;
        TZQuery userRow(&KrvDatabase());
        // Both rows are opened before the name is looked up, even for a name that no table lists.
        OpenRow(userRow, QStringLiteral("SYSUSERPARAMS"), userId);
        TZQuery systemRow(&KrvDatabase());
        OpenRow(systemRow, QStringLiteral("SYSPARAMS"), QStringLiteral("DEF"));

        const auto system = SystemParameters().find(name);
        // The system value is set before the user row is checked, so a missing user row still
        // delivers it, together with false.
        if (!systemRow.IsEmpty() && system != SystemParameters().end())
            value = ColumnValue(systemRow, name, system->second);
        if (userRow.IsEmpty()) {
            result = false;
            return result;
        }
        const auto userParam = UserParameters().find(name);
        const auto late = LateSystemParameters().find(name);
        // The order of precedence is user parameter, then late system parameter, then derived
        // parameter.
        if (userParam != UserParameters().end()) {
            value = ColumnValue(userRow, name, userParam->second);
        } else if (late != LateSystemParameters().end()) {
            if (!systemRow.IsEmpty()) value = ColumnValue(systemRow, name, late->second);
        } else {
            DerivedParameter(name, userRow, value);
        }
        return result;
    } catch (...) {
        return result;
    }
}

void LoadSearchColumns(QTableWidget* grid, const QString& searchId, const QString& fieldFilter,
                       QWidget* searchForm) {
    try {
        QStringList filter = StringList::fromCommaText(fieldFilter).lines();
        for (QString& f : filter) f = f.toUpper();

        TZQuery head(&KrvDatabase());
        OpenRow(head, QStringLiteral("SYSSUCHEK"), searchId);
        // RecordCount() != 1 covers both a missing head and duplicate heads. The message is shown
        // and the layout goes on.
        if (head.RecordCount() != 1)
            ShowSearchError(searchForm, Messages::format("SEARCH_HEAD_MISSING", searchId));
        else if (searchForm != nullptr)
            searchForm->setWindowTitle(head.FieldByName(QStringLiteral("FORMCAPTION")).AsString());

        // Existing columns are dropped before any new ones are made, so an early return leaves the
        // grid with no columns.
        grid->setColumnCount(0);

        TZQuery positions(&KrvDatabase());
        // The user's ID travels as a parameter, not inside the statement's text, so that no
        // ID can change the statement.
        positions.SQL.add(
            QStringLiteral("select * from SYSSUCHEP where ID=:ID  and FELD not in (SELECT FELD "
                           "from SYSSUCHEUSER where SYSSUCHEUSER.ID= SYSSUCHEP.ID and "
                           "SYSSUCHEUSER.USERNAME = :USERNAME) order by FELD_POS"));
        // The same searchId filters SYSSUCHEP here and, through the correlated ID, SYSSUCHEUSER.
        positions.ParamByName(QStringLiteral("ID")).SetAsString(searchId);
        positions.ParamByName(QStringLiteral("USERNAME")).SetAsString(gSystemVar.BenutzerID);
        positions.Open();
        if (positions.IsEmpty()) {
            ShowSearchError(searchForm, Messages::format("SEARCH_POSITIONS_MISSING", searchId));
            return;
        }
        for (positions.First(); !positions.Eof(); positions.Next()) {
            const QString field = positions.FieldByName(QStringLiteral("FELD")).AsString();
            // An empty filter keeps every position. The skip happens before the item is created,
            // so a skipped position allocates nothing.
            if (!filter.isEmpty() && !filter.contains(field.toUpper())) continue;
            auto* title = new QTableWidgetItem(
                QLatin1Char(' ') + positions.FieldByName(QStringLiteral("FELDBEZ")).AsString());
            // FELD is kept as the item's Qt::UserRole data so that the column can be mapped back
            // to its field.
            title->setData(Qt::UserRole, field);
            // alignment is set and used only when TitleAlignment returns true; otherwise the item
            // keeps its default alignment.
            Qt::Alignment alignment;
            if (TitleAlignment(positions.FieldByName(QStringLiteral("ALIGNMENT")).AsString(),
                               alignment))
                title->setTextAlignment(alignment);
            // The current column count is the index of the new last column, so columns follow
            // FELD_POS order.
            const int column = grid->columnCount();
            grid->insertColumn(column);
            grid->setHorizontalHeaderItem(column, title);
            grid->setColumnWidth(column,
                                 positions.FieldByName(QStringLiteral("LAENGE")).AsInteger());
        }
    } catch (...) {
        // Other errors end the layout silently; the grid keeps the columns made so far.
    }
}

void SetBusyCursor(const QString& text) {
    // Qt override cursors form a stack. Repeated BUSY calls change the top cursor instead of
    // pushing another, so a single restore loop clears them.
    if (text.compare(QLatin1String("BUSY"), Qt::CaseInsensitive) == 0) {
        // Any text other than BUSY pops every override cursor, including ones pushed by other
        // code.
        if (QApplication::overrideCursor() != nullptr)
            QApplication::changeOverrideCursor(Qt::WaitCursor);
        else
            QApplication::setOverrideCursor(Qt::WaitCursor);
        return;
    }
    while (QApplication::overrideCursor() != nullptr) QApplication::restoreOverrideCursor();
}

// The :: qualifier is required, because inside the member the unqualified name would find the
// member itself and recurse.
bool TgDatamodul::ReadParam(const QString& name, QString& value, const QString& user) {
    return ::ReadParam(name, value, user);
}

void TgDatamodul::LoadSearchColumns(QTableWidget* grid, const QString& searchId,
                                    const QString& fieldFilter, QWidget* searchForm) {
    ::LoadSearchColumns(grid, searchId, fieldFilter, searchForm);
}

void TgDatamodul::SetBusyCursor(const QString& text) {
    ::SetBusyCursor(text);
}
