/*
 * Runs SQL text on a TZConnection through Qt SQL, reads its rows and writes changed rows back to
 * the single table named after its FROM. Named parameters ":NAME" are rewritten to '?' by
 * positional and bound from Params; prepared statements are cached per connection and per
 * StatementGeneration. DoOpen wraps the run in BeginStatement/EndStatement, looks up the table's
 * TTableInfo, maps each result field to a table column and keeps the field types so that readRow
 * can convert every value with canonical. DoInsert, DoUpdate and DoDelete build their statements
 * from that mapping and run them through execWrite. A Firebird cursor does not outlive its
 * transaction, so rows are read into pending_ at open under AutoCommit and by
 * FetchBeforeTransactionEnd, and DoFetch hands them out first.
 */
#include "sql/ZQuery.h"

#include <QRegularExpression>
#include <QSqlError>
#include <QSqlField>
#include <QSqlRecord>

#include "sql/SqlMessages.h"
#include "sql/TableInfo.h"
#include "util/Errors.h"
#include "util/Messages.h"

namespace {

// The SQL text with every ":NAME" outside literals, quoted names and comments replaced by '?',
// and the names in order of appearance.
QString positional(const QString& sql, QStringList& names) {
    QString out;
    out.reserve(sql.size());
    const qsizetype n = sql.size();
    // One pass that copies the text as it is, except for parameters. Example: "select * from T
    // where a = :A and b = ':B'" becomes "select * from T where a = ? and b = ':B'", with names
    // ["A"].
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = sql.at(i);
        // Literals and quoted names are copied whole, up to the next instance of the same
        // character, or to the end when there is none. A doubled quote such as 'it''s' simply
        // closes one literal and opens the next, so the result is the same.
        if (c == '\'' || c == '"' || c == '`') {
            const qsizetype end = sql.indexOf(c, i + 1);
            const qsizetype stop = end < 0 ? n : end + 1;
            out += sql.mid(i, stop - i);
            i = stop - 1;
        } else if (c == '-' && i + 1 < n && sql.at(i + 1) == '-') {
            // A line comment is copied up to the newline but not including it, so the newline is
            // then copied by the default branch.
            const qsizetype end = sql.indexOf('\n', i);
            const qsizetype stop = end < 0 ? n : end;
            out += sql.mid(i, stop - i);
            i = stop - 1;
        } else if (c == '/' && i + 1 < n && sql.at(i + 1) == '*') {
            const qsizetype end = sql.indexOf(QLatin1String("*/"), i + 2);
            const qsizetype stop = end < 0 ? n : end + 2;
            out += sql.mid(i, stop - i);
            i = stop - 1;
        } else if (c == ':' && i + 1 < n && (sql.at(i + 1).isLetter() || sql.at(i + 1) == '_') &&
                   (i == 0 || sql.at(i - 1) != ':')) {
            // The colon must be followed by a letter or '_' and must not follow another colon. So
            // "x::int" and ":1" stay as written. The name runs on over letters, digits, '_' and
            // '$'.
            qsizetype j = i + 1;
            while (j < n && (sql.at(j).isLetterOrNumber() || sql.at(j) == '_' || sql.at(j) == '$'))
                ++j;
            // Repeated names are recorded once per occurrence, so every '?' gets its own position
            // and is bound separately.
            names << sql.mid(i + 1, j - i - 1);
            out += '?';
            i = j - 1;
        } else {
            out += c;
        }
    }
    return out;
}

// A NULL of the Qt type that matches a field type.
QVariant typedNull(TFieldType type) {
    // The typed NULL tells the driver which type to bind. Every integer type becomes qlonglong,
    // and any type not listed here becomes a NULL QString.
    switch (type) {
        case TFieldType::ftSmallint:
        case TFieldType::ftInteger:
        case TFieldType::ftLargeint:
            return QVariant(QMetaType::fromType<qlonglong>());
        case TFieldType::ftFloat:
            return QVariant(QMetaType::fromType<double>());
        case TFieldType::ftDate:
            return QVariant(QMetaType::fromType<QDate>());
        case TFieldType::ftTime:
            return QVariant(QMetaType::fromType<QTime>());
        case TFieldType::ftDateTime:
            return QVariant(QMetaType::fromType<QDateTime>());
        case TFieldType::ftBlob:
            return QVariant(QMetaType::fromType<QByteArray>());
        case TFieldType::ftBoolean:
            return QVariant(QMetaType::fromType<bool>());
        default:
            return QVariant(QMetaType::fromType<QString>());
    }
}

