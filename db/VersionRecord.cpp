// The version record and the build gate.

#include "db/VersionRecord.h"

#include <QDir>
#include <QFileInfo>

#include "db/Clock.h"
#include "db/DefaultValues.h"
#include "sql/ZQuery.h"
#include "ui/Ask.h"
#include "ui/ReportException.h"
#include "util/IniFile.h"

namespace {

// The single row key that both the reader and the writer look up; ReadVersionRecord refuses the
// database when more than one row carries it.
const QString kRecordId = QStringLiteral("DEF");
const QString kTable = QStringLiteral("SYS_PRG_DB_VERSION");

// Opens the record's query on connection.
void OpenRecord(TZQuery& query) {
    // The key is bound as a parameter, while the table name, a constant, is pasted into the text.
    query.SQL.add(QStringLiteral("select * from ") + kTable + QStringLiteral(" where ID=:ID"));
    query.ParamByName(QStringLiteral("ID")).SetAsString(kRecordId);
    query.Open();
}

// The thresholds of the build gate in running order: a check runs when the previous build
// number is below its threshold.
struct BuildThreshold {
    int below;
    PostMigrationCheck check;
};
// ChecksForBuild appends in array order, so thresholds stay ascending and the list runs oldest
// check first. Example: previous build 1205 is below 1210 and 1250 only, giving OwnHydrantNumbers
// then DigitalFileKeys.
constexpr BuildThreshold kThresholds[] = {
    {1110, PostMigrationCheck::StockRecount},
    {1200, PostMigrationCheck::InvoicingOffice},
    {1210, PostMigrationCheck::OwnHydrantNumbers},
    {1250, PostMigrationCheck::DigitalFileKeys},
};

// Shows the message key, which names the version record's table, with the button "Schließen".
void ShowReadError(const char* key) {
    ShowKeyedError(key, {kTable});
}

}  // namespace

QString PathIgnoringCase(const QString& dir, const QString& fileName) {
    const QString exact = dir + fileName;
    // When the name is already right, the directory is never listed.
    if (QFileInfo::exists(exact)) return exact;
    // Sorting by name makes the choice repeatable when several entries differ only in case, such
    // as "Version.txt" and "version.TXT".
    const QStringList entries =
        QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& entry : entries)
        if (entry.compare(fileName, Qt::CaseInsensitive) == 0) return dir + entry;
    // With no match the exact path still goes out, so ReadIniValue finds no file and every value
    // takes its default.
    return exact;
}

bool WriteVersionRecord(const TConnectionParams& params, const QString& installDir) {
    TMoxZConnection connection;
    if (!OpenWorkingConnection(connection, params)) return false;
    // The path is resolved once; each version() call then reads the file again for its key.
    const QString file = PathIgnoringCase(installDir, QStringLiteral("VERSION.TXT"));
    const auto version = [&file](const char* key, const QString& def) {
        return ReadIniValue(file, QStringLiteral("VERSION"), QString::fromLatin1(key), def);
    };
    try {
        TZQuery query(&connection);
        OpenRecord(query);
        const QDateTime now = CurrentDateTime();
        // A new row gets table defaults for the columns not set here plus its FIRST_* stamp; an
        // existing row keeps FIRST_* and only takes new LAST_* values.
        if (query.IsEmpty()) {
            query.Append();
            query.FieldByName(QStringLiteral("ID")).SetAsString(kRecordId);
            SetDefaultValues(kTable, query);
            query.FieldByName(QStringLiteral("FIRST_TIME")).SetAsTime(now.time());
            query.FieldByName(QStringLiteral("FIRST_DATE")).SetAsDate(now.date());
        } else {
            query.First();
            query.Edit();
        }
        query.FieldByName(QStringLiteral("PRG_VERSION"))
            .SetAsString(version("PRG_VERSION", QStringLiteral("1.0")));
        query.FieldByName(QStringLiteral("DB_VERSION"))
            .SetAsString(version("DB_VERSION", QStringLiteral("1.0")));
        query.FieldByName(QStringLiteral("PRG_BUILD_NR"))
            .SetAsString(version("PRG_BUILD_NR", QString()).trimmed());
        query.FieldByName(QStringLiteral("DB_BUILD_NR"))
            .SetAsString(version("DB_BUILD_NR", QString()).trimmed());
        query.FieldByName(QStringLiteral("LAST_TIME")).SetAsTime(now.time());
        query.FieldByName(QStringLiteral("LAST_DATE")).SetAsDate(now.date());
        // Post only stages the row; Commit makes it lasting, and an exception from either reaches
        // the rollback below.
        query.Post();
        connection.Commit();
        return true;
    } catch (const std::exception& e) {
        try {
            connection.Rollback();
        } catch (const std::exception&) {
            // The connection ends with the step; its transaction goes with it.
        }
        ReportException(e);
        return false;
    }
}

bool ReadVersionRecord(const TConnectionParams& params, TVersionRecord& record) {
    // Cleared first so that the no-row case and every false answer leave all four texts empty.
    record = TVersionRecord();
    TMoxZConnection connection;
    if (!OpenWorkingConnection(connection, params)) {
        ShowReadError("VERSION_READ_FAILED");
        return false;
    }
    try {
        TZQuery query(&connection);
        OpenRecord(query);
        // The row count tells none, one and duplicate rows apart, so ID is not assumed unique in
        // the table.
        const int rows = query.RecordCount();
        if (rows == 0) return true;  // never written: build 0
        if (rows > 1) {
            ShowReadError("VERSION_SEVERAL_RECORDS");
            return false;
        }
        query.First();
        record.prgVersion = query.FieldByName(QStringLiteral("PRG_VERSION")).AsString();
        record.dbVersion = query.FieldByName(QStringLiteral("DB_VERSION")).AsString();
        record.prgBuildNr = query.FieldByName(QStringLiteral("PRG_BUILD_NR")).AsString();
        record.dbBuildNr = query.FieldByName(QStringLiteral("DB_BUILD_NR")).AsString();
        return true;
    } catch (const std::exception& e) {
        // Drops fields already read before the query failed.
        record = TVersionRecord();
        ReportException(e);
        ShowReadError("VERSION_READ_FAILED");
        return false;
    }
}

QList<PostMigrationCheck> ChecksForBuild(const QString& previousBuildNr) {
    const QString text = previousBuildNr.trimmed();
    bool ok = true;
    // Empty text counts as build 0 without parsing; text such as "12a" or "1.5" makes toLongLong
    // set ok to false, and then no check is chosen.
    const qlonglong build = text.isEmpty() ? 0 : text.toLongLong(&ok);
    QList<PostMigrationCheck> checks;
    if (!ok) return checks;
    for (const BuildThreshold& t : kThresholds)
        if (build < t.below) checks.append(t.check);
    return checks;
}
