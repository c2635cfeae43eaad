// The initial data of a database, as data: the lookup tables with their system rows in the order
// they are written, and the run that writes whatever is missing.

#include "db/InitialData.h"

#include <QList>
#include <QStringList>

#include "db/DataModules.h"
#include "db/DefaultValues.h"
#include "db/SystemVar.h"
#include "sql/ZQuery.h"
#include "ui/PageControls.h"
#include "ui/ReportException.h"
#include "util/Errors.h"
#include "util/Messages.h"
#include "util/Scramble.h"

namespace {

// What the counter reservation of a lookup table says about its origin.
enum class CounterNote { None, Setup, Import };

// What the run does right after a lookup table and its counter reservation.
enum class AfterTable { Nothing, GrantDateCategories, LinkFireBrigades };

// One lookup table: its columns (the first keyCount are the key), the system rows, and how an
// existing row is treated.
struct LookupTable {
    // Table name.
    const char* table;
    // Columns of each row, keys first.
    QStringList columns = {};
    // Number of key columns.
    int keyCount = 1;
    // Whether the key columns are numbers (queried with integer parameters).
    bool integerKey = true;
    // Columns written again when the row exists (empty: an existing row is left alone); a new
    // row is always marked KZ_SYSTEM, an existing one only when KZ_SYSTEM is listed here.
    QStringList refresh = {};
    // Whether SetDefaultValues fills a new row first.
    bool defaults = false;
    // Further columns with the same value in every new row.
    QList<QPair<QString, QString>> constants = {};
    // The counter reservation written after the rows.
    CounterNote counter = CounterNote::Setup;
    // What follows the table.
    AfterTable after = AfterTable::Nothing;
    // The system rows, one value per column.
    QList<QStringList> rows = {};
};

// Rows numbered from 1: the number, then the given values.
QList<QStringList> Numbered(const QList<QStringList>& values) {
    QList<QStringList> rows = {};
    // Each row gets its 1-based position as text in front of its values, so {{"a"}, {"b"}} becomes
    // {{"1", "a"}, {"2", "b"}}. That number is the key of the lookup tables built with it.
    for (qsizetype i = 0; i < values.size(); ++i)
        rows.append(QStringList{QString::number(i + 1)} + values.at(i));
    return rows;
}

// Rows numbered from 1 with one name each.
QList<QStringList> NumberedNames(const QStringList& names) {
    // Each name is wrapped as a one-value row so that Numbered can put the number in front of it.
    // For example, {"x", "y"} becomes {{"1", "x"}, {"2", "y"}}.
    QList<QStringList> values;
    for (const QString& name : names) values.append(QStringList{name});
    return Numbered(values);
}

// Date categories: number, name, colour, minutes of notice.
QList<QStringList> DateCategories() {
    // The colour and notice values are kept as text because WriteLookupRow writes every column
    // through SetAsString.
    const QString yellow = QStringLiteral("16776960");
    const QString day = QStringLiteral("1440");
    QList<QStringList> values{
        {QStringLiteral("Termin"), QStringLiteral("16711680"), QStringLiteral("15")},
        {QStringLiteral("Geburtstag"), QStringLiteral("65535"), day},
        {QStringLiteral("G26 Untersuchung"), QStringLiteral("255"), day},
        {QStringLiteral("PA Leistungsnachweis"), QStringLiteral("32768"), day},
    };
    // These names follow the four rows above. After numbering, they get the numbers 5 to 18.
    const QStringList yellowNames{
        QStringLiteral("Wartungsintervall"),
        QStringLiteral("Wartungsintervall (Pressluftatmer)"),
        QStringLiteral("Wartungsintervall (Vollmasken)"),
        QStringLiteral("Wartungsintervall (Druckluftflaschen)"),
        QStringLiteral("Wartungsintervall (Geräte)"),
        QStringLiteral("Wartungsintervall (Feuerwehrleinen)"),
        QStringLiteral("Wartungsintervall (Sicherheitsgurte)"),
        QStringLiteral("Wartungsintervall (Kleiderkammer)"),
        QStringLiteral("Lagerverwaltung"),
        QStringLiteral("Dienstpläne"),
        QStringLiteral("Wartungsfristen (Schläuche)"),
        QStringLiteral("Wartungsfristen (FME)"),
        QStringLiteral("Ablauf Führerscheine"),
        QStringLiteral("Höchstalter für Mitglieder"),
    };
    // Each name from yellowNames gets the same colour value yellow and the same notice value day.
    // The notice value is the one rows 2 to 4 already use.
    for (const QString& name : yellowNames) values.append(QStringList{name, yellow, day});
    return Numbered(values);
}

// Print areas: key, name, the table whose rows they print.
QList<QStringList> PrintAreas() {
    // The first value is the text key of LGRDRUCKBEREICHE. An empty third value writes an empty
    // OUTERENTITY.
    return {
        {"HYDRANTENSTAMM", "Hydranten", "KRVHYDRANTEN"},
        {"MITGLIEDERSTAMM", "Mitglieder", "KRVMITGLIEDER"},
        {"MITGLIEDERSTATISTIK", "Mitgliederstatistiken", ""},
        {"DIENSTPLANSTAMM", "Dienstpläne", "KRVDIENSTPLAN"},
        {"EINSAETZE", "Einsätze", "KRVEINSAETZE"},
        {"EINSATZSTATISTIK", "Einstatzstatistiken", ""},
        {"FAHRZEUGSTAMM", "Fahrzeuge", "KRVFAHRZEUGE"},
        {"FANGLEINENSTAMM", "Fangleinen", "KRVFANGLEINEN"},
        {"BREITGURTSTAMM", "Feuerwehrsicherheitsgurte", "KRVSICHERHEITSGURTE"},
        {"FUNKMELDEEMPFAENGERSTAMM", "Funkmeldeempfänger", "KRVFUNKMELDEEMPFAENGER"},
        {"ATEMSCHUTZGERAETSTAMM", "Atemschutzgeräte", "KRVATEMSCHUTZGERAET"},
        {"ATEMSCHUTZMASKENSTAMM", "Atemschutzmasken", "KRVATEMSCHUTZMASKEN"},
        {"DRUCKLUFTFLASCHENSTAMM", "Druckluftflaschen", "KRVDRUCKFLASCHEN"},
        {"GERAETESTAMM", "Geräte", "KRVGERAETE"},
        {"KLEIDERKAMMERSTAMM", "Kleiderkammer", "KRVKLEIDERKAMMER"},
        {"FUNKGERAETESTAMM", "Funkgeräte", "KRVFUNKGERAETE"},
        {"TERMINPLANSTAMM", "Terminplaner", "KRVTERMINPLAN_TODO"},
        {"LAGERSTAMM", "Lager / Lagerorte", "KRVLAGER"},
        {"KOSTENABRECHNUNGSTAMM", "Kostenabrechnungen", "KRVKOSTENABRECH_KOPF"},
        {"ADRESSENSTAMM", "Adressenverwaltung", "KRVADRESSEN"},
        {"BEITRAGSVERWALTUNG", "Beitragsverwaltung", "KRVBEITRAEGEKOPF"},
        {"OFFENPOSTEN", "Offene Posten", "KRVOFFPOS"},
        {"KONTENUEBERSICHT", "Kontoübersicht", "KRVFINKONTEN"},
        {"FINKATEGORIEN", "Kategorien (Einnahmen/Ausgaben)", ""},
        {"KONTOBUCHUNGEN", "Kontobuchungen", "KRVJOURNAL"},
        {"KONTOBUCHAUSW", "Kontobuchungen (Auswertungen)", ""},
        {"SCHLAUCHVERWALTUNG", "Schläuche", "KRVSCHLAEUCHE"},
        {"AUSWERTUNGEN", "Auswertungen", ""},
    };
}

// Print categories: area, category, name.
QList<QStringList> PrintCategories() {
    // The first two values together form the key of LGRDRUCKKATEGORIE, so the same category text
    // may appear under several areas.
    return {
        {"MITGLIEDERSTAMM", "MITGLIEDERLISTEN", "Allgemeine Mitgliederlisten"},
        {"MITGLIEDERSTAMM", "MITGLIEDDIENSTGRAD", "Dienstgrade der Mitglieder"},
        {"MITGLIEDERSTAMM", "MITGLIEDLEHRGANG", "Lehrgänge der Mitglieder"},
        {"MITGLIEDERSTAMM", "MITGLIEDFUNKTION", "Funktionen der Mitglieder"},
        {"MITGLIEDERSTAMM", "MITGLIEDGRUPPEN", "Gruppenzugehörigkeit der Mitglieder"},
        {"MITGLIEDERSTAMM", "MITGLIEDEHRUNGEN", "Erfolgte Ehrungen der Mitglieder"},
        {"MITGLIEDERSTAMM", "MITGLIEDFUEHRERSCHEIN", "Führerscheinklassen der Mitglieder"},
        {"MITGLIEDERSTAMM", "MITGLIEDEREIGNIS", "Übersicht der Ereignisse der Mitglieder"},
        {"MITGLIEDERSTAMM", "MITGLIEDERZUSATZ", "Zusätze der Mitglieder"},
        {"MITGLIEDERSTATISTIK", "MITGLIEDERSTATISTIK", "Mitglieder - Statistiken"},
        {"DIENSTPLANSTAMM", "DIENSTPLAN", "Allgemeine Dienstplanlisten"},
        {"EINSAETZE", "EINSAETZE", "Allgemeine Einstatzlisten"},
        {"EINSATZSTATISTIK", "DIENSTPLANSTATISTIK", "Dienstplan - Statistiken"},
        {"FAHRZEUGSTAMM", "FAHRZEUGE", "Allgemeine Fahrzeuglisten"},
        {"FANGLEINENSTAMM", "FANGLEINEN", "Allgemeine Feuerwehrleinenlisten"},
        {"BREITGURTSTAMM", "BREIGURTE", "Allgemeine Feuerwehrsicherheitsgurtlisten"},
        {"FUNKMELDEEMPFAENGERSTAMM", "MELDEEMPFAENGER", "Allgemeine Funkmeldeempfängerlisten"},
        {"ATEMSCHUTZGERAETSTAMM", "PRESSLUFTATMER", "Allgemeine Pressluftatmerlisten"},
        {"ATEMSCHUTZMASKENSTAMM", "VOLLMASKEN", "Allgemeine Atemschutzmaskenlisten"},
        {"DRUCKLUFTFLASCHENSTAMM", "DRUCKLUFTFLASCHEN", "Allgemeine Druckluftflaschenlisten"},
        {"GERAETESTAMM", "GERAETE", "Allgemeine Gerätelisten"},
        {"KLEIDERKAMMERSTAMM", "KLEIDERKAMMERSTAMM", "Allgemeine Kleiderkammerlisten"},
        {"FUNKGERAETESTAMM", "FUNKGERAETESTAMM", "Allgemeine Funkgerätelisten"},
        {"TERMINPLANSTAMM", "TERMINPLANSTAMM", "Allgemeine Terminplanlisten"},
        {"LAGERSTAMM", "LAGER", "Allgemeine Lagerlisten"},
        {"KOSTENABRECHNUNGSTAMM", "KOSTENABRECHNUNG", "Allgemeine Kostenabrechnungen"},
        {"ADRESSENSTAMM", "ADRESSEN", "Allgemeine Adresslisten"},
        {"BEITRAGSVERWALTUNG", "LISTEN", "Allgemeine Listen"},
        {"OFFENPOSTEN", "LISTEN", "Allgemeine Listen"},
        {"KONTENUEBERSICHT", "LISTEN", "Allgemeine Listen"},
        {"KRVFINKONTEN", "LISTEN", "Allgemeine Listen"},
        {"KONTOBUCHUNGEN", "LISTEN", "Allgemeine Listen"},
        {"KONTOBUCHAUSW", "ALLG_AUSW", "Allgemeine Auswertungen"},
        {"HYDRANTENSTAMM", "ALLG_HYDRANTENLISTE", "Allg. Hydrantenliste"},
        {"SCHLAUCHVERWALTUNG", "ALLG_SCHLAUCHLISTEN", "Allg. Schlauchlisten"},
        {"AUSWERTUNGEN", "ALLG_AUSWERTUNGEN", "Allg. Auswertungen"},
    };
}

// The lookup tables in the order they are written.
const QList<LookupTable>& LookupTables() {
    // The function-local static is built once, on the first call. Every later call and every run
    // returns the same list.
    static const QList<LookupTable> tables = [] {
        const QStringList idName{QStringLiteral("ID"), QStringLiteral("BEZEICHNUNG")};
        const QStringList kuerzelName{QStringLiteral("KUERZEL"), QStringLiteral("BEZEICHNUNG")};
        QList<LookupTable> t;
        // Designated initializers must name the fields in the order LookupTable declares them.
        // Fields left out keep their defaults: one integer key, no refresh, no defaults, a Setup
        // counter note and nothing afterwards.
        t.append({.table = "KRVHYDRANTENTYP",
                  .columns = idName,
                  .rows = NumberedNames({"Unterflurhydrant", "Überflurhydrant",
                                         "Löschwasserbehälter", "Saugstelle", "Löschwasserbrunnen",
                                         "Löschwasserbrunnen mit Pumpe", "Zisterne"})});
        t.append({.table = "KRVMITGLIEDSTATUS",
                  .columns = {QStringLiteral("ID"), QStringLiteral("STATUS")},
                  .rows = NumberedNames({"Aktiv", "Kein Mitglied", "Fördernd", "Ausgetreten",
                                         "Altersabteilung", "Jugendabteilung", "Verstorben"})});
        t.append(
            {.table = "KRVVERBTYPEN",
             .columns = idName,
             .refresh = {QStringLiteral("BEZEICHNUNG")},
             .rows = NumberedNames({"Telefon (Privat)", "Mobil (Privat)", "FAX", "Email (Standard)",
                                    "Telefon (Geschäft.)", "Mobil (Geschäft.)"})});
        // The rights step runs right after these rows and this table's counter. It runs before any
        // later table is written.
        t.append({.table = "KRVTERMINPLAN_KATEGORIE",
                  .columns = {QStringLiteral("ID"), QStringLiteral("BEZEICHNUNG"),
                              QStringLiteral("COLOR"), QStringLiteral("DEF_REMAIN_TIME")},
                  .after = AfterTable::GrantDateCategories,
                  .rows = DateCategories()});
        // This is the only table whose new counter row gets the Import note in KURZBEZ. All others
        // get the Setup note.
        t.append({.table = "KRVEINSATZARTEN",
                  .columns = idName,
                  .counter = CounterNote::Import,
                  .rows = NumberedNames({"Brandeinsatz", "Hilfeleistung"})});
        t.append({.table = "KRVTERMINAUFGABENSTATUS",
                  .columns = idName,
                  .defaults = true,
                  .rows = NumberedNames({"Nicht begonnen", "In Bearbeitung", "Erledigt",
                                         "Wartet auf jemand anderem", "Zurückgestellt"})});
        t.append({.table = "KRVTERMINAUFGABENPRIORITAET",
                  .columns = idName,
                  .defaults = true,
                  .rows = NumberedNames({"Niedrig", "Normal", "Hoch"})});
        // The key is text, such as "HYDRANTENSTAMM". An existing row gets BEZEICHNUNG and
        // OUTERENTITY rewritten from the list and KZ_SYSTEM set again.
        t.append({.table = "LGRDRUCKBEREICHE",
                  .columns = {QStringLiteral("ID"), QStringLiteral("BEZEICHNUNG"),
                              QStringLiteral("OUTERENTITY")},
                  .integerKey = false,
                  .refresh = {QStringLiteral("BEZEICHNUNG"), QStringLiteral("OUTERENTITY"),
                              QStringLiteral("KZ_SYSTEM")},
                  .defaults = true,
                  .rows = PrintAreas()});
        // The two text key columns are BEREICH and KATEGORIE. They are looked up together, so
        // {"BEITRAGSVERWALTUNG", "LISTEN"} and {"OFFENPOSTEN", "LISTEN"} are two different rows.
        t.append({.table = "LGRDRUCKKATEGORIE",
                  .columns = {QStringLiteral("BEREICH"), QStringLiteral("KATEGORIE"),
                              QStringLiteral("BEZEICHNUNG")},
                  .keyCount = 2,
                  .integerKey = false,
                  .defaults = true,
                  .rows = PrintCategories()});
        t.append({.table = "KRVLEISTUNGSEINHEITEN",
                  .columns = idName,
                  .after = AfterTable::LinkFireBrigades,
                  .rows = NumberedNames({"Sekunde (s)",
                                         "Minute (m)",
                                         "Stunde (h)",
                                         "Tag (Tg)",
                                         "Millimeter (mm)",
                                         "Zentimeter (cm)",
                                         "Meter (m)",
                                         "Kilometer (km)",
                                         "Milligramm (mg)",
                                         "Gramm (g)",
                                         "Kilogramm (kg)",
                                         "Tonne (t)",
                                         "Liter (ltr.)",
                                         "Kubikzentimeter (cm³)",
                                         "Kubikmeter (m³)",
                                         "Quadratzentimeter (cm²)",
                                         "Quadratmeter (m²)",
                                         "Kanister",
                                         "Säcke",
                                         "Stück"})});
        // No SYSCOUNTER row is written for this table or the next one. Their keys are text
        // abbreviations.
        t.append({.table = "KRVLAENDER",
                  .columns = kuerzelName,
                  .integerKey = false,
                  .counter = CounterNote::None,
                  .rows = {{"D", "Deutschland"}}});
        t.append({.table = "KRVBUNDESLAENDER",
                  .columns = kuerzelName,
                  .integerKey = false,
                  .counter = CounterNote::None,
                  .rows = {{"B", "Berlin"},
                           {"BAY", "Bayern"},
                           {"BAWü", "Baden-Württemberg"},
                           {"BBG", "Brandenburg"},
                           {"HB", "Freie Hansestadt Bremen"},
                           {"HE", "Hessen"},
                           {"HH", "Hansestadt Hamburg"},
                           {"MV", "Mecklenburg-Vorpommern"},
                           {"NDS", "Niedersachsen"},
                           {"NRW", "Nordrhein-Westfalen"},
                           {"RP", "Rheinland-Pfalz"},
                           {"SA", "Sachsen"},
                           {"SAAN", "Sachsen-Anhalt"},
                           {"SAAR", "Saarland"},
                           {"SH", "Schleswig-Holstein"},
                           {"TH", "Thüringen"}}});
        t.append({.table = "KRVZAHLUNGSARTEN",
                  .columns = idName,
                  .defaults = true,
                  .rows = NumberedNames({"Lastschrift", "Überweisung", "Barzahlung", "Rechnung"})});
        // The three interval columns are set to "12" only on new rows. An existing hose type keeps
        // its intervals, since refresh is empty.
        t.append({.table = "KRVSCHLAUCHARTEN",
                  .columns = idName,
                  .defaults = true,
                  .constants = {{QStringLiteral("SICHT_INTERVALL"), QStringLiteral("12")},
                                {QStringLiteral("DICHT_INTERVALL"), QStringLiteral("12")},
                                {QStringLiteral("DRUCK_INTERVALL"), QStringLiteral("12")}},
                  .rows = NumberedNames(
                      {"Druckschlauch A/5", "Druckschlauch A/20", "Druckschlauch B/5m",
                       "Druckschlauch B/20m", "Druckschlauch B/35m", "Druckschlauch C-42/15m",
                       "Druckschlauch C-42/30m", "Druckschlauch C-52/15m", "Druckschlauch C-52/30m",
                       "Druckschlauch D/5m", "Druckschlauch D/15m", "Druckschlauch D/30m",
                       "Druckschlauch HD/15m", "Druckschlauch S", "Druckschlauch W",
                       "Saugschlauch A/1,6m", "Saugschlauch A/2,5m", "Saugschlauch B",
                       "Saugschlauch C"})});
        t.append({.table = "KRVDRUCKLUFTFLASCHENKAT",
                  .columns = {QStringLiteral("ID"), QStringLiteral("BEZEICHNUNG"),
                              QStringLiteral("TUVINTERVALL")},
                  .defaults = true,
                  .rows = Numbered({{QStringLiteral("Druckluftflaschen"), QStringLiteral("6")}})});
        // These two tables have no rows. The run only writes their counter reservation with the
        // Setup note.
        t.append({.table = "KRVGERAETEREPKAT"});
        t.append({.table = "KRVGERAETEKOSTKAT"});
        return t;
    }();
    return tables;
}

// This is the key of the administrator in KRVBENUTZER, in SYSUSERPARAMS and in the date category
// rights.
const QString kAdmin = QStringLiteral("ADMIN");

// The data module of the record operations; raises Exception when none exists.
TgDBModul& Module() {
    // Every record operation goes through this module, so each writer calls this before it touches
    // a query.
    if (!gDBModul) throw Exception(Messages::text("INITDATA_NO_MODULE"));
    return *gDBModul;
}

// A record operation that failed has shown its message already: the run ends silently.
void Check(bool ok) {
    // WriteAllInitialData lets EAbort pass up like any other exception. CreateInitialData then
    // reports it, rolls back and answers false.
    if (!ok) throw EAbort();
}

// Opens "select * from <table> where K1=:K1 and ..." with the key values.
void OpenByKey(TZQuery& query, const QString& table, const QStringList& keys,
               const QStringList& values, bool integerKey) {
    // The query is closed and its SQL cleared first, so a query that is already open can be
    // queried again with a new statement.
    query.Close();
    query.SQL.clear();
    QStringList conditions;
    for (const QString& key : keys) conditions << key + QStringLiteral("=:") + key;
    query.SQL.add(QStringLiteral("select * from ") + table + QStringLiteral(" where ") +
                  conditions.join(QStringLiteral(" and ")));
    // Keys and values are paired by position, so values must hold at least keys.size() entries.
    // With integerKey, text that is not a number becomes 0 through toInt.
    for (qsizetype i = 0; i < keys.size(); ++i) {
        TParam& param = query.ParamByName(keys.at(i));
        // The integerKey choice applies to all key columns of one table at once. A table cannot
        // mix text and number keys here.
        if (integerKey)
            param.SetAsInteger(values.at(i).toInt());
        else
            param.SetAsString(values.at(i));
    }
    query.Open();
}

// Opens "select * from <table>".
void OpenAll(TZQuery& query, const QString& table) {
    query.Close();
    query.SQL.clear();
    query.SQL.add(QStringLiteral("select * from ") + table);
    query.Open();
}

// Writes one system row of a lookup table when it is missing, or writes its refreshed columns
// again when it exists and the table says so.
void WriteLookupRow(TZConnection& connection, const LookupTable& table, const QStringList& row) {
    // The module is fetched before any query opens, so a missing module ends the run before this
    // table is touched.
    TgDBModul& module = Module();
    const QString name = QString::fromLatin1(table.table);
    TZQuery query(&connection);
    // The first keyCount columns are the key, and the row's first keyCount values are its key
    // values. For LGRDRUCKKATEGORIE these are BEREICH and KATEGORIE.
    OpenByKey(query, name, table.columns.mid(0, table.keyCount), row, table.integerKey);
    const QString systemFlag = QStringLiteral("KZ_SYSTEM");
    // A missing row is appended. If the append fails, Check ends the run before any field is set.
    if (query.IsEmpty()) {
        Check(module.AppendRecord(query));
        // Defaults are filled first so that the listed columns and constants below overwrite any
        // default for the same column.
        if (table.defaults) SetDefaultValues(name, query);
        for (qsizetype i = 0; i < table.columns.size(); ++i)
            query.FieldByName(table.columns.at(i)).SetAsString(row.at(i));
        for (const auto& [column, value] : table.constants)
            query.FieldByName(column).SetAsString(value);
        // KZ_SYSTEM is not in columns. It is set separately on every new row.
        query.FieldByName(systemFlag).SetAsBoolean(true);
    } else {
        // With no refresh columns, an existing row is not edited and not posted.
        if (table.refresh.isEmpty()) return;
        Check(module.EditRecord(query));
        // KZ_SYSTEM is handled by name because columns.indexOf would not find it. Every other
        // refresh column must be one of columns, or indexOf answers -1.
        for (const QString& column : table.refresh) {
            if (column == systemFlag)
                query.FieldByName(systemFlag).SetAsBoolean(true);
            else
                query.FieldByName(column).SetAsString(row.at(table.columns.indexOf(column)));
        }
    }
    // This single post serves both the append branch and the edit branch.
    Check(module.PostRecord(query));
}

// Reserves the numbers below 1000 of table for its system rows: a new counter starts at 1000, one
// below it is raised; a counter at 1000 or more stays.
void ReserveCounter(TZConnection& connection, const QString& table, CounterNote note) {
    TgDBModul& module = Module();
    TZQuery query(&connection);
    // SYSCOUNTER is keyed by NAME, which holds the lookup table's name as text.
    OpenByKey(query, QStringLiteral("SYSCOUNTER"), {QStringLiteral("NAME")}, {table}, false);
    // A new counter row starts at kLookupCounterStart. Numbers below it stay free for system rows
    // such as the 20 units or the 18 date categories.
    if (query.IsEmpty()) {
        Check(module.AppendRecord(query));
        query.FieldByName(QStringLiteral("NAME")).SetAsString(table);
        query.FieldByName(QStringLiteral("KURZBEZ"))
            .SetAsString(note == CounterNote::Import
                             ? QStringLiteral("Counter wurde durch Import erstellt")
                             : QStringLiteral("Counter wurde durch Setup erstellt"));
        // The JAHR, MONAT and TAG flags are all written as false on a new counter.
        query.FieldByName(QStringLiteral("JAHR")).SetAsBoolean(false);
        query.FieldByName(QStringLiteral("MONAT")).SetAsBoolean(false);
        query.FieldByName(QStringLiteral("TAG")).SetAsBoolean(false);
        query.FieldByName(QStringLiteral("COUNTER_INT")).SetAsInteger(kLookupCounterStart);
    } else {
        // For example, a counter at 5 is raised to 1000, and a counter at 1234 stays as it is. In
        // the second case nothing is posted.
        if (query.FieldByName(QStringLiteral("COUNTER_INT")).AsInteger() >= kLookupCounterStart)
            return;
        Check(module.EditRecord(query));
        query.FieldByName(QStringLiteral("COUNTER_INT")).SetAsInteger(kLookupCounterStart);
    }
    Check(module.PostRecord(query));
}

// Adds the right of user on date category when missing; true when one was added. Raises
// Exception.
[[nodiscard]] bool AddDateCategoryRight(const QString& user, int category,
                                        TZConnection& connection) {
    TgDBModul& module = Module();
    TZQuery query(&connection);
    // This query is local and not yet open, so it needs no Close. User and category are bound as
    // text and as a number.
    query.SQL.add(
        QStringLiteral("select * from KRVBENUTZERRECHTE_TERMIN_KAT where ID=:ID and "
                       "KATEGORIE=:KATEGORIE"));
    query.ParamByName(QStringLiteral("ID")).SetAsString(user);
    query.ParamByName(QStringLiteral("KATEGORIE")).SetAsInteger(category);
    query.Open();
    // An existing right is left alone, and the answer false tells the caller that nothing was
    // added.
    if (!query.IsEmpty()) return false;
    Check(module.AppendRecord(query));
    query.FieldByName(QStringLiteral("ID")).SetAsString(user);
    query.FieldByName(QStringLiteral("KATEGORIE")).SetAsInteger(category);
    Check(module.PostRecord(query));
    return true;
}

// Links every row of sourceTable (by its ID) to fire brigade number in linkTable where the link
// is missing; answers the result of the last row written (true when nothing was missing). A
// source row whose new link cannot be started is skipped (the record operation has shown why).
// Raises Exception.
[[nodiscard]] bool LinkToFeuerwehr(TZConnection& connection, const QString& sourceTable,
                                   const QString& linkTable, const QString& feuerwehrNummer) {
    TgDBModul& module = Module();
    bool ok = false;
    // The text is trimmed before parsing, so " 10000000 " gives 10000000. Text that is not a
    // number ends the call with Exception before any query opens.
    const int number = feuerwehrNummer.trimmed().toInt(&ok);
    if (!ok) throw Exception(Messages::format("INITDATA_BAD_NUMBER", feuerwehrNummer));
    TZQuery source(&connection);
    OpenAll(source, sourceTable);
    TZQuery link(&connection);
    bool result = true;
    // The source table is read in full. Every ID in it, including users' own rows, is checked
    // against the link table.
    for (source.First(); !source.Eof(); source.Next()) {
        const int id = source.FieldByName(QStringLiteral("ID")).AsInteger();
        link.Close();
        link.SQL.clear();
        link.SQL.add(QStringLiteral("select * from ") + linkTable +
                     QStringLiteral(" where ID=:ID and FEUERWEHRNUMMER=:FEUERWEHRNUMMER"));
        link.ParamByName(QStringLiteral("ID")).SetAsInteger(id);
        link.ParamByName(QStringLiteral("FEUERWEHRNUMMER")).SetAsInteger(number);
        link.Open();
        // A link that already exists leaves result unchanged.
        if (!link.IsEmpty()) continue;
        // A failed append skips this source row instead of ending the call.
        if (!module.AppendRecord(link)) continue;
        SetDefaultValues(linkTable, link);
        link.FieldByName(QStringLiteral("ID")).SetAsInteger(id);
        // The lookup above binds the parsed number, but the new row gets the number as the given
        // text.
        link.FieldByName(QStringLiteral("FEUERWEHRNUMMER")).SetAsString(feuerwehrNummer);
        // result holds the post of the current row. Because Check raises on false, a normal return
        // always carries true.
        result = module.PostRecord(link);
        Check(result);
    }
    // If nothing was missing, the loop never changes result, so it stays true.
    return result;
}

// The links of ranks and hose types in mode "ADD"; other modes do nothing and answer false, as
// does any error (not shown).
[[nodiscard]] bool LinkMode(const QString& mode, TZConnection& connection,
                            const QString& sourceTable, const QString& linkTable,
                            const QString& feuerwehrNummer) {
    // The mode is compared in upper case, so "add" and "Add" also link.
    if (mode.toUpper() != QLatin1String("ADD")) return false;
    try {
        return LinkToFeuerwehr(connection, sourceTable, linkTable, feuerwehrNummer);
    } catch (const std::exception&) {
        return false;
    }
}

// Both links of one fire brigade.
void LinkFeuerwehr(TZConnection& connection, const QString& feuerwehrNummer) {
    // Ranks are linked before hose types. A failure in the first call raises, so the second one is
    // not reached.
    Check(LinkToFeuerwehr(connection, QStringLiteral("KRVDIENSTGRADE"),
                          QStringLiteral("KRVDIENSTGRADE_FEUERWEHREN"), feuerwehrNummer));
    Check(LinkToFeuerwehr(connection, QStringLiteral("KRVSCHLAUCHARTEN"),
                          QStringLiteral("KRVSCHLAUCHARTEN_FEUERWEHREN"), feuerwehrNummer));
}

// Step after the date categories: ADMIN gets a right on every category, also those of users.
void GrantAllDateCategories(TZConnection& connection) {
    TZQuery categories(&connection);
    // Every category in the table gets the right, not only the 18 system rows written just before.
    OpenAll(categories, QStringLiteral("KRVTERMINPLAN_KATEGORIE"));
    // Whether a right was added or existed already, ADMIN has it afterwards.
    for (categories.First(); !categories.Eof(); categories.Next())
        (void)AddDateCategoryRight(kAdmin, categories.FieldByName(QStringLiteral("ID")).AsInteger(),
                                   connection);
}

// Step after the units: every fire brigade gets its links.
void LinkAllFeuerwehren(TZConnection& connection) {
    TZQuery brigades(&connection);
    OpenAll(brigades, QStringLiteral("KRVFEUERWEHREN"));
    // The brigade ID is passed as text. LinkToFeuerwehr trims and parses it again and raises if it
    // is not a number.
    for (brigades.First(); !brigades.Eof(); brigades.Next())
        LinkFeuerwehr(connection, brigades.FieldByName(QStringLiteral("ID")).AsString());
}

// The administrator's user row when it is missing.
void EnsureAdministrator(TZConnection& connection) {
    TgDBModul& module = Module();
    TZQuery query(&connection);
    // The administrator is looked up by the text key kAdmin. An existing row, with its password,
    // is left unchanged.
    OpenByKey(query, QStringLiteral("KRVBENUTZER"), {QStringLiteral("ID")}, {kAdmin}, false);
    if (!query.IsEmpty()) return;
    Check(module.AppendRecord(query));
    query.FieldByName(QStringLiteral("ID")).SetAsString(kAdmin);
    query.FieldByName(QStringLiteral("NAME")).SetAsString(QStringLiteral("Administrator"));
    // The password is stored in the form ScrambleValue returns, not as the literal text.
    query.FieldByName(QStringLiteral("PASSWORD"))
        .SetAsString(ScrambleValue(QStringLiteral("kelpo")));
    Check(module.PostRecord(query));
}

// A parameter row of table keyed by id when missing; the user parameters also get the current
// fire brigade.
[[nodiscard]] bool EnsureParamRow(const QString& table, const QString& id, TZConnection& connection,
                                  bool withFeuerwehr) {
    TgDBModul& module = Module();
    TZQuery query(&connection);
    OpenByKey(query, table, {QStringLiteral("ID")}, {id}, false);
    // An existing parameter row counts as success and is not changed.
    if (!query.IsEmpty()) return true;
    Check(module.AppendRecord(query));
    SetDefaultValues(table, query);
    query.FieldByName(QStringLiteral("ID")).SetAsString(id);
    // The current brigade comes from gSystemVar. During the run, WriteAllInitialData sets it to
    // kInitialFeuerwehr before the parameter rows are written.
    if (withFeuerwehr)
        query.FieldByName(QStringLiteral("FEUERWEHRNUMMER"))
            .SetAsInteger(gSystemVar.FeuerwehrNummer);
    // The post result is returned unchecked, so callers decide whether a failure ends their work.
    // The run wraps both calls in Check.
    return module.PostRecord(query);
}

// Restores the current fire brigade when it goes out of scope.
class FeuerwehrScope {
  public:
    // Remembers the current fire brigade.
    FeuerwehrScope() : saved_(gSystemVar.FeuerwehrNummer) {}
    // Puts it back.
    ~FeuerwehrScope() { gSystemVar.FeuerwehrNummer = saved_; }
    // Copying is deleted so that exactly one object restores the saved brigade, exactly once.
    FeuerwehrScope(const FeuerwehrScope&) = delete;
    FeuerwehrScope& operator=(const FeuerwehrScope&) = delete;

