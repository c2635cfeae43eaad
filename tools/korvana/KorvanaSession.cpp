/*
 * Reads the connection settings and holds the data modules with their connection, from which it
 * derives the facts and the login check that the window and the text check show.
 * ReadKorvanaSettings validates the file before anything connects. Open keeps a copy of the
 * settings in settings_, which Facts reads back for the server and database lines. Each fact query
 * catches its own exception and puts an unreadable marker in its value, so one failing table does
 * not hide the others. Login maps every case to a TKorvanaLogin together with a message.
 */
#include "tools/korvana/KorvanaSession.h"

#include <QFileInfo>

#include "db/ConnectionSettingsFile.h"
#include "db/DataModules.h"
#include "sql/ZQuery.h"
#include "ui/PageControls.h"
#include "util/Messages.h"
#include "util/Scramble.h"
#include "util/StringList.h"

namespace {

// The main tables whose rows the program counts, with the caption of each.
struct CountedTable {
    const char* table;
    const char* captionKey;
};
// The order here is the order of the count facts; each table name is pasted into the query text as
// it stands.
constexpr CountedTable kCountedTables[] = {
    {"KRVMITGLIEDER", "KORVANA_TABLE_MITGLIEDER"}, {"KRVFAHRZEUGE", "KORVANA_TABLE_FAHRZEUGE"},
    {"KRVGERAETE", "KORVANA_TABLE_GERAETE"},       {"KRVHYDRANTEN", "KORVANA_TABLE_HYDRANTEN"},
    {"KRVEINSAETZE", "KORVANA_TABLE_EINSAETZE"},   {"KRVDIENSTPLAN", "KORVANA_TABLE_DIENSTPLAN"},
};

// An exception's message on one line, for a message item.
QString OneLine(const std::exception& e) {
    // simplified() turns line feeds and runs of white space into single spaces and trims both
    // ends.
    return QString::fromUtf8(e.what()).simplified();
}

// "1.0 (Build 1250)", or the version alone when the build number is empty.
QString VersionText(const QString& version, const QString& build) {
    // Example: version "1.0" with build "" gives "1.0"; with build "1250" the message text builds
    // the combined value.
    if (build.isEmpty()) return version;
    return Caption(Messages::format("KORVANA_VALUE_BUILD", {version, build}));
}

}  // namespace

bool ReadKorvanaSettings(const QString& fileName, TKorvanaSettings& settings, QString& error) {
    const QFileInfo info(fileName);
    // isFile() is also false for a directory of that name, which is then reported as missing.
    if (!info.isFile()) {
        error = Messages::format("KORVANA_SETTINGS_MISSING", fileName);
        return false;
    }
    if (!info.isReadable()) {
        error = Messages::format("KORVANA_SETTINGS_UNREADABLE", fileName);
        return false;
    }
    settings.params = ReadConnectionSettingsFile(fileName);
    const TConnectionParams& p = settings.params;
    // A file without a database name is refused before the port is looked at.
    if (p.database.isEmpty()) {
        error = Messages::format("KORVANA_SETTINGS_NO_DATABASE", fileName);
        return false;
    }
    const QString port = ReadConnectionSettingsPort(fileName);
    // Reset first, so a TKorvanaSettings reused with an empty DBPORT does not keep an earlier
    // port.
    settings.port = 0;
    if (!port.isEmpty()) {
        bool ok = false;
        const int number = port.toInt(&ok);
        // Examples: "3307" is taken; "33o7" fails toInt, while "0" and "70000" are out of range;
        // each of these is refused with the file name and the raw text.
        if (!ok || number < 1 || number > 65535) {
            error = Messages::format("KORVANA_SETTINGS_BAD_PORT", {fileName, port});
            return false;
        }
        settings.port = number;
    }
    return true;
}

TKorvanaSession::TKorvanaSession()
    : datamodul_(std::make_unique<TgDatamodul>()), dbModul_(std::make_unique<TgDBModul>()) {}

TKorvanaSession::~TKorvanaSession() {
    // Runs before the members are destroyed, so the connection is closed while its data module
    // still exists.
    dbModul_->KRVDatabase->Disconnect();
}

bool TKorvanaSession::Open(const TKorvanaSettings& settings, QString& error) {
    settings_ = settings;
    TZConnection& c = *dbModul_->KRVDatabase;
    try {
        // Disconnecting first lets a second Open configure the connection while it is closed.
        c.Disconnect();
        ConfigureWorkingConnection(c, settings.params);
        // Port 0 leaves the port as ConfigureWorkingConnection set it.
        if (settings.port > 0) c.Port = settings.port;
        c.Connect();
        return true;
    } catch (const std::exception& e) {
        error = Messages::format("KORVANA_CONNECT_FAILED",
                                 {settings.params.hostName, settings.params.database, OneLine(e)});
        return false;
    }
}

bool TKorvanaSession::IsOpen() const {
    return dbModul_->KRVDatabase->Connected();
}

QList<TKorvanaFact> TKorvanaSession::Facts() {
    QList<TKorvanaFact> facts;
    const TConnectionParams& p = settings_.params;
    // Example: MySQL on host "db" with port 3307 gives "MySQL db:3307"; without a port, just
    // "MySQL db".
    QString server =
        (p.mySql ? QStringLiteral("MySQL ") : QStringLiteral("Firebird ")) + p.hostName;
    if (settings_.port > 0) server += QLatin1Char(':') + QString::number(settings_.port);
    facts.append({KorvanaText("KORVANA_FACT_SERVER"), server});
    facts.append({KorvanaText("KORVANA_FACT_DATABASE"), p.database});
    facts.append({KorvanaText("KORVANA_FACT_BRIGADE"), brigadeText()});
    addVersionFacts(facts);
    addRowCounts(facts);
    return facts;
}

