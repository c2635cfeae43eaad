#include "update/DataMigration.h"

#include <QFileInfo>
#include <QSet>
#include <optional>

#include "cds/PacketStream.h"
#include "db/DefaultValues.h"
#include "db/TableBundle.h"
#include "install/DatabaseCreation.h"
#include "platform/PrivateFiles.h"
#include "sql/ZConnection.h"
#include "ui/Ask.h"
#include "ui/FMoxMessageDlg.h"
#include "ui/PageControls.h"
#include "ui/ReportException.h"
#include "ui/RunProgress.h"
#include "update/BatchInsertTable.h"
#include "update/ConnectionChannel.h"
#include "util/Errors.h"
#include "util/Files.h"
#include "util/Messages.h"
#include "util/StringList.h"

namespace {

void SetStatus(const MigrationContext& context, const char* key, const QString& arg = QString()) {
    const QString lineForm = arg.isNull() ? Messages::text(key) : Messages::format(key, arg);
    context.overall->setStatus(Caption(lineForm));
    context.overall->processMessages();
}

// Shows the bar of the current table: range 0 to rows at position 0, or, for no rows, 0 to 1 at 1.
void StartCurrentBar(const MigrationContext& context, qint64 rows) {
    const int count = static_cast<int>(std::min<qint64>(rows, INT_MAX));
    context.current->setRange(0, count > 0 ? count : 1);
    context.current->setPosition(count > 0 ? 0 : 1);
    context.current->processMessages();
}

void AdvanceCurrentBar(const MigrationContext& context, qint64 row) {
    context.current->setPosition(static_cast<int>(std::min<qint64>(row, INT_MAX)));
    context.current->processMessages();
}

// A table of the product: the name begins with KRV, SYS or LGR, letter case ignored (the
// product's views begin with VIEW_KRV).
[[nodiscard]] bool IsProductTable(const QString& name) {
    return IsProductObjectName(name) &&
           !name.startsWith(QLatin1String("VIEW_"), Qt::CaseInsensitive);
}

// The migration moves whole tables: to a server on the same machine the compressed protocol
// only costs processor time on both ends, so it is asked for only across a network.
void UncompressedOnLoopback(TZConnection& c) {
    if (!IsLoopbackHost(c.HostName)) return;
    StringList kept;
    for (const QString& line : c.Properties) {
        if (StringList::nameOf(line).trimmed().compare(QLatin1String("compress"),
                                                       Qt::CaseInsensitive) != 0)
            kept.add(line);
    }
    c.Properties = kept;
}

// Closes the shared connection, configures it from the page's fields and opens it. An error is
// reported; answers whether it is open, after the message with server and database otherwise.
[[nodiscard]] bool ConnectShared(const MigrationContext& context) {
    SetStatus(context, "MIGRATION_CONNECTING");
    TZConnection& c = *context.connection;
    c.Disconnect();
    ConfigureWorkingConnection(c, context.params);
    UncompressedOnLoopback(c);
    try {
        c.Connect();
    } catch (const std::exception& e) {
        ReportException(e);
    }
    if (c.Connected()) return true;
    ShowKeyedError("MIGRATION_NO_CONNECTION", {context.params.hostName, context.params.database});
    return false;
}

// Closes the shared connection when the operation ends, whatever happened.
struct CloseAtEnd {
    TZConnection& connection;
    ~CloseAtEnd() { connection.Disconnect(); }
};

// The product tables of the connected database, in the server's order, with their names as the
// server reports them.
QStringList ProductTables(TZConnection& connection) {
    StringList all;
    connection.GetTableNames(QString(), all);
    QStringList tables;
    for (int i = 0; i < all.count(); ++i) {
        if (IsProductTable(all[i])) tables.append(all[i]);
    }
    return tables;
}

// Where the export writes a snapshot and how it enters the bundle.
class ExportTarget {
  public:
    virtual ~ExportTarget() = default;
    // The file the snapshot of table is written to.
    virtual QString snapshotFile(const QString& table) = 0;
    // Enters the written snapshot of table in the bundle.
    virtual void add(const QString& table) = 0;
    // Completes the bundle.
    virtual void finish() = 0;
};

class PackedTarget : public ExportTarget {
  public:
    PackedTarget(const QString& index, const QString& container) : writer_(index, container) {}
    QString snapshotFile(const QString& table) override { return writer_.workFile(table); }
    void add(const QString& table) override {
        const QString file = writer_.workFile(table);
        struct Remove {
            QString path;
            ~Remove() { QFile::remove(path); }
        } removeSnapshot{file};
        writer_.addFile(file);
    }
    void finish() override { writer_.finish(); }