  private:
    int saved_;
};

// The whole run on connection; raises on the first error.
void WriteAllInitialData(TZConnection& connection) {
    // The first brigade is added before anything else. Existing names of that brigade stay,
    // because InsertFeuerwehr returns when the row exists.
    InsertFeuerwehr(connection, kInitialFeuerwehr, QStringLiteral("Freiwillige Feuerwehr"),
                    QStringLiteral("Meine Stadt"), QStringLiteral("Meine Gemeinde"),
                    QStringLiteral("Ortsfeuerwehr mit Grundausstattung"));
    // This must come before EnsureUserParams, which writes gSystemVar.FeuerwehrNummer into the
    // administrator's parameter row.
    gSystemVar.FeuerwehrNummer = kInitialFeuerwehr;
    EnsureAdministrator(connection);
    Check(EnsureUserParams(kAdmin, connection));
    Check(EnsureSysParams(QStringLiteral("DEF"), connection));
    // Tables are handled strictly in list order. For each table come its rows, then its counter,
    // then its follow-up step, so moving a table moves its step with it.
    for (const LookupTable& table : LookupTables()) {
        for (const QStringList& row : table.rows) WriteLookupRow(connection, table, row);
        // Tables with CounterNote::None, the two text-keyed country tables, get no SYSCOUNTER row.
        if (table.counter != CounterNote::None)
            ReserveCounter(connection, QString::fromLatin1(table.table), table.counter);
        // The rights step sees only categories that exist once this table's rows are written.
        if (table.after == AfterTable::GrantDateCategories) GrantAllDateCategories(connection);
        if (table.after == AfterTable::LinkFireBrigades) LinkAllFeuerwehren(connection);
    }
    // After all tables, including the hose types, the links are also written for brigade number
    // "-1". That text parses to -1.
    LinkFeuerwehr(connection, QStringLiteral("-1"));
    // With auto-commit on, each post has already been stored, and no commit is issued.
    if (!connection.AutoCommit) connection.Commit();
}

}  // namespace

