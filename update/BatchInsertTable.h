#pragma once
// New rows of one table written in batches: a dataset on which rows are appended, given their
// default values and assigned by field like on a query (Append, SetDefaultValues, fields,
// Post), but a posted row is collected and sent together with the following ones: MySQL as one
// multi-row INSERT whose values are written as literals (up to 1 MB of text, as the server's own
// dump tool writes them; a table's first statements smaller, so that the server starts early),
// Firebird as one EXECUTE BLOCK of INSERTs whose values are its parameters, prepared once per table
// and reused for every batch of the same shape.
//
// A posted row inserts its assigned columns and NULL into every column that has neither a
// default nor an identity of its own, so that rows of the same table share one statement; a
// column with a default of the database that was not assigned is left out of the row (the
// database gives it its default), exactly as a single INSERT of the assigned columns does.
// Computed columns are never written (a value assigned to one is dropped). Rows are sent on the
// connection's open transaction.
//
// The two halves may run on two threads: the dataset only encodes (values into the MySQL text or
// the Firebird parameters) and hands each complete batch to a sink; an InsertBatchExecutor on
// the connection's thread executes them. Without a sink the dataset executes its batches itself,
// on the caller's thread.

#include <QHash>
#include <QList>
#include <QSqlQuery>
#include <QString>
#include <functional>
#include <memory>

#include "sql/DataSet.h"

class TZConnection;

// One batch of encoded rows of a table, ready to be executed.
struct InsertBatch {
    // MySQL: the INSERT with its values; Firebird: the EXECUTE BLOCK with its parameters.
    QString text;
    // Firebird: the statement's key (shape and row count), under which it is prepared once;
    // empty on MySQL.
    QString key;
    // Firebird: the values bound to the parameters, row after row.
    QList<QVariant> values;
    // Rows of the batch.
    int rows = 0;
};

// Executes batches on a connection, on the thread that owns it: a MySQL text as it is, a
// Firebird statement prepared once per key (again after the transaction ended) and bound.
class InsertBatchExecutor {
  public:
    // The executor on connection.
    explicit InsertBatchExecutor(TZConnection& connection);
    // Executes batch. Raises Exception with the server's message.
    void Execute(const InsertBatch& batch);
    // Rows executed so far.
    qint64 RowsWritten() const { return written_; }

  private:
    QSqlQuery& prepared(const InsertBatch& batch);

    TZConnection& connection_;
    qint64 written_ = 0;
    QHash<QString, std::shared_ptr<QSqlQuery>> statements_;  // by key
    quint64 generation_ = 0;  // the connection's statement generation of statements_
};

// Takes each complete batch of a dataset with a sink (and may block while earlier ones wait).
using InsertBatchSink = std::function<void(InsertBatch&& batch)>;

// The insert dataset of one table.
class BatchInsertTable : public TDataSet {
  public:
    // The dataset of table (any letter case on Firebird) on connection; Open reads its columns.
    BatchInsertTable(TZConnection& connection, const QString& table);
    // Drops rows not yet sent; never throws.
    ~BatchInsertTable() override;
    // Hands every complete batch to sink instead of executing it (set it after Open; the
    // dataset then no longer touches the connection and may be used on another thread).
    void SetBatchSink(InsertBatchSink sink) { sink_ = std::move(sink); }
    // Sends the rows not yet sent (to the sink, or executes them). Raises Exception with the
    // server's message; the rows of a batch that failed are dropped (the caller rolls back).
    void Flush();
    // Rows executed so far by the dataset itself (without a sink).
    qint64 RowsWritten() const { return executor_.RowsWritten(); }

  protected:
    QList<ColumnDef> DoOpen() override;
    [[nodiscard]] bool DoFetch(QList<QVariant>& values) override;
    void DoClose() override;
    void DoInsert(QList<QVariant>& values, const QList<bool>& assigned) override;
    void DoUpdate(const QList<QVariant>& original, const QList<QVariant>& values,
                  const QList<bool>& assigned) override;
    void DoDelete(const QList<QVariant>& original) override;
    int DoCountRows() override;

  private:
    // Catalogue facts of a column beyond its type.
    struct Column {
        TColumnInfo info;
        bool hasDefault = false;  // a default or an identity of the database
        bool computed = false;    // computed by the database, never written
        int messageBytes = 0;     // its share of a Firebird parameter message
    };
    void readColumnFacts();
    QString statementText(const QList<int>& columns, int rows) const;
    // The Firebird statement of the pending rows into batch (text made once per key).
    void describeStatement(InsertBatch& batch);
    int batchRows(const QList<int>& columns) const;
    QString quoted(const QString& name) const;

    TZConnection& connection_;
    bool mySql_ = false;  // the connection's server kind, read when the table is opened
    QString table_;
    QList<Column> columns_;
    QList<int> shape_;         // columns of the pending rows
    int shapeRows_ = 0;        // rows of one batch of that shape (0: not yet worked out)
    QList<QVariant> pending_;  // their values, row after row (Firebird)
    QString pendingText_;      // the INSERT of the pending rows so far (MySQL)
    int pendingRows_ = 0;
    qint64 pendingBytes_ = 0;
    qsizetype textLimit_ = 0;        // characters of the next MySQL statement (set by Open)
    QHash<QString, QString> texts_;  // Firebird statement texts by key
    InsertBatchSink sink_;
    InsertBatchExecutor executor_;
};
