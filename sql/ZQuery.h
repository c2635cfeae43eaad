#pragma once
// The query of the database layer: SQL text in lines, named parameters (":ID"), a select opened
// as a dataset, or a statement executed. Posting writes the row to the table named after FROM in
// the select: INSERT with the assigned columns only (the database's defaults apply to the rest),
// UPDATE and DELETE located by the table's primary key, or by all original values where the table
// has none. A result column that is no column of that table (an expression) is read-only: posting
// a value assigned to it raises Exception. Statements are prepared once and reused while the SQL
// text stays the same.

#include <QHash>
#include <QList>
#include <QSqlQuery>
#include <QString>
#include <memory>

#include "sql/DataSet.h"
#include "sql/ZConnection.h"
#include "util/StringList.h"

class TTableInfo;

// The value a posted row binds for a column of type: a NULL of the column's Qt type, exact
// decimals as their text, texts of any length on Firebird as UTF-8 bytes, the rest as it is.
QVariant BindableValue(const QVariant& value, TFieldType type, bool firebird);

// A query on a connection.
class TZQuery : public TDataSet {
  public:
    // A query on connection (which may be set later).
    explicit TZQuery(TZConnection* connection = nullptr);
    // Closes the query; never throws.
    ~TZQuery() override;

    // The connection the query runs on.
    TZConnection* Connection = nullptr;
    // The SQL text, one line per entry (lines are joined with line feeds).
    StringList SQL;
    // The parameters; values are kept when the SQL text changes.
    TParams Params;

    // The parameter of that name (letter case ignored); created when missing.
    TParam& ParamByName(const QString& name) { return Params.ParamByName(name); }
    // Runs the SQL text as a statement that returns no rows. Raises Exception.
    void ExecSQL();
    // Rows changed by the last ExecSQL (-1 when the server does not say).
    int RowsAffected() const { return rowsAffected_; }
    // The table that Post, Delete and the key facts refer to (the first name after FROM).
    QString TableName() const;

    // --- Called by the connection ---
    // Reads the rows still on the server before the transaction of the cursor ends.
    void FetchBeforeTransactionEnd();
    // Closes the query and drops its prepared statements (the connection closes).
    void ReleaseStatements();
    // Forgets the connection, which is being destroyed.
    void ConnectionDestroyed();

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
    TZConnection& connection();
    std::shared_ptr<QSqlQuery> runUser(const QString& text);
    QString exactSelect(const QString& text) const;
    QSqlQuery& statement(const QString& sql);
    void execWrite(const QString& sql, const QList<QVariant>& binds, bool mustHitOneRow,
                   QVariant* insertId = nullptr);
    QString where(const QList<QVariant>& original, QList<QVariant>& binds);
    QString quoted(const QString& name) const;
    QString placeholder(int column) const;
    QVariant bindable(const QVariant& v, TFieldType type) const;
    [[nodiscard]] bool readRow(QList<QVariant>& values);
    void attachTo(TZConnection* c);

    std::shared_ptr<QSqlQuery> cursor_;                      // the open select
    QList<QList<QVariant>> pending_;                         // rows read ahead of the dataset
    QHash<QString, std::shared_ptr<QSqlQuery>> statements_;  // prepared, by SQL text
    TZConnection* statementsFor_ = nullptr;    // connection the prepared statements belong to
    quint64 statementsGeneration_ = 0;         // its statement generation then
    TZConnection* attached_ = nullptr;         // connection this query is registered with
    std::shared_ptr<const TTableInfo> table_;  // the table of the open select, when known
    QList<int> columnOfField_;                 // table column of each field, -1 if none
    QStringList names_;                        // the name of each field
    QList<TFieldType> types_;                  // the type of each field
    QList<int> scales_;                        // the scale of each ftBCD field
    int rowsAffected_ = -1;
};