// A value read from the server as the canonical value of its field type.
QVariant canonical(QVariant raw, TFieldType type, int scale, const QString& name) {
    // A NULL from the server becomes an invalid QVariant, whatever the field type.
    if (raw.isNull()) return QVariant();
    switch (type) {
        // Fixed-width text loses its trailing blanks ("AB  " becomes "AB"); byte arrays are
        // decoded as UTF-8 first.
        case TFieldType::ftFixedChar: {
            QString s = raw.typeId() == QMetaType::QByteArray ? QString::fromUtf8(raw.toByteArray())
                                                              : raw.toString();
            qsizetype end = s.size();
            while (end > 0 && s.at(end - 1) == ' ') --end;
            s.truncate(end);
            return s;
        }
        case TFieldType::ftString:
        case TFieldType::ftMemo:
            if (raw.typeId() == QMetaType::QString) return raw;  // moved, not copied
            if (raw.typeId() == QMetaType::QByteArray) return QString::fromUtf8(raw.toByteArray());
            return raw.toString();
        case TFieldType::ftSmallint:
        case TFieldType::ftInteger:
        case TFieldType::ftLargeint:
            // The usual Qt integer types convert directly. Anything else, such as text delivered
            // under the high-precision policy, goes through SqlValue::Convert.
            if (raw.typeId() == QMetaType::Int || raw.typeId() == QMetaType::LongLong ||
                raw.typeId() == QMetaType::Short || raw.typeId() == QMetaType::UInt)
                return raw.toLongLong();
            return SqlValue::Convert(raw, type, 0, name);
        case TFieldType::ftFloat:
            if (raw.typeId() == QMetaType::Double) return raw;
            return SqlValue::Convert(raw, type, 0, name);
        case TFieldType::ftBlob:
            if (raw.typeId() == QMetaType::QByteArray) return raw;
            return raw.toByteArray();
        default:
            // Every other type, decimals among them, goes through SqlValue::Convert with the
            // field's scale.
            return SqlValue::Convert(raw, type, scale, name);
    }
}

// False when the result has a column that the table's facts neither hold nor know to be an
// expression: a column added since the table was read.
[[nodiscard]] bool describesAll(const TTableInfo& table, const QSqlRecord& record) {
    // notColumns holds upper-case names of result fields already known to be expressions. A field
    // found neither there nor among the columns makes DoOpen read the table's facts again.
    for (int i = 0; i < record.count(); ++i) {
        const QString name = record.fieldName(i);
        if (table.indexOf(name) < 0 && !table.notColumns.contains(name.toUpper())) return false;
    }
    return true;
}

// Raises Exception when a field that is no column of the table was assigned: its value could
// not be written.
void checkWritable(const QList<int>& columnOfField, const QList<bool>& assigned,
                   const QStringList& names) {
    // A columnOfField entry below 0 marks a result field with no column in table_.
    for (int i = 0; i < assigned.size(); ++i)
        if (assigned.at(i) && columnOfField.at(i) < 0)
            throw Exception(SqlMessage(Messages::text("DB_FIELD_NOT_WRITABLE"), {names.at(i)}));
}

}  // namespace

// Registering with the connection lets it call ConnectionDestroyed on this query.
TZQuery::TZQuery(TZConnection* connection) : Connection(connection) {
    attachTo(connection);
}

// Dropping both pointers keeps the destructor from calling Detach on a connection that is gone.
void TZQuery::ConnectionDestroyed() {
    ReleaseStatements();
    Connection = nullptr;
    attached_ = nullptr;
}

// The query closes and drops its cached statements before it unregisters.
TZQuery::~TZQuery() {
    Close();
    statements_.clear();
    if (attached_) attached_->Detach(this);
}

// Calling this again with the same connection does nothing; after Connection has been reassigned,
// the registration moves to the new connection.
void TZQuery::attachTo(TZConnection* c) {
    if (attached_ == c) return;
    if (attached_) attached_->Detach(this);
    attached_ = c;
    if (attached_) attached_->Attach(this);
}

// Connection is a public field that callers may change at any time, so the registration is checked
// again on every use.
TZConnection& TZQuery::connection() {
    if (!Connection) throw Exception(SqlMessage(Messages::text("DB_NO_CONNECTION_SET")));
    attachTo(Connection);
    Connection->Handle();  // raises when closed
    return *Connection;
}