void InsertFeuerwehr(TZConnection& connection, int number, const QString& bezeichnung,
                     const QString& dienststelle, const QString& feuerwehr,
                     const QString& feuerwehrArt) {
    TgDBModul& module = Module();
    TZQuery query(&connection);
    // The number is passed as text, and OpenByKey turns it back into an integer parameter.
    OpenByKey(query, QStringLiteral("KRVFEUERWEHREN"), {QStringLiteral("ID")},
              {QString::number(number)}, true);
    // An existing brigade keeps all of its names, and nothing is posted.
    if (!query.IsEmpty()) return;
    Check(module.AppendRecord(query));
    SetDefaultValues(QStringLiteral("KRVFEUERWEHREN"), query);
    query.FieldByName(QStringLiteral("ID")).SetAsInteger(number);
    query.FieldByName(QStringLiteral("BEZEICHNUNG")).SetAsString(bezeichnung);
    query.FieldByName(QStringLiteral("DIENSTSTELLE")).SetAsString(dienststelle);
    query.FieldByName(QStringLiteral("FEUERWEHR")).SetAsString(feuerwehr);
    query.FieldByName(QStringLiteral("FEUERWEHRART")).SetAsString(feuerwehrArt);
    Check(module.PostRecord(query));
}

bool EnsureUserParams(const QString& user, TZConnection& connection) {
    return EnsureParamRow(QStringLiteral("SYSUSERPARAMS"), user, connection, true);
}

