// Import of the shipped system data bundles.

#include "install/SystemDataImport.h"

#include <QFileInfo>

#include "cds/ClientDataSet.h"
#include "db/DefaultValues.h"
#include "db/TableBundle.h"
#include "db/VersionRecord.h"
#include "sql/ZQuery.h"
#include "ui/Ask.h"
#include "ui/PageControls.h"
#include "ui/ReportException.h"
#include "util/Errors.h"
#include "util/Messages.h"

namespace {

// Opens the rows of scope in table.
void OpenTargetRows(TZQuery& query, const QString& table, SystemImportScope scope) {
    query.Close();
    query.SQL.clear();
    QString sql = QStringLiteral("select * from ") + table;
    if (scope == SystemImportScope::SystemRows) {
        sql += QStringLiteral(" where MANDANT=:MANDANT and KZ_SYSTEM =:KZ_SYSTEM");
        query.ParamByName(QStringLiteral("MANDANT")).SetAsInteger(-1);
        query.ParamByName(QStringLiteral("KZ_SYSTEM")).SetAsString(QStringLiteral("T"));
    }
    query.SQL.add(sql);
    query.Open();
}

// Deletes every row the query holds.
void DeleteRows(TZQuery& query) {
    query.First();
    while (!query.IsEmpty()) query.Delete();
}

// Assigns the snapshot's value of row and column to field: a boolean as a boolean, binary data
// as bytes, anything else through its text.
void AssignValue(TField& field, const cds::ClientDataSet& snapshot, int row, int column) {
    if (snapshot.isNull(row, column)) {
        field.SetAsString(QString());
        return;
    }
    const cds::FieldType type = snapshot.fields().at(column).type;
    if (type == cds::FieldType::Boolean)
        field.SetAsBoolean(snapshot.value(row, column).toBool());
    else if (cds::isBinaryType(type))
        field.SetValue(snapshot.value(row, column));
    else
        field.SetAsString(snapshot.text(row, column));
}

// Appends the snapshot's rows to the query: defaults first, then every snapshot column that
// the table has (letter case ignored).
void InsertRows(TZQuery& query, const cds::ClientDataSet& snapshot, const QString& defaultsName,
                RunProgress& progress, bool rowProgress) {
    if (rowProgress) {
        progress.setRange(0, snapshot.rowCount());
        progress.setPosition(0);
    }
    QList<TField*> targets;
    for (const cds::FieldDef& f : snapshot.fields()) targets.append(query.FindField(f.name));
    for (int row = 0; row < snapshot.rowCount(); ++row) {
        query.Append();
        SetDefaultValues(defaultsName, query);
        for (int column = 0; column < snapshot.fieldCount(); ++column)
            if (TField* field = targets.at(column)) AssignValue(*field, snapshot, row, column);
        query.Post();
        if (rowProgress) {
            progress.setPosition(row + 1);
            progress.processMessages();
        }
    }
}

// Imports one entry into its table; false after its messages when it failed. A table that
// cannot be read (it or a column of the scope's condition is missing) is an import error; only
// a row that cannot be deleted is a delete error.
[[nodiscard]] bool ImportEntry(TZConnection& connection, const BundleEntry& entry,
                               const cds::ClientDataSet& snapshot, SystemImportScope scope,
                               RunProgress& progress, const SystemImportOptions& options,
                               bool insert) {
    TZQuery query(&connection);
    try {
        OpenTargetRows(query, entry.table, scope);
    } catch (const std::exception& e) {
        ReportException(e);
        ShowKeyedError("IMPORT_TABLE_FAILED", {entry.name});
        return false;
    }
    try {
        DeleteRows(query);
    } catch (const std::exception& e) {
        ReportException(e);
        ShowKeyedError("IMPORT_DELETE_FAILED", {entry.name});
        return false;
    }
    if (!insert) return false;
    try {
        InsertRows(query, snapshot, entry.name, progress, options.rowProgress);
        return true;
    } catch (const std::exception& e) {
        ReportException(e);
        ShowKeyedError("IMPORT_TABLE_FAILED", {entry.name});
        return false;
    }
}

// Ends the transaction: commit when ok, else roll back.
void EndTransaction(TZConnection& connection, bool ok) {
    if (ok)
        connection.Commit();
    else
        connection.Rollback();
}

// The bundle files of baseName in the folder "Datenbank" of installDir (letter case ignored).
QString BundleFile(const QString& installDir, const QString& fileName) {
    return PathIgnoringCase(PathIgnoringCase(installDir, QStringLiteral("Datenbank")) + '/',
                            fileName);
}

}  // namespace

bool ImportSystemBundle(const TConnectionParams& params, const QString& indexPath,
                        const QString& containerPath, SystemImportScope scope,
                        const QString& statusText, RunProgress& progress,
                        const SystemImportOptions& options) {
    // Without its index a bundle would read as one without entries: the shipped system data
    // are missing, and the database would be left without them.
    if (!QFileInfo(indexPath).isFile()) {
        ShowKeyedError("IMPORT_INDEX_MISSING", {indexPath});
        return false;
    }
    TMoxZConnection connection;
    if (!OpenWorkingConnection(connection, params)) return false;
    bool result = true;
    try {
        PackedBundleReader reader(indexPath, containerPath);
        if (options.overall) options.overall->setRange(0, reader.count());
        for (int i = 1; i <= reader.count(); ++i) {
            progress.setStatus(statusText);
            if (options.overall) options.overall->setPosition(i);
            progress.processMessages();
            cds::ClientDataSet snapshot;
            BundleEntry entry;
            if (!reader.next(snapshot, entry)) break;
            // After a failure the later tables are emptied and rolled back, so they keep what
            // they held; one transaction for the bundle stops at once.
            if (!ImportEntry(connection, entry, snapshot, scope, progress, options, result))
                result = false;
            if (!options.singleTransaction)
                EndTransaction(connection, result);
            else if (!result)
                break;
        }
        if (options.singleTransaction) EndTransaction(connection, result);
    } catch (const std::exception& e) {
        ReportException(e);
        result = false;
        try {
            connection.Rollback();
        } catch (const std::exception&) {
            // The connection ends with the step; its transaction goes with it.
        }
    }
    return result;
}

bool ImportSystemSearches(const TConnectionParams& params, const QString& installDir,
                          RunProgress& progress, const SystemImportOptions& options) {
    return ImportSystemBundle(params, BundleFile(installDir, QStringLiteral("syssuche.exp")),
                              BundleFile(installDir, QStringLiteral("syssuche.dat")),
                              SystemImportScope::AllRows,
                              Caption(Messages::text("IMPORT_SEARCHES_STATUS")), progress, options);
}

bool ImportSystemPrintLayouts(const TConnectionParams& params, const QString& installDir,
                              RunProgress& progress, const SystemImportOptions& options) {
    return ImportSystemBundle(params, BundleFile(installDir, QStringLiteral("lgrdrucklayout.exp")),
                              BundleFile(installDir, QStringLiteral("lgrdrucklayout.dat")),
                              SystemImportScope::SystemRows,
                              Caption(Messages::text("IMPORT_LAYOUTS_STATUS")), progress, options);
}