// The capture keeps any quote characters around the name: "select a from `ORDERS` where" gives
// "`ORDERS`". Only the first FROM that is followed by a name counts.
QString TZQuery::TableName() const {
    static const QRegularExpression re(QStringLiteral("\\bFROM\\s+([`\"]?[\\w$.]+[`\"]?)"),
                                       QRegularExpression::CaseInsensitiveOption);
    const auto m = re.match(SQL.text());
    return m.hasMatch() ? m.captured(1) : QString();
}

// The cache is emptied when the connection or its statement generation changes, or when it already
// holds 64 texts and this is a new one. A 65th distinct text therefore starts a fresh cache.
QSqlQuery& TZQuery::statement(const QString& sql) {
    TZConnection& c = connection();
    if (statementsFor_ != &c || statementsGeneration_ != c.StatementGeneration() ||
        (statements_.size() >= 64 && !statements_.contains(sql))) {
        statements_.clear();
        statementsFor_ = &c;
        statementsGeneration_ = c.StatementGeneration();
    }
    auto& slot = statements_[sql];
    if (!slot) {
        // Forward-only reading, and high precision so that decimals come as text rather than as
        // doubles.
        auto q = std::make_shared<QSqlQuery>(c.Handle());
        q->setForwardOnly(true);
        q->setNumericalPrecisionPolicy(QSql::HighPrecision);
        // The slot left empty by a failed prepare is removed, so the failed text does not count
        // towards the 64.
        if (!q->prepare(sql)) {
            const QSqlError error = q->lastError();
            statements_.remove(sql);
            RaiseSqlError(error);
        }
        slot = q;
    }
    return *slot;
}

// Non-NULL decimals bind as text to keep every digit. Memo text binds as UTF-8 bytes on Firebird
// and as a string on MySQL.
QVariant BindableValue(const QVariant& v, TFieldType type, bool firebird) {
    if (v.isNull()) return typedNull(type);
    switch (type) {
        case TFieldType::ftBCD:
            return v.toString();
        case TFieldType::ftMemo:
            return firebird ? QVariant(v.toString().toUtf8()) : QVariant(v.toString());
        default:
            return v;
    }
}

QVariant TZQuery::bindable(const QVariant& v, TFieldType type) const {
    return BindableValue(v, type, Connection && Connection->IsFirebird());
}

// Runs the SQL text with its parameters; answers the executed statement. The caller has begun
// the statement on the connection.
std::shared_ptr<QSqlQuery> TZQuery::runUser(const QString& text) {
    // Text without parameters runs unprepared and is not cached.
    TZConnection& c = connection();
    QStringList names;
    const QString sql = positional(text, names);
    if (names.isEmpty()) {
        auto q = std::make_shared<QSqlQuery>(c.Handle());
        q->setForwardOnly(true);
        q->setNumericalPrecisionPolicy(QSql::HighPrecision);
        if (!q->exec(sql)) RaiseSqlError(q->lastError());
        return q;
    }
    // The shared pointer taken here keeps the prepared query alive for the caller, even if a later
    // call empties the cache.
    statement(sql);
    std::shared_ptr<QSqlQuery> cached = statements_.value(sql);
    QSqlQuery& q = *cached;
    for (int i = 0; i < names.size(); ++i) {
        TParam* p = Params.FindParam(names.at(i));
        // A name with no matching parameter binds as a NULL string.
        QVariant v = p ? p->Value() : QVariant();
        // Booleans travel as the flag text of the product's CHAR(1) columns.
        if (v.typeId() == QMetaType::Bool)
            v = v.toBool() ? QStringLiteral("T") : QStringLiteral("F");
        // For example, a parameter holding true is sent as "T".
        q.bindValue(i, v.isNull() ? typedNull(p ? p->DataType() : TFieldType::ftString) : v);
    }
    if (!q.exec()) RaiseSqlError(q.lastError());
    return cached;
}

// The error is caught, not thrown at once, so that EndStatement always runs and the table facts
// are forgotten after DDL even when the statement failed.
void TZQuery::ExecSQL() {
    TZConnection& c = connection();
    c.BeginStatement();
    bool ok = false;
    QString error;
    try {
        std::shared_ptr<QSqlQuery> q = runUser(SQL.text());
        rowsAffected_ = q->numRowsAffected();
        q->finish();
        ok = true;
    } catch (const Exception& e) {
        error = e.message();
    }
    if (IsSchemaChange(SQL.text())) c.ForgetTableInfo();
    c.EndStatement(ok);
    if (!ok) throw Exception(error);
}

