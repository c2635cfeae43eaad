/*
 * Builds, once, a map from upper-case table name to an ordered list of default entries, and fills
 * those entries into a new row of a data set, followed by four audit stamps. SetDefaultValues gets
 * the list through TableDefaults and hands each entry to Assign. Assign finds the column through a
 * per-thread name cache and picks the setter from the entry's kind. Counter draws and parameter
 * reads go through OnDatabase, which uses the thread-local runner that a live DatabaseCallsThrough
 * scope installs. An exception from any lookup or setter is caught in SetDefaultValues, so later
 * entries and the stamps stay unset.
 */
#include "db/DefaultValues.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QTime>
#include <initializer_list>
#include <map>

#include "db/Clock.h"
#include "db/DataModules.h"
#include "db/Parameters.h"
#include "sql/DataSet.h"

namespace {

// The defaults of every listed table. Constructors keep the entries short.
constexpr DefaultValue No(const char* field) {
    // The member initializers leave number at 0 and text null, so only the field and the kind
    // carry meaning for a boolean entry.
    return {field, DefaultKind::False};
}
constexpr DefaultValue Yes(const char* field) {
    return {field, DefaultKind::True};
}
// The only constructor that sets number, and Assign reads number only for Integer; Int("BESTAND",
// 0) writes the integer 0.
constexpr DefaultValue Int(const char* field, int n) {
    return {field, DefaultKind::Integer, n};
}
// Takes no number because Assign always writes 0.0 for a Float entry, whatever the entry holds.
constexpr DefaultValue Zero(const char* field) {
    return {field, DefaultKind::Float};
}
// Keeps only the pointer, so the text must outlive the table; every call in this file passes a
// string literal, which does.
constexpr DefaultValue Txt(const char* field, const char* text) {
    return {field, DefaultKind::Text, 0, text};
}
// Stores no value: the number is read from gSystemVar each time a row is filled, not when the
// table is built.
constexpr DefaultValue Brigade(const char* field) {
    return {field, DefaultKind::FireBrigade};
}
// Reuses the text member for the counter name; Assign draws a fresh number from that counter for
// every row filled.
constexpr DefaultValue Draw(const char* field, const char* counter) {
    return {field, DefaultKind::Counter, 0, counter};
}
// For the kinds that need neither number nor text, such as Today, Now, DefaultStore and
// FalseIfEmpty.
constexpr DefaultValue Kind(const char* field, DefaultKind kind) {
    return {field, kind};
}

// The five defaults of an inventory item.
QList<DefaultValue> Inventory() {
    // Returns a new list on each call, so appending to one table's copy, as KRVDRUCKFLASCHEN does,
    // leaves the others unchanged.
    return {No("AUSGESONDERT"), Yes("EINSATZBEREIT"), Brigade("FEUERWEHRNUMMER"),
            Kind("LAGER", DefaultKind::DefaultStore),
            Kind("LAGERORT", DefaultKind::DefaultStoreLocation)};
}

// Every flag false, in the given order.
QList<DefaultValue> AllNo(std::initializer_list<const char*> fields) {
    // Appends in the order given, and Assign fills in the same order.
    QList<DefaultValue> list;
    for (const char* f : fields) list.append(No(f));
    return list;
}

// Every flag false where it is still empty, in the given order.
QList<DefaultValue> AllNoIfEmpty(std::initializer_list<const char*> fields) {
    // Same as AllNo, but each column keeps a non-empty value it already holds.
    QList<DefaultValue> list;
    for (const char* f : fields) list.append(Kind(f, DefaultKind::FalseIfEmpty));
    return list;
}

using DefaultTable = std::map<QString, QList<DefaultValue>>;

// Every key is written in upper case because TableDefaults upper-cases the name it is asked for; a
// key with a lower-case letter could never be found.
DefaultTable BuildDefaults() {
    DefaultTable t;
    // These tables get identical lists, each built by its own Inventory call.
    for (const char* name :
         {"KRVATEMSCHUTZGERAET", "KRVLUNGENAUTOMAT", "KRVATEMSCHUTZMASKEN", "KRVGERAETE",
          "KRVFUNKGERAETE", "KRVFANGLEINEN", "KRVSICHERHEITSGURTE"})
        t[name] = Inventory();
    // Six entries: the five of Inventory first, then DRFL_KAT as the integer 1.
    t["KRVDRUCKFLASCHEN"] = Inventory() + QList<DefaultValue>{Int("DRFL_KAT", 1)};

    // Each of these nineteen tables gets the single entry KZ_SYSTEM = false.
    for (const char* name :
         {"KRVVERBTYPEN", "KRVHYDRANTENTYP", "KRVMITGLIEDSTATUS", "KRVEINSATZARTEN",
          "KRVTERMINAUFGABENPRIORITAET", "KRVTERMINAUFGABENSTATUS", "LGRDRUCKBEREICHE",
          "LGRDRUCKKATEGORIE", "KRVLEISTUNGSEINHEITEN", "KRVANREDEN", "KRVTITEL", "KRVLAENDER",
          "KRVBUNDESLAENDER", "KRVZAHLUNGSARTEN", "KRVBANKEN", "KRVSCHLAUCHARTEN",
          "KRVGERAETEREPKAT", "KRVGERAETEKOSTKAT", "KRVDRUCKLUFTFLASCHENKAT"})
        t[name] = {No("KZ_SYSTEM")};

    for (const char* name :
         {"KRVHYDRANTENABSCHNITTE", "KRVHYDRANTENABSCHNITTE_POS", "KRVDOKUPOOLKATEGORIE"})
        t[name] = {Brigade("FEUERWEHRNUMMER")};

    // Listed with no entries only so that TablesWithDefaults names them; SetDefaultValues then
    // writes just the stamps, as it does for a table that is not listed.
    for (const char* name : {"SYSSUCHEK", "SYSSUCHEP", "KRVRECHNUNGSARTEN", "KRVFINKATEGORIEN"})
        t[name] = {};

    // Nine entries, filled left to right and row by row; BEITRAG is written as the float 0.0.
    t["KRVMITGLIEDER"] = {
        No("ATEM_TAUGLICH"),  No("NOCH_IN_JUGENDABT"),     No("VERSTORBEN"),
        No("SELBSTSTAENDIG"), Brigade("FEUERWEHRNUMMER"),  No("KZ_FREISTELLUNG_BW"),
        Zero("BEITRAG"),      No("KZ_BRILLE_BEIM_FAHREN"), No("KZ_ATEM_MASKEN_BRILLE")};
    t["KRVMITGLIED_LEHRGANG"] = {No("BESTANDEN")};
    t["KRVMITGLIED_ABSOL_G26TERMIN"] = {No("BESTANDEN")};
    t["KRVMITGLIED_ABSOL_PALEISTUNG"] = {No("BESTANDEN")};
    t["KRVMITGLIED_AUSZEITEN"] = {Yes("KZ_DIENSTZEIT")};
    t["KRVHYDRANTEN"] = {Yes("EINSATZBEREIT"), Brigade("FEUERWEHRNUMMER")};
    // PRUEFDATUM is set to today first; the flags after it become false only where the row still
    // reads them as empty text, so values already in the row survive.
    t["KRVHYDRATEN_PRUEFERG"] = QList<DefaultValue>{Kind("PRUEFDATUM", DefaultKind::Today)} +
                                AllNoIfEmpty({"H_NICHT_DAT",
                                              "H_ZU_TIEF",
                                              "H_ENTWAESSERT_NICHT",
                                              "H_UNDICHT",
                                              "H_DECKEL_SCHLIESST_NICHT",
                                              "H_DECKEL_DEFEKT",
                                              "H_DECKEL_NICHT_OFFEN_1",
                                              "H_DECKEL_NICHT_OFFEN_2",
                                              "H_STEG_GEBROCHEN",
                                              "H_MANSCHETTE_DREHT_MIT",
                                              "H_VERSANDET",
                                              "H_VIERKANT_NICHT_DREHEN",
                                              "H_VIERKANT_DEFEKT",
                                              "H_STAUBKAPPE_DEFEKT",
                                              "H_STAUBKAPPE_FEHLT",
                                              "H_UMRANDUNG_ABGESACKT",
                                              "H_SCHILD_VERDECKT",
                                              "H_SCHILD_FEHLT",
                                              "H_SCHIELD_FALSCH",
                                              "H_KLAUE_DEFEKT",
                                              "H_STANDROHR_KO",
                                              "H_SCHWER_ZUGANG"});
    t["KRVLEITUNGSDURCHMFARBE"] = {No("KZ_SYSTEM"), Int("FARBE", 0)};
    // DIGIAKTE_KEY comes last, so a missing FEUERWEHRNUMMER column ends the loop before a counter
    // number is drawn.
    t["KRVDIENSTPLAN"] = {Brigade("FEUERWEHRNUMMER"),
                          Draw("DIGIAKTE_KEY", "KRVDIENSTPLAN_DIGIAKTE")};
    t["KRVDIENSTPLAN_TEILNEHMER"] =
        AllNo({"TEILGENOMMEN", "ENTSCHULDIGT", "NICHT_ENTSCHULDIGT", "AUFGABE"});
    t["KRVDIENSTPLAN_TEILN_AUFGABEN"] = AllNo({"PA_TRAEGER", "SONSTIGES"});
    // The lists are concatenated in order: six flags, the brigade number, twelve more flags, then
    // the counter draw, which therefore happens only after every earlier column was found and set.
    t["KRVEINSAETZE"] =
        AllNo({"EINSATZ_ERLEDIGT", "KZ_GEB_IN_GEF_U_10", "FEHLALARM", "VOR_EINTREFFEN_GELOESCHT",
               "MENSCHEN_IN_GEFAHR", "EINSATZ_KOSTET"}) +
        QList<DefaultValue>{Brigade("FEUERWEHRNUMMER")} +
        AllNo({"KZ_EINSATZ_WARMKAMERA", "FZL_BRANDABSCHNITT_NORD", "FZL_BRANDABSCHNITT_SUED",
               "FZL_BRANDABSCHNITT_ALK", "FZL_ASW_PA_FLASCHEN", "FZL_ASW_PA_LANGZEIT",
               "FZL_ASW_WARM_CAM", "FZL_ASW_VERKEHRLENK", "FZL_ASW_OELSPERREN",
               "FZL_ASW_SCHLAUCHMAT", "FZL_ASW_TRANS_MAT_ALLG", "FZL_ASW_VERPFLEGUNG"}) +
        QList<DefaultValue>{Draw("DIGIAKTE_KEY", "KRVEINSAETZE_DIGIAKTE")};
    t["KRVEINSAETZE_UNFALLPERSON"] = AllNo({"KZ_MELDER", "KZ_GESCHAEDIGTER", "KZ_EIGENTUEMER",
                                            "KZ_VERURSACHER", "KZ_KOSTENPFLICHT", "KZ_ZEUGE"});
    // The brigade number goes into FAHRZEUG_FEUERWEHRNUMMER here; a Brigade entry can target any
    // column name.
    t["KRVEINSAETZE_FAHRZEUGE"] = {Brigade("FAHRZEUG_FEUERWEHRNUMMER"), No("EIGENES_FAHRZEUG")};
    t["KRVEINSAETZE_BESATZUNG"] =
        AllNo({"GRUPPENFUEHRER", "MASCHINIST", "ANGRIFFFUEHRER", "ANGRIFFMANN", "TRUPPFUEHRER",
               "TRUPPMANN", "SCHLAUCHFUEHRER", "SCHLAUCHMANN", "MELDER", "AUFGABE"});
    t["KRVEINSAETZE_BESATZUNG_AUFGABE"] = AllNo({"PA_TRAEGER", "SONSTIGES"});
    t["KRVEINSAETZE_BEREITSCHAFT"] = {Yes("KZ_BEREITSCHFT"), No("KZ_TAETIGKEIT")};
    // NAECHSTE_ERINNERUNG takes the date and time of the moment the row is filled, not of the
    // moment the table was built.
    t["KRVTERMINPLAN_TODO"] = {No("REPEAT_EVERY_YEAR"),
                               Int("REPEAT_EVERY_YEAR_VALUE", 1),
                               No("REPEAT_EVERY_DAY"),
                               Int("REPEAT_EVERY_DAY_VALUE", 1),
                               No("GANZTAG"),
                               No("ERINNERUNG"),
                               Txt("ERINNERUNG_VOR_MIN", "15"),
                               No("ERLEDIGT"),
                               No("USERDEFTERMIN"),
                               Kind("NAECHSTE_ERINNERUNG", DefaultKind::Now),
                               Brigade("FEUERWEHRNUMMER")};
    t["KRVTERMINAUFGABEN"] = {No("KZ_ERLEDIGT"), No("KZ_ERINNERUNG"), No("PLAYSOUND"),
                              Int("ERINNERUNG_VOR_MIN", 15),
                              Kind("NAECHSTE_ERINNERUNG", DefaultKind::Now)};
    t["KRVTERMINPLAN_KATEGORIE"] = {No("KZ_SYSTEM"), Txt("DEF_REMAIN_TIME", "15")};
    t["KRVFAHRZEUGE"] = {No("AUSGESONDERT"), Yes("EINSATZBEREIT"), Brigade("FEUERWEHRNUMMER")};
    t["KRVFAHRZEUGE_PRUEFERG"] = AllNo({"STANDLICHT_LINKS",
                                        "STANDLICHT_RECHTS",
                                        "ABLENDLICHT_LINKS",
                                        "ABLENDLICHT_RECHTS",
                                        "FERNLICHT_LINKS",
                                        "FERNLICHT_RECHTS",
                                        "BLINKER_L_V",
                                        "BLINKER_R_V",
                                        "BLINKER_L_H",
                                        "BLINKER_R_H",
                                        "NEBELLEUCHTE",
                                        "RUECKSCHEINWERFER",
                                        "NEBELSCHEINWERFER",
                                        "WARNBLINKANLAGE",
                                        "BREMSLICHT_LINKS",
                                        "BREMSLICHT_RECHTS",
                                        "RUECKSTRAHLER",
                                        "KENNZEICHENLEUCHTE",
                                        "RUNDUMLEUCHTEN",
                                        "MARTINHORN",
                                        "HUPE",
                                        "GERAETERAUMLEUCHTE",
                                        "KONTRLEUCHTE_AMA",
                                        "FLUESSIG_BATT",
                                        "UMFELDLEUCHTE",
                                        "TRIBLITZ",
                                        "LICHTMAST",
                                        "SUCHSCHEINWERFER",
                                        "REIFENDRUCK",
                                        "PROFIL_REIFEN",
                                        "BREMSFLUESSIGKEIT",
                                        "LUFTKESSEL",
                                        "MOTOROEL",
                                        "KEILRIEMEN",
                                        "KEILRIEMEN_ZUSTAND",
                                        "KUEHLFLUESSIGKEIT",
                                        "GERAETERAUM",
                                        "HALTERUNG_BELADUNG",
                                        "AUSZUG_VERRIEGELUNG",
                                        "DACHBELADUNG",
                                        "PROBE_MOTORSAEGE",
                                        "PROBE_STROMERZEUGER",
                                        "PROBE_FRONTPUMPE",
                                        "PROBE_TSF",
                                        "PROBE_LUEFTER",
                                        "PROBE_SPREIZER",
                                        "PROBE_SCHMUTZPUMPEN",
                                        "PROBE_TRENNSCHLEIFER",
                                        "MARTINANLAGE_OELEN",
                                        "SCHWEIBENWISCHER",
                                        "SCHWEIBENWISCHWACHANL",
                                        "PRUEF_FROSTSCHUTZ",
                                        "PRUEF_FROST_WISCHWASCH",
                                        "SONST_HFG",
                                        "SONST_BACKEN_MESSER",
                                        "SONST_HEBEKISSEN",
                                        "SONST_SCHEIBENSAEGE",
                                        "SONST_REVKANISTER",
                                        "SONST_AIRBAGKRALLE",
                                        "SONST_ZUMISCHER"});
    t["KRVFUNKMELDEEMPFAENGER"] = {No("AUSGESONDERT"), Yes("EINSATZBEREIT"),
                                   Brigade("FEUERWEHRNUMMER"), No("KZ_IN_WERKSTATT")};
    t["KRVMATERIALIEN"] = {Brigade("FEUERWEHRNUMMER"), No("KZ_BESTANDFUEHREN")};
    t["KRVFANGLEINEN_PRUEFERG"] =
        AllNo({"KZ_GEWICHT", "KZ_BEFUND", "KZ_FLECKEN", "KZ_STELLEN", "KZ_FAEDEN_DEFECKT",
               "KZ_DURCHMESSER", "KZ_ABNUTZUNG", "KZ_SPLEISSE", "KZ_HOLZKNEBEL"});
    t["KRVSICHERHEITSGURTE_PRUEFERG"] =
        AllNo({"KZ_ABGENUTZT", "KZ_FLECKEN", "KZ_RISSE", "KZ_NIETSTELLEN_RISS", "KZ_STICHE_NAEHTE",
               "KZ_NIETEN_FEST", "KZ_NIETEN_ABGENUTZT", "KZ_KLEMMVERSCHLUSS", "KZ_ZUNGE",
               "KZ_BESCHLAEGE", "KZ_SICHERUNGSSEIL", "KZ_SICHERUNGSSEIL_FLECKEN",
               "KZ_BESCHLAG_HAARRISS", "KZ_SEIL_FAEDEN", "KZ_SEIL_SPLEISS", "KZ_SEIL_KAUSCHEN_FEST",
               "KZ_SEIL_KAUSCHEN_OK", "KZ_SEILHUELLE_OK", "KZ_SEILHUELLEN_NAHT"});
    // Clothing starts not ready, unlike the other inventory items.
    t["KRVKLEIDERKAMMER"] = {No("AUSGESONDERT"),
                             No("EINSATZBEREIT"),
                             Zero("KAUFPREIS"),
                             Brigade("FEUERWEHRNUMMER"),
                             Kind("LAGER", DefaultKind::DefaultStore),
                             Kind("LAGERORT", DefaultKind::DefaultStoreLocation)};
    t["KRVSCHLAEUCHE"] = {Brigade("FEUERWEHRNUMMER"), Yes("EINSATZBEREIT"), No("AUSGESONDERT"),
                          No("KZ_IN_SCHLAUCHWAESCHE")};
    t["KRVGERAETEPRUEFUNGEN"] = {No("KZ_BESTANDEN")};
    t["KRVGERAETEREPARATUREN"] = {No("KZ_REPARIERT")};
    t["KRVLAGER"] = {Brigade("FEUERWEHRNUMMER"), No("ZENTRALLAGER")};
    t["KRVLAGERORTEBESTAND"] = {Zero("BESTANDZUGETEILT"), Zero("VERFUEGBARBESTAND")};
    t["KRVLAGERORTEBESTAND_ZUTEIL"] = {Int("BESTAND", 0), Int("FEHLBESTAND", 0)};
    t["LGRDRUCKLAYOUT"] = AllNo({"KZ_SYSTEM", "USERDEFLAYOUT", "USEPSEUDOTAB", "REF_KZ_SYSTEM"});
    t["KRVDRUCKANFORDERUNGEN"] = {No("DRUCK_KZ_SYSTEM")};
    // FEUERWEHRNUMMER here receives the user's parameter RECHNUNGSSTELLE as text, not the brigade
    // number; when the read fails the column keeps its value.
    t["KRVKOSTENABRECH_KOPF"] = {Kind("FEUERWEHRNUMMER", DefaultKind::InvoicingOffice),
                                 No("KZ_GEBUCHT")};
    // RECHNUNGSSTELLE starts as the integer -1; every amount column starts as the float 0.0.
    t["KRVKOSTENABRECH_POS"] = {
        Int("RECHNUNGSSTELLE", -1), Zero("ANZAHL_EINHEITEN"), Zero("PREIS"),
        Zero("AKTIV_PREIS"),        Zero("KM_GEFAHREN"),      Zero("KM_PREIS"),
        Zero("POSTENPREIS"),        No("KZ_ERM_PREIS")};
    t["KRVKOSTENABRECH_RECHTEXT"] = {Int("RECHNUNGSSTELLE", -1)};
    t["KRVPREISE"] = {Zero("PREIS"), Zero("ERM_PREIS"), Zero("AKTIV_PREIS"), Zero("KM_PREIS")};
    // The three Text entries are written as their literal strings, unchanged.
    t["KRVFEUERWEHREN"] = {No("KZ_RECHNUNGSSTELLE"), Txt("EINSATZDAUER_RUNDEN", "VS"),
                           Txt("BER_BEREITSCHAFT", "ERM"), Txt("BER_BEREIT_AUF", "VOLL"),
                           Yes("KZ_ABRECH_BEREIT")};
    t["KRVBENUTZERRECHTE_FEUERWEHR"] = {Yes("KZ_BER_KRV"), No("KZ_BER_KRVFIN")};
    t["KRVADRESSEN"] = {Brigade("FEUERWEHRNUMMER"), Txt("GESCHLECHT", "Firma")};
    t["KRVADRESSEN_ANSPRECHP"] = {No("KZ_STANDARD")};
    t["KRVBEITRAGSSAETZE"] = {Int("BEITRAG", 0)};
    t["KRVBEITRAEGEKOPF"] = AllNo({"KZ_SPERRUNG", "KZ_DTA_ERSTELLT", "KZ_GEBUCHT"});
    t["KRVFINKONTEN"] = {Int("HABEN_BETRAG", 0), Int("SOLL_BETRAG", 0)};
    t["KRVJOURNAL"] = {Int("SOLL_BETRAG", 0), Int("HABEN_BETRAG", 0), No("KZ_EROEFFNUNG")};
    t["KRVDIGITALEAKTE"] = {Txt("UNTERBEREICH", "-"), Txt("UNTERBEREICHID", "-1")};
    t["KRVEHRUNGEN"] = {No("KZ_INCL_LETZTE_WEHREN"), Yes("KZ_INCL_JUGEND"),
                        Yes("KZ_INCL_ALTERSABT")};
    t["KRVDOKUPOOLSERIENBRIEF"] = {Brigade("FEUERWEHRNUMMER"), No("KZ_SICHT_ALLE_WEHREN")};
    t["SYS_PRG_DB_VERSION"] = {No("PRG_IN_WARTUNG")};

    // System parameters: the left column of the parameter table first, then the right one.
    t["SYSPARAMS"] = {Yes("PRUEF_FAHRZEUG_TERMINPLAN"),
                      Yes("PRUEF_PA_LA_TERMINPLAN"),
                      Yes("PRUEF_LUAU_TERMINPLAN"),
                      Yes("PRUEF_ATEMMASKE_TERMINPLAN"),
                      Yes("PRUEF_GERAETE_TERMINPLAN"),
                      Yes("PRUEF_DRUCKFLASCHE_TERMINPLAN"),
                      Int("PRUEF_PA_REINIGUNG", 180),
                      Int("PRUEF_PA_SICHT_DICHT_FUNK", 180),
                      Int("PRUEF_LA_REINIGUNG", 2),
                      Int("PRUEF_WECHSEL_MEMBRAN", 2),
                      Int("PRUEF_LA_SICHT_DICHT_FUNK", 180),
                      Int("PRUEF_LA_GRUND", 6),
                      Int("PRUEF_PA_GRUND", 6),
                      Int("G26_INTERVALL", 3),
                      Int("ATEM_LEISTUNGSINTERVALL", 1),
                      Int("HYDR_CHECKINTERVALL", 1),
                      Int("AUSBILDUNGSDIENSTSTD", 90),
                      Int("PRUEF_MASKE_REINIGUNG", 2),
                      Int("PRUEF_MASKE_SICHT_DICHT_FUNK", 180),
                      Int("WECHSEL_MASKE_ATEMVENTILSCHEIBE", 4),
                      Int("WECHSEL_MASKE_SPRECHMEMBRAN", 6),
                      Yes("PRUEF_FANGLEINEN_TERMINPLAN"),
                      Int("PRUEF_FANGLEINEN", 1),
                      Yes("PRUEF_BREIGURT_TERMINPLAN"),
                      Int("PRUEF_BREITGURT", 1),
                      Txt("PRUEF_FAHRZEUG_TUV", "2"),
                      Txt("PRUEF_FAHRZEUG_ASU", "2"),
                      Txt("PRUEF_FAHRZEUG_BREMSEN", "2"),
                      Txt("PRUEF_FAHRZEUG_CHECK", "3"),
                      Int("BOHRBR_CHECKINTERVALL", 3),
                      Int("BACKUP_DB_INTERVALL", 1),
                      Yes("PRUEF_KLEIDERK_TERMINPLAN"),
                      Yes("PRUEF_DME_TERMINPLAN"),
                      Yes("PRUEF_SCHLAUCH_TERMINPLAN"),
                      Yes("MITGLIED_G26_TERMINPLAN"),
                      Yes("MITGLIED_PA_LEIST_TERMINPLAN"),
                      Yes("MITGLIED_GEBDAT_TERMINPLAN"),
                      Yes("MELD_MINBESTAND"),
                      Yes("MELD_FEHLBESTAND_FAHRZEUG"),
                      Yes("DIENSTPLAN_TERMINPLAN"),
                      Yes("ADR_ANSPRECHP_GEBDAT"),
                      Yes("PRUEF_ABLAUF_FS"),
                      Yes("PRUEF_MAX_ALTER"),
                      Int("MAX_ALTER_AKTIVE", 62),
                      Int("MAX_ALTER_JUGEND", 18)};

    // User parameters: the left column of the parameter table first, then the right one.
    t["SYSUSERPARAMS"] = {No("AUTOCOMMIT"),
                          Int("HYDRABSCHNITT_ALPA", 50),
                          Int("HYDRABSCHNITT_COLOR", 255),
                          Int("FIELDFOCUSCOLOR", 0xFFFF00),
                          Yes("SHOWHYDRAABSCHNITT"),
                          Yes("AUTO_NUM_MITGLIEDER"),
                          Yes("AUTO_NUM_DIENSTPLAN"),
                          Yes("AUTO_NUM_FAHRZEUGE"),
                          Yes("AUTO_NUM_GERAETE"),
                          Yes("AUTO_NUM_ATEMSCHUTZGERAET"),
                          Yes("AUTO_NUM_LUNGENAUTOMAT"),
                          Yes("AUTO_NUM_HYDRANTEN"),
                          Yes("AUTO_NUM_EINSATZ"),
                          Yes("AUTO_NUM_ATEMSCHUTZMASKEN"),
                          Yes("AUTO_NUM_DRUCKFLASCHEN"),
                          Yes("AUTO_NUM_KLEIDERKAMMER"),
                          Yes("AUTO_NUM_LAGER"),
                          Yes("SHOW_NOTIFY_TERMINPAN_MESS"),
                          Int("CHECK_INTERVALL_TERMINPLAN", 0),
                          Int("NEXT_TERMINCHECK_IN_MINUTES", 5),
                          No("PLAYSOUND_TERIMFAELLIG"),
                          Yes("AUTO_NUM_FUNKGERAETE"),
                          Yes("AUTO_NUM_MATERIALIEN"),
                          Yes("AUTO_NUM_FANGLEINEN"),
                          Yes("AUTO_NUM_RECHNUNGSARTEN"),
                          Yes("AUTO_NUM_BREIGURT"),
                          Yes("AUTO_NUM_MELDEEMPFAENGER"),
                          Txt("TERMINPLAN_TAG_BEGINN", "08:00:00"),
                          Txt("TERMINPLAN_TAG_ENDE", "17:00:00"),
                          Yes("TERMINPLAN_SHOW_ERL_TERMIN"),
                          No("SYNCTERMIN2OUTLOOK"),
                          Txt("HANDLEOUTLOOKSYNCCONFLICT", "KRV2OL"),
                          Txt("SYNCOUTLOOKRICHTUNG", "KRV2OL"),
                          No("DEL_TERM_IN_OUTLOOK"),
                          No("DEL_TERM_IN_KORV"),
                          Yes("AUTO_NUM_ADRESSEN"),
                          Yes("AUTO_NUM_SCHLAUCH"),
                          Yes("KZ_SMTP_AUTH"),
                          Yes("KZ_USE_POP_AUTH"),
                          No("KZ_USE_SMTP_AUTH"),
                          No("KZ_LOGIN_POP_SMTP"),
                          Int("EMAIL_EINGANG_PORT", 110),
                          Int("EMAIL_AUSGANG_PORT", 25),
                          Yes("KZ_CHK_VERSION_PRGSTART")};
    // Defaults keeps the only copy in a function-local static, so this runs once per process.
    return t;
}

// The static is initialized on the first call, and C++ makes that initialization happen once even
// when threads call at the same moment; afterwards the map is only read, never changed.
const DefaultTable& Defaults() {
    static const DefaultTable table = BuildDefaults();
    return table;
}

// The column name of a default as text, made once per entry of the table (rows written in bulk
// ask for it on every row).
const QString& FieldName(const DefaultValue& d) {
    // One cache per thread, so no lock is needed. Entries are keyed by the pointer of the field
    // literal, not its text, so two literals with equal text get separate slots holding equal
    // names. Each literal is converted from Latin-1 only the first time it is seen on that thread.
    thread_local QHash<const char*, QString> names;
    auto it = names.find(d.field);
    if (it == names.end()) it = names.insert(d.field, QString::fromLatin1(d.field));
    return *it;
}

// The routing of this thread's database calls; null: they run directly.
thread_local const DatabaseCallRunner* tDatabaseRunner = nullptr;

// Runs call where this thread's database calls go.
void OnDatabase(const std::function<void()>& call) {
    // With no scope active the call runs at once on this thread. Otherwise the runner chooses
    // where it runs, returns after it and raises its exception, which then travels up through
    // Assign into SetDefaultValues' catch.
    if (tDatabaseRunner != nullptr)
        (*tDatabaseRunner)(call);
    else
        call();
}

// Assigns one default to its field of the new row. Raises Exception when the field is missing
// or does not take the value.
void Assign(const DefaultValue& d, TDataSet& dataSet) {
    // The column is looked up before the kind is examined, so every entry, even a FalseIfEmpty
    // one, needs its column, or the lookup raises and ends the loop.
    TField& field = dataSet.FieldByName(FieldName(d));
    switch (d.kind) {
        case DefaultKind::False:
            field.SetAsBoolean(false);
            break;
        case DefaultKind::True:
            field.SetAsBoolean(true);
            break;
        case DefaultKind::Integer:
            // number is read only here; for the other kinds it is ignored.
            field.SetAsInteger(d.number);
            break;
        case DefaultKind::Float:
            // Always 0.0; no entry can choose another floating-point value.
            field.SetAsFloat(0.0);
            break;
        case DefaultKind::Text:
            // The default text is decoded as UTF-8, while FieldName decodes column names as
            // Latin-1.
            field.SetAsString(QString::fromUtf8(d.text));
            break;
        case DefaultKind::Today:
            // Read once per entry, so two Today entries of one row could differ if midnight falls
            // between them.
            field.SetAsDate(CurrentDate());
            break;
        case DefaultKind::Now:
            field.SetAsDateTime(CurrentDateTime());
            break;
        case DefaultKind::FireBrigade:
            // Read from gSystemVar at fill time, so a change to the brigade number affects every
            // later row.
            field.SetAsInteger(gSystemVar.FeuerwehrNummer);
            break;
        case DefaultKind::DefaultStore:
            field.SetAsString(gSystemVar.StdLager);
            break;
        case DefaultKind::DefaultStoreLocation:
            field.SetAsString(gSystemVar.StdLagerort);
            break;
        case DefaultKind::Counter: {
            // Without the data module nothing can be drawn: the failed draw's -1.
            double number = -1.0;
            // When gDBModul is null, number keeps -1 and no draw happens. The lambda writes number
            // by reference, which works because OnDatabase returns only after the call has run.
            if (gDBModul != nullptr)
                OnDatabase([&] { number = gDBModul->DrawCounter(QString::fromLatin1(d.text)); });
            // The drawn number, or -1, is written as a float whatever the counter's value type.
            field.SetAsFloat(number);
            break;
        }
        case DefaultKind::FalseIfEmpty:
            // A column that reads as non-empty text keeps its value; only an empty one becomes
            // false, and nothing is written otherwise.
            if (field.AsString().isEmpty()) field.SetAsBoolean(false);
            break;
        case DefaultKind::InvoicingOffice: {
            QString office;
            // read stays false unless ReadParam reports success, and then the field is left as it
            // was rather than set to empty text.
            bool read = false;
            OnDatabase(
                [&] { read = ReadParam(QStringLiteral("RECHNUNGSSTELLE"), office, QString()); });
            if (read) field.SetAsString(office);
            break;
        }
    }
}

// The four audit stamps of a new row, in their order.
void AssignStamps(TDataSet& dataSet) {
    // The time and the date are taken once, so each FIRST_ stamp equals its LAST_ stamp in the new
    // row.
    const QTime now = CurrentTime();
    const QDate today = CurrentDate();
    dataSet.FieldByName(QStringLiteral("FIRST_TIME")).SetAsTime(now);
    dataSet.FieldByName(QStringLiteral("LAST_TIME")).SetAsTime(now);
    dataSet.FieldByName(QStringLiteral("FIRST_DATE")).SetAsDate(today);
    dataSet.FieldByName(QStringLiteral("LAST_DATE")).SetAsDate(today);
}

}  // namespace