  private:
    PackedBundleWriter writer_;
};

class LooseTarget : public ExportTarget {
  public:
    explicit LooseTarget(const QString& index) : writer_(index) {}
    QString snapshotFile(const QString& table) override { return writer_.snapshotPath(table); }
    void add(const QString& table) override { writer_.addWritten(table); }
    void finish() override { writer_.finish(); }

  private:
    LooseBundleWriter writer_;
};

// How the folder of an export is made where it is missing.
enum class ExportFolder {
    // The user's choice: made as any folder of the user's.
    Users,
    // The migration's own: made (and kept) this account's alone, mode 0700.
    Private,
};

// Makes the folder of the bundle index index as folder says; false when it cannot be had.
[[nodiscard]] bool MakeExportFolder(const QString& index, ExportFolder folder) {
    return folder == ExportFolder::Private ? platform::MakePrivateFolder(QFileInfo(index).path())
                                           : EnsureFileDirectory(index);
}

// Export steps 2 to 9 for the bundle index index: the directory, the connection, every product
// table into target (made once the connection is open). Closes the shared connection at its end.
[[nodiscard]] bool ExportTables(const MigrationContext& context, const QString& index,
                                ExportFolder folder,
                                const std::function<std::unique_ptr<ExportTarget>()>& makeTarget) {
    if (!MakeExportFolder(index, folder)) {
        ShowKeyedError("MIGRATION_DIR_NOT_CREATED", {index});
        return false;
    }
    CloseAtEnd close{*context.connection};
    if (!ConnectShared(context)) return false;
    try {
        const QStringList tables = ProductTables(*context.connection);
        std::unique_ptr<ExportTarget> target = makeTarget();
        context.overall->setRange(0, static_cast<int>(tables.size()));
        for (int t = 0; t < tables.size(); ++t) {
            const QString& table = tables.at(t);
            context.overall->setPosition(t + 1);
            SetStatus(context, "MIGRATION_EXPORT_TABLE", table);
            WriteTableSnapshot(*context.connection, table, target->snapshotFile(table),
                               [&](qint64 row, qint64 rows) {
                                   if (row == 0)
                                       StartCurrentBar(context, rows);
                                   else
                                       AdvanceCurrentBar(context, row);
                               });
            target->add(table);
        }
        target->finish();
        return true;
    } catch (const std::exception& e) {
        ReportException(e);
        return false;
    }
}

// The chosen file name with its extension replaced by extension (".exp", ".dat").
QString WithExtension(const QString& fileName, const QString& extension) {
    const QFileInfo info(fileName);
    const QString name = info.fileName();
    const qsizetype dot = name.lastIndexOf('.');
    const QString base = dot > 0 ? name.left(dot) : name;
    return info.path() + QLatin1Char('/') + base + extension;
}

// Where one snapshot of the bundle goes in the new schema, column by column.
struct ColumnMapping {
    int snapshot;   // column of the snapshot
    int field;      // field of the table
    bool largeInt;  // the field is a 64-bit integer: blanks are removed from the text
};

QList<ColumnMapping> MapColumns(const QList<cds::FieldDef>& snapshot, TDataSet& table) {
    QList<ColumnMapping> mapping;
    for (int i = 0; i < snapshot.size(); ++i) {
        TField* f = table.FindField(snapshot.at(i).name);
        if (!f) continue;
        mapping.append({i, f->Index(), f->DataType() == TFieldType::ftLargeint});
    }
    return mapping;
}

// True when a snapshot value counts as empty (NULL or empty text): the column keeps its default.
[[nodiscard]] bool IsEmptyValue(const QVariant& v) {
    if (!v.isValid() || v.isNull()) return true;
    return v.typeId() == QMetaType::QString && v.toString().isEmpty();
}

// Assigns the non-empty values of row to the new row of table.
void AssignRow(const QList<ColumnMapping>& mapping, const QList<QVariant>& row, TDataSet& table) {
    for (const ColumnMapping& m : mapping) {
        const QVariant& v = row.at(m.snapshot);
        if (IsEmptyValue(v)) continue;
        TField& f = table.Fields(m.field);
        if (m.largeInt) {
            QString text = v.toString();
            text.remove(QLatin1Char(' '));
            f.SetAsString(text);
        } else {
            f.SetValue(v);
        }
    }
}

// What ended the import of one table.
enum class TableImport { Done, Skipped, Failed };

// Batches that may wait between the worker and the connection: enough to keep both busy.
constexpr int kQueuedBatches = 3;

// How the worker of a table's import ended.
struct EncodeOutcome {
    // The snapshot could not be read on: the reader's message.
    std::optional<QString> snapshotError;
    // A row could not be made or encoded.
    std::exception_ptr rowError;
};

// The worker of a table's import: reads the snapshot row by row, gives each new row its defaults
// and values and hands the encoded batches to channel. The defaults' database calls run on the
// connection's thread through the channel.
EncodeOutcome EncodeRows(cds::PacketFileReader& snapshot, BatchInsertTable& target,
                         const QString& table, const QList<ColumnMapping>& mapping,
                         ConnectionChannel& channel) {
    EncodeOutcome outcome;
    try {
        DatabaseCallsThrough onConnection(
            [&](const std::function<void()>& call) { channel.call(call); });
        target.SetBatchSink([&](InsertBatch&& batch) { channel.send(std::move(batch)); });
        QList<QVariant> row;
        for (;;) {
            bool more = false;
            try {
                more = snapshot.next(row);
            } catch (const Exception& e) {
                outcome.snapshotError = ExceptionMessageText(e.message());
                break;
            }
            if (!more) {
                target.Flush();
                break;
            }
            if (channel.closed()) break;
            target.Append();
            SetDefaultValues(table, target);
            AssignRow(mapping, row, target);
            target.Post();
        }
    } catch (const ChannelClosed&) {
        // The connection's side gave up and reports why.
    } catch (...) {
        outcome.rowError = std::current_exception();
    }
    channel.finish();
    return outcome;
}

// Reports an error of the import of table: the exception, then the import's message.
void ReportImportFailure(const std::exception_ptr& error, const QString& table) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        ReportException(e);
    } catch (...) {
    }
    ShowKeyedError("MIGRATION_IMPORT_FAILED", {table});
}

