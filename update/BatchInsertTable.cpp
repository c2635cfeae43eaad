#include "update/BatchInsertTable.h"

#include <QSqlError>
#include <algorithm>
#include <cmath>

#include "sql/SqlMessages.h"
#include "sql/TableInfo.h"
#include "sql/ZConnection.h"
#include "sql/ZQuery.h"
#include "util/Digits.h"
#include "util/Errors.h"
#include "util/Messages.h"

namespace {

// Limits of one statement. MySQL: rows and bytes of the text (below); Firebird 3: the statement
// text and the parameter message (64 KB each).
constexpr int kMySqlMaxRows = 10000;
constexpr qint64 kMaxPendingBytes = 4 << 20;
constexpr int kFirebirdMaxText = 60000;
constexpr int kFirebirdMaxMessage = 60000;
constexpr int kFirebirdMaxRows = 255;

// The bytes a parameter of the column takes in a Firebird message (4 bytes a character, as
// the connection's character set may need; null indicator and alignment included).
int firebirdMessageBytes(const TColumnInfo& c) {
    switch (c.type) {
        case TFieldType::ftString:
        case TFieldType::ftFixedChar:
            return c.size * 4 + 2 + 8;
        case TFieldType::ftBCD:
            return 64 * 4 + 2 + 8;  // carried as text, see BindableValue
        default:
            return 16;
    }
}

// Bytes of the text of one MySQL statement (servers take at least 4 MB in one packet; the
// servers' own dump tool writes statements of this size).
constexpr qsizetype kMySqlMaxText = 1 << 20;
// The first statement of a table is smaller and each following one twice as large up to
// kMySqlMaxText: the server gets to work early while the next rows are being encoded.
constexpr qsizetype kMySqlFirstText = 64 << 10;

void appendDate(QString& out, const QDate& d) {
    if (d.year() < 1 || d.year() > 9999) {
        out += d.toString(Qt::ISODate);
        return;
    }
    AppendDigits(out, d.year(), 4);
    out += '-';
    AppendDigits(out, d.month(), 2);
    out += '-';
    AppendDigits(out, d.day(), 2);
}

void appendTime(QString& out, const QTime& t) {
    AppendDigits(out, t.hour(), 2);
    out += ':';
    AppendDigits(out, t.minute(), 2);
    out += ':';
    AppendDigits(out, t.second(), 2);
    if (t.msec() != 0) {
        out += '.';
        AppendDigits(out, t.msec(), 3);
    }
}

// A text as a MySQL string literal that reads the same whatever the session's SQL mode: quotes
// are doubled; a text with a backslash or a NUL (whose reading depends on the mode) is written
// as the hexadecimal form of its UTF-8 bytes.
void appendMySqlText(QString& out, const QString& text) {
    if (text.contains(QLatin1Char('\\')) || text.contains(QChar(0))) {
        out += QLatin1String("_utf8mb4 X'");
        out += QLatin1String(text.toUtf8().toHex());
        out += '\'';
        return;
    }
    out += '\'';
    qsizetype from = 0;
    for (qsizetype at = text.indexOf('\''); at >= 0; at = text.indexOf('\'', from)) {
        out += QStringView(text).mid(from, at + 1 - from);
        out += '\'';
        from = at + 1;
    }
    out += QStringView(text).mid(from);
    out += '\'';
}

// A canonical value as a MySQL literal that the server stores exactly as the bound value: NULL,
// numbers (floating point with every digit and an exponent, so that it is read as a double),
// dates and times quoted, bytes in hexadecimal, texts (and exact decimals, which the server
// reads from text without loss) quoted.
void appendMySqlLiteral(QString& out, const QVariant& v, const QString& column) {
    if (v.isNull()) {
        out += QLatin1String("NULL");
        return;
    }
    switch (v.typeId()) {
        case QMetaType::Bool:
            out += v.toBool() ? '1' : '0';
            return;
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::Short:
            out += QString::number(v.toLongLong());
            return;
        case QMetaType::UInt:
        case QMetaType::ULongLong:
        case QMetaType::UShort:
            out += QString::number(v.toULongLong());
            return;
        case QMetaType::Double:
        case QMetaType::Float: {
            const double d = v.toDouble();
            if (!std::isfinite(d))
                throw Exception(
                    SqlMessage(Messages::text("DB_NOT_A_FLOAT"), {QString::number(d), column}));
            out += QString::number(d, 'e', 16);
            return;
        }
        case QMetaType::QDate:
            out += '\'';
            appendDate(out, v.toDate());
            out += '\'';
            return;
        case QMetaType::QTime:
            out += '\'';
            appendTime(out, v.toTime());
            out += '\'';
            return;
        case QMetaType::QDateTime: {
            const QDateTime dt = v.toDateTime();
            out += '\'';
            appendDate(out, dt.date());
            out += ' ';
            appendTime(out, dt.time());
            out += '\'';
            return;
        }
        case QMetaType::QByteArray:
            out += QLatin1String("X'");
            out += QLatin1String(v.toByteArray().toHex());
            out += '\'';
            return;
        default:
            appendMySqlText(out, v.toString());
            return;
    }
}

}  // namespace