// Qt reads Firebird decimals through a double, exact to 15 digits only. "select * from T"
// therefore names T's columns and reads longer decimals as text, with their own names.
QString TZQuery::exactSelect(const QString& text) const {
    // Applies only on Firebird, with the table's facts known, to text that begins "select * from
    // ". Example: a NUMERIC(18,2) column AMOUNT becomes CAST("AMOUNT" AS VARCHAR(40)) AS "AMOUNT".
    // When no column has more than 15 digits, the text is returned unchanged.
    if (!table_ || !Connection || !Connection->IsFirebird()) return text;
    static const QRegularExpression star(QStringLiteral("^\\s*select\\s+\\*\\s+from\\s"),
                                         QRegularExpression::CaseInsensitiveOption);
    const auto m = star.match(text);
    if (!m.hasMatch()) return text;
    bool wide = false;
    QStringList columns;
    for (const TColumnInfo& col : table_->columns) {
        const QString name = quoted(col.name);
        if (col.type == TFieldType::ftBCD && col.precision > 15) {
            wide = true;
            columns << QStringLiteral("CAST(%1 AS VARCHAR(40)) AS %1").arg(name);
        } else {
            columns << name;
        }
    }
    if (!wide) return text;
    return QStringLiteral("select ") + columns.join(QStringLiteral(", ")) +
           QStringLiteral(" from ") + text.mid(m.capturedEnd());
}

QList<TDataSet::ColumnDef> TZQuery::DoOpen() {
    TZConnection& c = connection();
    c.BeginStatement();
    QList<ColumnDef> columns;
    try {
        // The table's facts are read before the run, because exactSelect needs them.
        table_.reset();
        const QString table = TableName();
        if (!table.isEmpty()) {
            try {
                table_ = c.TableInfo(table);
            } catch (const Exception&) {
                table_.reset();  // a select from something that is no table: read-only
            }
        }
        cursor_ = runUser(exactSelect(SQL.text()));
        // Statements that return no rows are refused here; they belong to ExecSQL.
        if (!cursor_->isSelect()) throw Exception(SqlMessage(Messages::text("DB_NO_RESULT")));
        const QSqlRecord record = cursor_->record();
        if (table_ && !describesAll(*table_, record)) {
            // Another connection may have changed the table since its columns were read.
            try {
                // Result fields that are still not columns after the reread are recorded as
                // expressions, so the next open does not read the table again.
                table_ = c.TableInfo(table, true);
                for (int i = 0; i < record.count(); ++i)
                    if (table_->indexOf(record.fieldName(i)) < 0)
                        table_->notColumns.insert(record.fieldName(i).toUpper());
            } catch (const Exception&) {
                table_.reset();
            }
        }
        columnOfField_.clear();
        names_.clear();
        types_.clear();
        scales_.clear();
        for (int i = 0; i < record.count(); ++i) {
            const QSqlField f = record.field(i);
            ColumnDef d;
            // col is -1 for expressions and for every field of a query without table facts; such
            // fields cannot be written.
            const int col = table_ ? table_->indexOf(f.name()) : -1;
            if (col >= 0) {
                d = table_->columns.at(col);
            } else {
                d.type = FieldTypeOf(f.metaType(), f.precision());
                if (d.type == TFieldType::ftBCD) {
                    // For a MySQL DECIMAL(10,2) the driver reports a length of 12, which gives a
                    // precision of 12 - 1 - 1 = 10.
                    d.scale = f.precision();
                    // MySQL's driver reports a decimal's width (sign, digits, point), Firebird's
                    // its digits.
                    d.precision = c.IsMySql() ? f.length() - 1 - (d.scale > 0 ? 1 : 0) : f.length();
                }
            }
            d.name = f.name();  // the result's spelling of the name
            columnOfField_.append(col);
            names_.append(d.name);
            types_.append(d.type);
            scales_.append(d.scale);
            columns.append(d);
        }
        pending_.clear();
        // A Firebird cursor lives only as long as its transaction: with auto-commit, read it all.
        if (c.IsFirebird() && c.AutoCommit) {
            // Reading every row here lets EndStatement commit without losing the cursor.
            QList<QVariant> row;
            while (readRow(row)) pending_.append(row);
        }
        // On MySQL, or without AutoCommit, the cursor stays open for DoFetch to read.
        c.EndStatement(true);
    } catch (...) {
        // A failure while ending the statement is swallowed, so the original error is the one
        // rethrown.
        cursor_.reset();
        try {
            c.EndStatement(false);
        } catch (const Exception&) {
        }
        throw;
    }
    return columns;
}