// The tables of the connected database (every one, not only the product's), upper case.
QSet<QString> SchemaTables(TZConnection& connection) {
    StringList all;
    connection.GetTableNames(QString(), all);
    QSet<QString> tables;
    for (const QString& name : all) tables.insert(name.toUpper());
    return tables;
}

// Import steps 4.2 to 4.6 for one entry of the bundle, into a schema with the tables schema. The
// connection's thread only executes the batches (and the defaults' database calls) while a worker
// reads, fills and encodes the rows. Messages name the table as the bundle does.
TableImport ImportTable(const MigrationContext& context, const LooseBundleReader& bundle,
                        const BundleEntry& entry, const QSet<QString>& schema) {
    TZConnection& c = *context.connection;
    const QString& table = entry.table;
    // A table the new schema lacks was removed by this version; its rows stay in the export.
    if (!schema.contains(table.toUpper())) return TableImport::Skipped;
    // Any other error while opening it (a lost connection, a refused read) fails the import:
    // passing over the table would commit the import without its rows.
    BatchInsertTable target(c, table);
    try {
        target.Open();
    } catch (...) {
        ReportImportFailure(std::current_exception(), entry.name);
        return TableImport::Failed;
    }
    try {
        c.ExecuteDirect(QStringLiteral("DELETE FROM ") + table);
    } catch (const std::exception& e) {
        ReportException(e);
        ShowKeyedError("MIGRATION_DELETE_FAILED", {entry.name});
        return TableImport::Failed;
    }
    // A snapshot that cannot be read stops the import: its table has just been emptied.
    const QString file = bundle.snapshotPath(entry);
    std::optional<cds::PacketFileReader> snapshot;
    try {
        snapshot.emplace(file);
    } catch (const Exception& e) {
        ShowKeyedError("MIGRATION_SNAPSHOT_UNREADABLE",
                       {entry.name, ExceptionMessageText(e.message())});
        return TableImport::Failed;
    }
    const QList<ColumnMapping> mapping = MapColumns(snapshot->fields(), target);
    InsertBatchExecutor executor(c);
    EncodeOutcome outcome;
    std::exception_ptr insertError;
    {
        ConnectionChannel channel(kQueuedBatches);
        ChannelWorker worker(channel, kImportThreadName, [&] {
            outcome = EncodeRows(*snapshot, target, table, mapping, channel);
        });
        try {
            StartCurrentBar(context, cds::CountPacketRows(file));
            channel.receive(
                [&](const InsertBatch& batch) {
                    executor.Execute(batch);
                    AdvanceCurrentBar(context, executor.RowsWritten());
                },
                [&] { context.current->processMessages(); });
        } catch (...) {
            insertError = std::current_exception();
        }
    }  // the worker has ended here, whatever happened
    if (insertError || outcome.rowError) {
        ReportImportFailure(insertError ? insertError : outcome.rowError, entry.name);
        return TableImport::Failed;
    }
    if (outcome.snapshotError) {
        ShowKeyedError("MIGRATION_SNAPSHOT_UNREADABLE", {entry.name, *outcome.snapshotError});
        return TableImport::Failed;
    }
    return TableImport::Done;
}

}  // namespace