InsertBatchExecutor::InsertBatchExecutor(TZConnection& connection) : connection_(connection) {}

QSqlQuery& InsertBatchExecutor::prepared(const InsertBatch& batch) {
    // Firebird statements belong to the transaction they were prepared in.
    if (generation_ != connection_.StatementGeneration()) {
        statements_.clear();
        generation_ = connection_.StatementGeneration();
    }
    auto it = statements_.find(batch.key);
    if (it == statements_.end()) {
        auto q = std::make_shared<QSqlQuery>(connection_.Handle());
        q->setForwardOnly(true);
        if (!q->prepare(batch.text)) RaiseSqlError(q->lastError());
        it = statements_.insert(batch.key, q);
    }
    return **it;
}

void InsertBatchExecutor::Execute(const InsertBatch& batch) {
    if (batch.rows == 0) return;
    connection_.BeginStatement();
    bool ok = false;
    QSqlError error;
    try {
        if (batch.key.isEmpty()) {
            QSqlQuery q(connection_.Handle());
            q.setForwardOnly(true);
            ok = q.exec(batch.text);
            if (!ok) error = q.lastError();
        } else {
            QSqlQuery& q = prepared(batch);
            for (int i = 0; i < batch.values.size(); ++i) q.bindValue(i, batch.values.at(i));
            ok = q.exec();
            if (!ok) error = q.lastError();
            q.finish();
        }
    } catch (...) {
        connection_.EndStatement(false);
        throw;
    }
    connection_.EndStatement(ok);
    if (!ok) RaiseSqlError(error);
    written_ += batch.rows;
}

BatchInsertTable::BatchInsertTable(TZConnection& connection, const QString& table)
    : connection_(connection), table_(table), executor_(connection) {
    SetUniDirectional(true);
}

BatchInsertTable::~BatchInsertTable() = default;

QString BatchInsertTable::quoted(const QString& name) const {
    if (mySql_) return QLatin1Char('`') + name + QLatin1Char('`');
    return QLatin1Char('"') + name + QLatin1Char('"');
}

QList<TDataSet::ColumnDef> BatchInsertTable::DoOpen() {
    mySql_ = connection_.IsMySql();
    textLimit_ = kMySqlFirstText;
    const std::shared_ptr<const TTableInfo> info = connection_.TableInfo(table_, true);
    table_ = info->name;
    columns_.clear();
    for (const TColumnInfo& c : info->columns) {
        Column column;
        column.info = c;
        column.messageBytes = firebirdMessageBytes(c);
        columns_.append(column);
    }
    readColumnFacts();
    QList<ColumnDef> defs;
    for (const Column& c : columns_) defs.append(c.info);
    return defs;
}