bool TZQuery::readRow(QList<QVariant>& values) {
    if (!cursor_ || !cursor_->isActive()) return false;
    // The cursor is finished before any read error is raised, so the statement is released either
    // way.
    if (!cursor_->next()) {
        const QSqlError error = cursor_->lastError();
        cursor_->finish();
        if (error.isValid()) RaiseSqlError(error);
        return false;
    }
    // The row is resized to the field count each time, so the caller's list may hold anything on
    // entry.
    const int n = static_cast<int>(types_.size());
    values.resize(n);
    for (int i = 0; i < n; ++i) {
        values[i] = canonical(cursor_->value(i), types_.at(i), scales_.at(i), names_.at(i));
    }
    return true;
}

bool TZQuery::DoFetch(QList<QVariant>& values) {
    // Rows read ahead are handed out first and in order; the cursor continues after them.
    if (!pending_.isEmpty()) {
        values = pending_.takeFirst();
        return true;
    }
    return readRow(values);
}

void TZQuery::FetchBeforeTransactionEnd() {
    // Reads the rest of the cursor into pending_ so that fetching can go on after the transaction
    // ends.
    if (!Active() || !cursor_ || !cursor_->isActive()) return;
    QList<QVariant> row;
    while (readRow(row)) pending_.append(row);
}

void TZQuery::DoClose() {
    // The cached statement behind the cursor is finished, not destroyed, so it can run again.
    if (cursor_) cursor_->finish();
    cursor_.reset();
    pending_.clear();
    table_.reset();
}

void TZQuery::ReleaseStatements() {
    Close();
    cursor_.reset();
    statements_.clear();
    statementsFor_ = nullptr;
}

// The name is wrapped as it is; quote characters inside it are not doubled.
QString TZQuery::quoted(const QString& name) const {
    if (Connection && Connection->IsMySql()) return QLatin1Char('`') + name + QLatin1Char('`');
    return QLatin1Char('"') + name + QLatin1Char('"');
}

QString TZQuery::placeholder(int column) const {
    // Firebird reads exact decimals from text; Qt would pass them through a double.
    if (Connection && Connection->IsFirebird() &&
        table_->columns.at(column).type == TFieldType::ftBCD)
        return QStringLiteral("CAST(? AS VARCHAR(64))");
    return QStringLiteral("?");
}

void TZQuery::execWrite(const QString& sql, const QList<QVariant>& binds, bool mustHitOneRow,
                        QVariant* insertId) {
    TZConnection& c = connection();
    c.BeginStatement();
    bool ok = false;
    QString error;
    int rows = -1;
    try {
        QSqlQuery& q = statement(sql);
        for (int i = 0; i < binds.size(); ++i) q.bindValue(i, binds.at(i));
        if (!q.exec()) RaiseSqlError(q.lastError());
        rows = q.numRowsAffected();
        // insertId is read before finish, because the driver answers it only until then.
        if (insertId) *insertId = q.lastInsertId();  // answered only before finish
        q.finish();
        ok = true;
    } catch (const Exception& e) {
        error = e.message();
    }
    // Zero rows means the row no longer matches the values it was read with, because it was
    // changed or deleted since.
    if (ok && mustHitOneRow && rows == 0) {
        ok = false;
        error = SqlMessage(Messages::text("DB_ROW_CHANGED"), {table_->name});
    }
    c.EndStatement(ok);
    if (!ok) throw Exception(error);
}

QString TZQuery::where(const QList<QVariant>& original, QList<QVariant>& binds) {
    // With a key, only key columns identify the row; without one, every column except memo and
    // blob does. Example: key ID = 7 gives ` WHERE "ID" = ?` with the bind 7.
    const bool byKey = table_->hasKey();
    QStringList terms;
    for (int i = 0; i < original.size(); ++i) {
        const int col = columnOfField_.at(i);
        if (col < 0) continue;
        const TColumnInfo& info = table_->columns.at(col);
        if (byKey ? !info.key
                  : (info.type == TFieldType::ftMemo || info.type == TFieldType::ftBlob))
            continue;
        // A NULL original becomes IS NULL with no bind, since "= NULL" would match nothing.
        if (original.at(i).isNull()) {
            terms << quoted(info.name) + QStringLiteral(" IS NULL");
        } else {
            terms << quoted(info.name) + QStringLiteral(" = ") + placeholder(col);
            // These binds follow any SET binds already in the list, in the same order as the
            // placeholders.
            binds << bindable(original.at(i), info.type);
        }
    }
    // Raised when no column could identify the row.
    if (terms.isEmpty()) throw Exception(SqlMessage(Messages::text("DB_NO_TABLE")));
    return QStringLiteral(" WHERE ") + terms.join(QStringLiteral(" AND "));
}