const QList<DefaultValue>& TableDefaults(const QString& tableName) {
    // Returned for any table not in the map, so the caller always gets a valid reference that it
    // must not modify.
    static const QList<DefaultValue> none;
    // Case is ignored through toUpper: "krvHydranten" finds the key "KRVHYDRANTEN".
    const auto it = Defaults().find(tableName.toUpper());
    return it == Defaults().end() ? none : it->second;
}

QStringList TablesWithDefaults() {
    QStringList names;
    // std::map iterates in ascending key order, so the names come out sorted by QString
    // comparison, including those whose list is empty.
    for (const auto& [name, values] : Defaults()) names.append(name);
    return names;
}

void SetDefaultValues(const QString& tableName, TDataSet& dataSet) {
    try {
        // Only a row in insert state gets anything; for any other state nothing at all is written,
        // stamps included, so an edited row keeps its values.
        if (dataSet.State() != TDataSetState::dsInsert) return;
        // Assigns in list order; the first exception skips the remaining entries and the stamps.
        for (const DefaultValue& d : TableDefaults(tableName)) Assign(d, dataSet);
        // The stamps come after the table's own defaults, so only a run in which every default
        // succeeded reaches them.
        AssignStamps(dataSet);
    } catch (...) {
        // A missing column or a value the column does not take ends the defaults here, silently.
    }
}

// previous_ saves whatever pointer was active before, possibly null or an outer scope's runner,
// before the thread-local pointer is changed.
DatabaseCallsThrough::DatabaseCallsThrough(DatabaseCallRunner runner)
    : runner_(std::move(runner)), previous_(tDatabaseRunner) {
    // The pointer targets the member runner_, so the object must not change address while it
    // lives; copying is deleted and no move is declared.
    tDatabaseRunner = &runner_;
}

DatabaseCallsThrough::~DatabaseCallsThrough() {
    // Puts back the pointer saved at construction, which makes nested scopes unwind correctly only
    // in reverse order of creation, as stack objects do.
    tDatabaseRunner = previous_;
}

// The :: qualifier calls the free function of the same name instead of this member, which would
// otherwise call itself.
void TgDBModul::SetDefaultValues(const QString& tableName, TDataSet& dataSet) {
    ::SetDefaultValues(tableName, dataSet);
}