void BatchInsertTable::readColumnFacts() {
    connection_.BeginStatement();
    QSqlQuery q(connection_.Handle());
    q.setForwardOnly(true);
    bool ok = false;
    if (mySql_) {
        ok = q.prepare(QStringLiteral(
            "SELECT COLUMN_NAME, COLUMN_DEFAULT, EXTRA FROM information_schema.COLUMNS "
            "WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = ?"));
    } else {
        ok = q.prepare(QStringLiteral(
            "SELECT TRIM(RF.RDB$FIELD_NAME), "
            "CASE WHEN RF.RDB$DEFAULT_SOURCE IS NOT NULL OR F.RDB$DEFAULT_SOURCE IS NOT NULL "
            "OR RF.RDB$IDENTITY_TYPE IS NOT NULL THEN 'D' ELSE NULL END, "
            "CASE WHEN F.RDB$COMPUTED_BLR IS NOT NULL THEN 'GENERATED' ELSE '' END "
            "FROM RDB$RELATION_FIELDS RF JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = "
            "RF.RDB$FIELD_SOURCE WHERE RF.RDB$RELATION_NAME = ?"));
    }
    if (ok) {
        q.addBindValue(table_);
        ok = q.exec();
    }
    while (ok && q.next()) {
        const QString name = q.value(0).toString().trimmed();
        const QVariant def = q.value(1);
        const QString extra = q.value(2).toString().toUpper();
        for (Column& c : columns_) {
            if (c.info.name.compare(name, Qt::CaseInsensitive) != 0) continue;
            // MariaDB reports a column declared DEFAULT NULL with the text NULL.
            c.hasDefault = (!def.isNull() && def.toString() != QLatin1String("NULL")) ||
                           extra.contains(QLatin1String("AUTO_INCREMENT"));
            c.computed = extra.contains(QLatin1String("GENERATED")) ||
                         extra.contains(QLatin1String("VIRTUAL")) ||
                         extra.contains(QLatin1String("PERSISTENT"));
        }
    }
    const QSqlError error = q.lastError();
    q = QSqlQuery();
    connection_.EndStatement(ok);
    if (!ok) RaiseSqlError(error);
}

bool BatchInsertTable::DoFetch(QList<QVariant>&) {
    return false;
}

void BatchInsertTable::DoClose() {
    pending_.clear();
    pendingText_.clear();
    pendingRows_ = 0;
    pendingBytes_ = 0;
    textLimit_ = kMySqlFirstText;
    texts_.clear();
    shape_.clear();
    shapeRows_ = 0;
}

void BatchInsertTable::DoInsert(QList<QVariant>& values, const QList<bool>& assigned) {
    QList<int> shape;
    for (int i = 0; i < columns_.size(); ++i) {
        const Column& c = columns_.at(i);
        // A computed column takes no value; one carried over from the old table is dropped.
        if (c.computed) continue;
        if (assigned.at(i) || !c.hasDefault) shape.append(i);
    }
    if (shape != shape_ || shapeRows_ == 0) {
        if (pendingRows_ > 0) Flush();
        shape_ = shape;
        shapeRows_ = batchRows(shape_);
    }
    if (mySql_) {
        // MySQL rows travel as the literals of one multi-row INSERT: binding each value through
        // Qt costs more than the server's work on it.
        if (pendingRows_ == 0) {
            pendingText_ = statementText(shape_, 0);
            pendingText_.reserve(textLimit_ + textLimit_ / 8);
        }
        pendingText_ += pendingRows_ == 0 ? QStringLiteral(" VALUES (") : QStringLiteral(",(");
        for (qsizetype k = 0; k < shape_.size(); ++k) {
            if (k > 0) pendingText_ += ',';
            const int i = shape_.at(k);
            appendMySqlLiteral(pendingText_, values.at(i), columns_.at(i).info.name);
        }
        pendingText_ += ')';
        ++pendingRows_;
        if (pendingRows_ >= shapeRows_ || pendingText_.size() >= textLimit_) {
            Flush();
            textLimit_ = std::min(textLimit_ * 2, kMySqlMaxText);
        }
        return;
    }
    for (int i : shape_) {
        const QVariant v = BindableValue(values.at(i), columns_.at(i).info.type, true);
        if (v.typeId() == QMetaType::QString) pendingBytes_ += v.toString().size() * 2;
        if (v.typeId() == QMetaType::QByteArray) pendingBytes_ += v.toByteArray().size();
        pending_.append(v);
    }
    pendingBytes_ += 8 * shape_.size();
    ++pendingRows_;
    if (pendingRows_ >= shapeRows_ || pendingBytes_ >= kMaxPendingBytes) Flush();
}