bool EnsureSysParams(const QString& id, TZConnection& connection) {
    return EnsureParamRow(QStringLiteral("SYSPARAMS"), id, connection, false);
}

bool GrantTerminKategorie(const QString& user, int category, bool commit,
                          TZConnection& connection) {
    try {
        const bool added = AddDateCategoryRight(user, category, connection);
        // A commit happens only when a right was actually added, commit is set and the connection
        // is not in auto-commit mode.
        if (added && commit && !connection.AutoCommit) connection.Commit();
        return added;
    } catch (const std::exception&) {
        return false;
    }
}

bool SetDienstgradeFeuerwehr(const QString& mode, TZConnection& connection,
                             const QString& feuerwehrNummer) {
    return LinkMode(mode, connection, QStringLiteral("KRVDIENSTGRADE"),
                    QStringLiteral("KRVDIENSTGRADE_FEUERWEHREN"), feuerwehrNummer);
}

bool SetSchlauchartenFeuerwehr(const QString& mode, TZConnection& connection,
                               const QString& feuerwehrNummer) {
    return LinkMode(mode, connection, QStringLiteral("KRVSCHLAUCHARTEN"),
                    QStringLiteral("KRVSCHLAUCHARTEN_FEUERWEHREN"), feuerwehrNummer);
}

bool CreateInitialData(TZConnection& connection) {
    // The brigade saved here is restored on both the success path and the error path, when this
    // object goes out of scope.
    FeuerwehrScope feuerwehr;
    try {
        WriteAllInitialData(connection);
        return true;
    } catch (const std::exception& e) {
        ReportException(e);
        try {
            // A rollback is tried only on a connected connection. If it fails, that error is also
            // reported, and the answer stays false.
            if (connection.Connected()) connection.Rollback();
        } catch (const std::exception& rollback) {
            ReportException(rollback);
        }
        return false;
    }
}

bool TgDatamodul::CreateInitialData(TZConnection& connection) {
    // The leading :: selects the free function of the same name, not this member, so the call does
    // not recurse into itself.
    return ::CreateInitialData(connection);
}

bool WriteInitialData(const TConnectionParams& params, RunProgress& progress) {
    progress.setStatus(Caption(Messages::text("INITDATA_STATUS")));
    // Pending events are processed so that the status text is shown before the long run starts.
    progress.processMessages();
    TMoxZConnection connection;
    // If the working connection does not open, no data is written and the answer is false.
    if (!OpenWorkingConnection(connection, params)) return false;
    // The connection is local, so it lasts only until this call returns.
    return CreateInitialData(connection);
}