QString MigrationDirectory(const QString& installDir) {
    return installDir + QStringLiteral("SetupImpExp/");
}

QString MigrationIndexPath(const QString& installDir) {
    return MigrationDirectory(installDir) + QStringLiteral("imtexp.dat");
}

bool ExportUserBackup(const MigrationContext& context, Ask& ask) {
    bool ok = true;
    try {
        const QString chosen =
            ask.chooseFileToWrite("MIGRATION_EXPORT_TITLE", "MIGRATION_EXPORT_FILTER");
        if (!chosen.isEmpty()) {
            const QString index = WithExtension(chosen, QStringLiteral(".exp"));
            const QString container = WithExtension(chosen, QStringLiteral(".dat"));
            ok = ExportTables(context, index, ExportFolder::Users,
                              [&] { return std::make_unique<PackedTarget>(index, container); });
        }
    } catch (const std::exception& e) {
        ReportException(e);
        ok = false;
    }
    context.connection->Disconnect();
    if (ok)
        ask.message("MIGRATION_BACKUP_DONE", {}, mkInformation, "MIGRATION_BUTTONS_CONTINUE",
                    QStringLiteral("CLOSE"));
    else
        ask.error("MIGRATION_BACKUP_FAILED");
    return ok;
}

bool ExportMigrationData(const MigrationContext& context) {
    try {
        const QString index = MigrationIndexPath(context.installDir);
        return ExportTables(context, index, ExportFolder::Private,
                            [&] { return std::make_unique<LooseTarget>(index); });
    } catch (const std::exception& e) {
        ReportException(e);
        context.connection->Disconnect();
        return false;
    }
}

bool ImportMigrationData(const MigrationContext& context) {
    try {
        CloseAtEnd close{*context.connection};
        if (!ConnectShared(context)) return false;
        TZConnection& c = *context.connection;
        bool ok = true;
        try {
            LooseBundleReader bundle(MigrationIndexPath(context.installDir));
            const QSet<QString> schema = SchemaTables(c);
            context.overall->setRange(0, bundle.count());
            BundleEntry entry;
            while (ok && bundle.nextEntry(entry)) {
                context.overall->setPosition(entry.number);
                SetStatus(context, "MIGRATION_IMPORT_TABLE", entry.name);
                ok = ImportTable(context, bundle, entry, schema) != TableImport::Failed;
            }
        } catch (const std::exception& e) {
            ReportException(e);
            ok = false;
        }
        // One transaction: either every table arrived or the schema stays as it was made.
        if (ok) {
            c.Commit();
            if (!context.params.mySql) EndDeferredFirebirdWrites(context.params);
            return true;
        }
        try {
            c.Rollback();
        } catch (const std::exception&) {
            // A connection that is gone has nothing left to roll back: the server drops an open
            // transaction with its connection, which is closed below. The failure is told already.
        }
        return false;
    } catch (const std::exception& e) {
        ReportException(e);
        return false;
    }
}

QMap<QString, QStringList> MigrationExportColumns(const QString& installDir,
                                                  const QStringList& tables) {
    QMap<QString, QStringList> columns;
    LooseBundleReader bundle(MigrationIndexPath(installDir));
    BundleEntry entry;
    while (bundle.nextEntry(entry)) {
        if (!tables.contains(entry.table)) continue;
        const cds::PacketFileReader snapshot(bundle.snapshotPath(entry));
        QStringList& names = columns[entry.table];
        for (const cds::FieldDef& field : snapshot.fields()) names.append(field.name.toUpper());
    }
    return columns;
}