int BatchInsertTable::batchRows(const QList<int>& columns) const {
    if (mySql_) return kMySqlMaxRows;
    int message = 0;
    for (int i : columns) message += columns_.at(i).messageBytes;
    const int text = static_cast<int>(statementText(columns, 1).size());
    const int rows =
        std::min(kFirebirdMaxMessage / std::max(1, message), kFirebirdMaxText / std::max(1, text));
    return std::clamp(rows, 1, kFirebirdMaxRows);
}

QString BatchInsertTable::statementText(const QList<int>& columns, int rows) const {
    QStringList names;
    for (int i : columns) names.append(quoted(columns_.at(i).info.name));
    const QString head =
        QStringLiteral("INSERT INTO ") + quoted(table_) +
        (columns.isEmpty() ? QString() : QStringLiteral(" (") + names.join(',') + ')');
    if (mySql_) return columns.isEmpty() ? head + QStringLiteral(" ()") : head;
    // Firebird has no multi-row VALUES: one EXECUTE BLOCK whose input parameters are the
    // values. Inside the block a parameter is written ": p1"; the blank keeps the driver from
    // taking it for a placeholder of its own.
    if (columns.isEmpty()) {
        QString sql = QStringLiteral("EXECUTE BLOCK AS BEGIN ");
        for (int r = 0; r < rows; ++r) sql += head + QStringLiteral(" DEFAULT VALUES; ");
        return sql + QStringLiteral("END");
    }
    QStringList params;
    QString body;
    int p = 0;
    for (int r = 0; r < rows; ++r) {
        QStringList refs;
        for (int i : columns) {
            const Column& c = columns_.at(i);
            const QString type = c.info.type == TFieldType::ftBCD
                                     ? QStringLiteral("VARCHAR(64)")
                                     : QStringLiteral("TYPE OF COLUMN ") + quoted(table_) + '.' +
                                           quoted(c.info.name);
            params.append(QStringLiteral("P%1 %2 = ?").arg(p).arg(type));
            refs.append(QStringLiteral(": P%1").arg(p));
            ++p;
        }
        body += head + QStringLiteral(" VALUES (") + refs.join(',') + QStringLiteral("); ");
    }
    return QStringLiteral("EXECUTE BLOCK (") + params.join(',') + QStringLiteral(") AS BEGIN ") +
           body + QStringLiteral("END");
}

void BatchInsertTable::describeStatement(InsertBatch& batch) {
    QString key = QString::number(pendingRows_) + ':';
    for (int i : shape_) key += QString::number(i) + ',';
    auto it = texts_.find(key);
    if (it == texts_.end()) it = texts_.insert(key, statementText(shape_, pendingRows_));
    batch.key = key;
    batch.text = *it;
}

void BatchInsertTable::Flush() {
    if (pendingRows_ == 0) return;
    InsertBatch batch;
    batch.rows = pendingRows_;
    if (mySql_) {
        batch.text = std::move(pendingText_);
    } else {
        describeStatement(batch);
        batch.values = std::move(pending_);
    }
    pending_ = QList<QVariant>();
    pendingText_ = QString();
    pendingRows_ = 0;
    pendingBytes_ = 0;
    if (sink_)
        sink_(std::move(batch));
    else
        executor_.Execute(batch);
}

void BatchInsertTable::DoUpdate(const QList<QVariant>&, const QList<QVariant>&,
                                const QList<bool>&) {
    throw Exception(SqlMessage(Messages::text("DB_NO_CURRENT_ROW")));
}

void BatchInsertTable::DoDelete(const QList<QVariant>&) {
    throw Exception(SqlMessage(Messages::text("DB_NO_CURRENT_ROW")));
}

int BatchInsertTable::DoCountRows() {
    return 0;
}