// The fire brigade of ADMIN's parameter FEUERWEHRNUMMER; the first fire brigade when that names
// none.
QString TKorvanaSession::brigadeText() {
    // The result of ReadParam is ignored; a failed read leaves value empty, toInt fails and the
    // fallback below runs.
    QString value;
    // Without ADMIN's row the value stays empty and the first fire brigade is shown.
    (void)gDatamodul->ReadParam(QStringLiteral("FEUERWEHRNUMMER"), value, QStringLiteral("ADMIN"));
    bool ok = false;
    int number = value.toInt(&ok);
    QString dienststelle, feuerwehr, art;
    // The fallback also runs when the number parses but ReadFeuerwehr finds no such brigade.
    if (!ok || !gDatamodul->ReadFeuerwehr(number, dienststelle, feuerwehr, art)) {
        try {
            TZQuery first(dbModul_->KRVDatabase);
            // Ordered by ID, so the first row is the brigade with the lowest ID.
            first.SQL.add(QStringLiteral("select ID from KRVFEUERWEHREN order by ID"));
            first.Open();
            if (first.IsEmpty()) return KorvanaText("KORVANA_VALUE_NO_BRIGADE");
            number = first.FieldByName(QStringLiteral("ID")).AsInteger();
        } catch (const std::exception&) {
            return KorvanaText("KORVANA_VALUE_UNREADABLE");
        }
    }
    // simplified() drops the trailing space when the designation is empty: "12 " becomes "12".
    return (QString::number(number) + QLatin1Char(' ') + gDatamodul->FeuerwehrBezeichnung(number))
        .simplified();
}

void TKorvanaSession::addVersionFacts(QList<TKorvanaFact>& facts) {
    // Both values start as the no-version marker and keep it when there is no DEF row.
    QString program = KorvanaText("KORVANA_VALUE_NO_VERSION"), database = program;
    try {
        TZQuery version(dbModul_->KRVDatabase);
        version.SQL.add(QStringLiteral("select * from SYS_PRG_DB_VERSION where ID=:ID"));
        version.ParamByName(QStringLiteral("ID")).SetAsString(QStringLiteral("DEF"));
        version.Open();
        if (!version.IsEmpty()) {
            auto field = [&](const char* name) {
                return version.FieldByName(QLatin1String(name)).AsString();
            };
            program = VersionText(field("PRG_VERSION"), field("PRG_BUILD_NR"));
            database = VersionText(field("DB_VERSION"), field("DB_BUILD_NR"));
        }
    } catch (const std::exception&) {
        // Any exception marks both versions unreadable, even if the row had already been read.
        program = database = KorvanaText("KORVANA_VALUE_UNREADABLE");
    }
    facts.append({KorvanaText("KORVANA_FACT_PRG_VERSION"), program});
    facts.append({KorvanaText("KORVANA_FACT_DB_VERSION"), database});
}

void TKorvanaSession::addRowCounts(QList<TKorvanaFact>& facts) {
    for (const CountedTable& t : kCountedTables) {
        QString value;
        try {
            TZQuery count(dbModul_->KRVDatabase);
            count.SQL.add(QStringLiteral("select count(*) as ANZAHL from ") +
                          QLatin1String(t.table));
            count.Open();
            // The count is the only column; AsLargeInt keeps counts beyond the int range.
            value = QString::number(count.Fields(0).AsLargeInt());
        } catch (const std::exception&) {
            value = KorvanaText("KORVANA_VALUE_UNREADABLE");
        }
        facts.append({KorvanaText(t.captionKey), value});
    }
}

TKorvanaLogin TKorvanaSession::Login(const QString& user, const QString& password, QString& error) {
    // Cleared first, so an Ok outcome always leaves error empty.
    error.clear();
    try {
        TZQuery row(dbModul_->KRVDatabase);
        row.SQL.add(QStringLiteral("select * from KRVBENUTZER where ID=:ID"));
        row.ParamByName(QStringLiteral("ID")).SetAsString(user);
        row.Open();
        if (row.IsEmpty()) {
            error = Messages::format("KORVANA_LOGIN_UNKNOWN_USER", user);
            return TKorvanaLogin::UnknownUser;
        }
        // The lock is checked before the password, so a locked user is refused even with the right
        // password.
        if (row.FieldByName(QStringLiteral("KZ_GESPERRT")).AsBoolean()) {
            error = Messages::format("KORVANA_LOGIN_LOCKED", user);
            return TKorvanaLogin::Locked;
        }
        const QString stored = row.FieldByName(QStringLiteral("PASSWORD")).AsString();
        const QString plain = UnscrambleValue(stored);
        // Examples: stored "" with password "" matches; a non-empty stored value that unscrambles
        // to "" matches nothing, not even "".
        const bool matches =
            stored.isEmpty() ? password.isEmpty() : (!plain.isEmpty() && plain == password);
        if (!matches) {
            error = Messages::format("KORVANA_LOGIN_WRONG_PASSWORD", user);
            return TKorvanaLogin::WrongPassword;
        }
        return TKorvanaLogin::Ok;
    } catch (const std::exception& e) {
        error = Messages::format("KORVANA_LOGIN_FAILED", OneLine(e));
        return TKorvanaLogin::Failed;
    }
}

QStringList MessageLines(const QString& lineForm) {
    // A message in line form is comma text; each of its items becomes one line.
    return StringList::fromCommaText(lineForm).lines();
}

QString KorvanaText(const char* key) {
    return Caption(Messages::text(key));
}