void TZQuery::DoInsert(QList<QVariant>& values, const QList<bool>& assigned) {
    if (!table_) throw Exception(SqlMessage(Messages::text("DB_NO_TABLE")));
    checkWritable(columnOfField_, assigned, names_);
    QStringList cols, marks;
    QList<QVariant> binds;
    for (int i = 0; i < values.size(); ++i) {
        const int col = columnOfField_.at(i);
        // Only assigned fields that are table columns are inserted; the server fills the rest.
        if (!assigned.at(i) || col < 0) continue;
        cols << quoted(table_->columns.at(col).name);
        marks << placeholder(col);
        binds << bindable(values.at(i), table_->columns.at(col).type);
    }
    QString sql = QStringLiteral("INSERT INTO ") + quoted(table_->name);
    // Nothing assigned inserts a default row, in the syntax of each server.
    if (cols.isEmpty())
        sql += Connection->IsMySql() ? QStringLiteral(" () VALUES ()")
                                     : QStringLiteral(" DEFAULT VALUES");
    else
        sql += QStringLiteral(" (") + cols.join(',') + QStringLiteral(") VALUES (") +
               marks.join(',') + ')';
    QVariant id;
    execWrite(sql, binds, false, &id);
    // A key the server numbered itself (AUTO_INCREMENT) is read back so the row can be found again.
    if (Connection->IsMySql()) {
        // Only the first unassigned key field is considered; the loop stops there even when the
        // server gave no number.
        for (int i = 0; i < values.size(); ++i) {
            const int col = columnOfField_.at(i);
            if (col < 0 || assigned.at(i) || !table_->columns.at(col).key) continue;
            if (id.isValid() && !id.isNull() && id.toLongLong() != 0)
                values[i] = canonical(id, types_.at(i), scales_.at(i), QString());
            break;
        }
    }
}

void TZQuery::DoUpdate(const QList<QVariant>& original, const QList<QVariant>& values,
                       const QList<bool>& assigned) {
    if (!table_) throw Exception(SqlMessage(Messages::text("DB_NO_TABLE")));
    checkWritable(columnOfField_, assigned, names_);
    QStringList sets;
    QList<QVariant> binds;
    for (int i = 0; i < values.size(); ++i) {
        const int col = columnOfField_.at(i);
        if (!assigned.at(i) || col < 0) continue;
        sets << quoted(table_->columns.at(col).name) + QStringLiteral(" = ") + placeholder(col);
        binds << bindable(values.at(i), table_->columns.at(col).type);
    }
    // An update with nothing assigned sends no statement and is not an error.
    if (sets.isEmpty()) return;
    const QString sql = QStringLiteral("UPDATE ") + quoted(table_->name) + QStringLiteral(" SET ") +
                        sets.join(QStringLiteral(", ")) + where(original, binds);
    // The key or values in WHERE are the originals, so a row that someone else changed makes
    // execWrite fail.
    execWrite(sql, binds, true);
}

void TZQuery::DoDelete(const QList<QVariant>& original) {
    if (!table_) throw Exception(SqlMessage(Messages::text("DB_NO_TABLE")));
    QList<QVariant> binds;
    const QString sql =
        QStringLiteral("DELETE FROM ") + quoted(table_->name) + where(original, binds);
    execWrite(sql, binds, true);
}

int TZQuery::DoCountRows() {
    TZConnection& c = connection();
    TZQuery count(&c);
    // The query becomes a derived table, which needs the alias, and the count runs as a second
    // query on the same connection.
    count.SQL.add(QStringLiteral("SELECT COUNT(*) FROM (") + SQL.text() +
                  QStringLiteral(") KORV_COUNT"));
    // The parameters are copied by name, so the counted text binds the same values.
    for (int i = 0; i < Params.Count(); ++i)
        count.Params.ParamByName(Params[i].Name()).SetValue(Params[i].Value());
    count.Open();
    const int n = count.Fields(0).AsInteger();
    count.Close();
    return n;
}
