#include "sql/ZConnection.h"

#include <ibase.h>
#include <mariadb/errmsg.h>
#include <mariadb/mysql.h>

#include <QAtomicInt>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include "sql/MySqlTlsProbe.h"
#include "sql/SqlMessages.h"
#include "sql/TableInfo.h"
#include "sql/ZQuery.h"
#include "util/Errors.h"
#include "util/Messages.h"

namespace {

QAtomicInt connectionCounter;

// Seconds the client waits for a server to answer a connection.
constexpr int kConnectTimeoutSeconds = 15;

// The login methods a MySQL connection accepts: those that never send the password readable.
// Refused are mysql_clear_password and dialog, which send it as it is (a server, or whoever
// listens on its port, may ask for them), and mysql_old_password, whose hash is broken.
constexpr const char* kMySqlLoginMethods =
    "mysql_native_password,client_ed25519,caching_sha2_password,sha256_password,"
    "auth_gssapi_client";

// One NAME=VALUE item of the client library's connection string. The value stands in braces,
// with a '}' in it doubled: no value can end early and add an item of its own.
QString connectionItem(const char* name, const QString& value) {
    return QLatin1String(name) + QLatin1String("={") +
           QString(value).replace(QLatin1Char('}'), QStringLiteral("}}")) + QLatin1Char('}');
}

// A text in single quotes for Firebird SQL: inner quotes doubled.
QString quotedText(const QString& text) {
    return QLatin1Char('\'') + QString(text).replace(QLatin1Char('\''), QStringLiteral("''")) +
           QLatin1Char('\'');
}

// True for a value of a property line that switches something on.
[[nodiscard]] bool isOn(const QString& value) {
    const QString v = value.trimmed().toLower();
    return v == QLatin1String("yes") || v == QLatin1String("true") || v == QLatin1String("1") ||
           v == QLatin1String("on") || v == QLatin1String("y") || v == QLatin1String("t");
}

// The error text of a Firebird status vector.
QString firebirdError(const ISC_STATUS* status) {
    QStringList parts;
    char buffer[1024];
    const ISC_STATUS* p = status;
    while (fb_interpret(buffer, sizeof buffer, &p)) parts << QString::fromLocal8Bit(buffer);
    return parts.join(QLatin1Char('\n'));
}

// The client settings of every Firebird connection this layer opens itself: the current login
// (SRP, whose session key also encrypts the wire) and no connection without encryption. The
// legacy login, which sends a hash as good as the password, is not offered to the server.
constexpr const char* kFirebirdClientConfig = "AuthClient = Srp256, Srp\nWireCrypt = Required";

// Appends a text item to a parameter block; texts longer than the block allows raise Exception.
void appendText(QByteArray& block, int item, const QByteArray& text) {
    if (text.size() > 255) throw Exception(SqlMessage(Messages::text("DB_LOGIN_TOO_LONG")));
    block.append(char(item)).append(char(text.size())).append(text);
}

// Appends a number item (four bytes, least significant first) to a parameter block.
void appendNumber(QByteArray& block, int item, int value) {
    block.append(char(item)).append(char(4));
    for (int i = 0; i < 4; ++i) block.append(char((value >> (8 * i)) & 0xFF));
}

// The start of every parameter block of a connection this layer opens itself: file name in
// UTF-8, user, password and the client settings.
QByteArray firebirdParameters(const QString& user, const QString& password) {
    QByteArray dpb;
    dpb.append(char(isc_dpb_version1));
    dpb.append(char(isc_dpb_utf8_filename)).append(char(0));
    appendText(dpb, isc_dpb_user_name, user.toUtf8());
    appendText(dpb, isc_dpb_password, password.toUtf8());
    appendText(dpb, isc_dpb_config, QByteArray(kFirebirdClientConfig));
    return dpb;
}

// The parts of a create statement as CreateNewDatabaseLine writes it.
struct TCreateDatabase {
    QString target, user, password, charset;
    int pageSize = 0;
};

// Reads a create statement of the form CreateNewDatabaseLine writes (page size and character set
// may be missing); false for any other text.
[[nodiscard]] bool readCreateStatement(const QString& sql, TCreateDatabase& create) {
    static const QRegularExpression re(
        QStringLiteral("^\\s*CREATE\\s+DATABASE\\s+'((?:[^']|'')*)'\\s+USER\\s+'((?:[^']|'')*)'"
                       "\\s+PASSWORD\\s+'((?:[^']|'')*)'(?:\\s+PAGE_SIZE\\s+(\\d{1,5}))?"
                       "(?:\\s+DEFAULT\\s+CHARACTER\\s+SET\\s+(\\w+))?\\s*;?\\s*$"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = re.match(sql);
    if (!m.hasMatch()) return false;
    auto unquoted = [&](int i) {
        return m.captured(i).replace(QStringLiteral("''"), QStringLiteral("'"));
    };
    create.target = unquoted(1);
    create.user = unquoted(2);
    create.password = unquoted(3);
    create.pageSize = m.captured(4).toInt();
    create.charset = m.captured(5);
    return true;
}

// The LIKE pattern as a regular expression (letter case ignored).
QRegularExpression likePattern(const QString& pattern) {
    QString re = QStringLiteral("^");
    for (const QChar c : pattern) {
        if (c == '%')
            re += QStringLiteral(".*");
        else if (c == '_')
            re += '.';
        else
            re += QRegularExpression::escape(QString(c));
    }
    re += '$';
    return QRegularExpression(re, QRegularExpression::CaseInsensitiveOption);
}

}  // namespace

bool IsSchemaChange(const QString& sql) {
    // Comment lines and blocks may stand before the statement's first word.
    static const QRegularExpression re(
        QStringLiteral("^(?:\\s+|--[^\\n]*|#[^\\n]*|/\\*.*?\\*/)*"
                       "(CREATE|ALTER|DROP|RECREATE|RENAME|TRUNCATE|USE)\\b"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    return re.match(sql).hasMatch();
}

void RaiseSqlError(const QSqlError& error, const QString& context) {
    QString text = error.databaseText().trimmed();
    if (text.isEmpty()) text = error.driverText().trimmed();
    if (text.isEmpty()) text = error.text().trimmed();
    if (!context.isEmpty()) text = text + QLatin1Char('\n') + context;
    throw SqlError(text, error.nativeErrorCode());
}

TZConnection::TZConnection(QObject* owner)
    : QObject(owner),
      connectionName_(QStringLiteral("korv-sql-%1").arg(connectionCounter.fetchAndAddOrdered(1))) {}

TZConnection::~TZConnection() {
    Disconnect();
    const QList<TZQuery*> queries = queries_;
    for (TZQuery* q : queries) q->ConnectionDestroyed();
}

TZServerKind TZConnection::ServerKind() const {
    const QString p = Protocol.trimmed().toLower();
    if (p.startsWith(QLatin1String("mysql")) || p.startsWith(QLatin1String("mariadb")))
        return TZServerKind::MySql;
    if (p.startsWith(QLatin1String("firebird")) || p.startsWith(QLatin1String("interbase")))
        return TZServerKind::Firebird;
    return TZServerKind::Unknown;
}

bool TZConnection::Connected() const {
    return open_;
}

void TZConnection::Connect() {
    if (open_) return;
    switch (ServerKind()) {
        case TZServerKind::MySql:
            connectMySql();
            break;
        case TZServerKind::Firebird:
            connectFirebird();
            break;
        default:
            throw Exception(SqlMessage(Messages::text("DB_UNKNOWN_PROTOCOL"), {Protocol}));
    }
    open_ = true;
    inTransaction_ = false;
    mySqlAutoCommit_ = -1;
    depth_ = 0;
}

void TZConnection::connectMySql() {
    // Found rows (not changed rows) count as affected, so an update that writes equal values is
    // still known to have found its row.
    QStringList options{QStringLiteral("MYSQL_OPT_CONNECT_TIMEOUT=%1").arg(kConnectTimeoutSeconds),
                        QStringLiteral("CLIENT_FOUND_ROWS=1")};
    TMySqlSsl ssl;
    for (const QString& line : Properties) {
        const QString name = StringList::nameOf(line).trimmed().toLower();
        const QString value = StringList::valueOf(line).trimmed();
        if (name == QLatin1String("compress") && isOn(value))
            options << QStringLiteral("CLIENT_COMPRESS=1");
        else if (name == QLatin1String("mysql_ssl"))
            ssl.on = isOn(value);
        else if (name == QLatin1String("mysql_ssl_key"))
            ssl.key = value;
        else if (name == QLatin1String("mysql_ssl_cert"))
            ssl.cert = value;
        else if (name == QLatin1String("mysql_ssl_ca"))
            ssl.ca = value;
    }
    const QString host = mySqlConnectionString(ssl);  // may raise: before the driver exists
    db_ = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), connectionName_);
    db_.setHostName(host);
    db_.setUserName(User);
    db_.setPassword(Password);
    db_.setDatabaseName(Database);
    db_.setConnectOptions(options.join(QLatin1Char(';')));
    if (!db_.open()) {
        const QSqlError error = db_.lastError();
        db_ = QSqlDatabase();
        QSqlDatabase::removeDatabase(connectionName_);
        raiseMySqlOpenError(error);
    }
    const char* level = nullptr;
    switch (TransactIsolationLevel) {
        case TZTransactIsolationLevel::tiReadUncommitted:
            level = "READ UNCOMMITTED";
            break;
        case TZTransactIsolationLevel::tiReadCommitted:
            level = "READ COMMITTED";
            break;
        case TZTransactIsolationLevel::tiRepeatableRead:
            level = "REPEATABLE READ";
            break;
        case TZTransactIsolationLevel::tiSerializable:
            level = "SERIALIZABLE";
            break;
        default:
            break;
    }
    if (level) {
        QSqlQuery q(db_);
        if (!q.exec(QStringLiteral("SET SESSION TRANSACTION ISOLATION LEVEL ") +
                    QLatin1String(level))) {
            const QSqlError error = q.lastError();
            q = QSqlQuery();
            db_.close();
            db_ = QSqlDatabase();
            QSqlDatabase::removeDatabase(connectionName_);
            RaiseSqlError(error);
        }
    }
    if (ssl.on) refuseUnencrypted();
}

QString TZConnection::mySqlConnectionString(const TMySqlSsl& ssl) const {
    // Qt's driver passes the host to the client library as it is, and the library reads a host
    // that contains a ';' as a connection string of the options of its option files. Qt's own
    // options know neither the server's verification nor the allowed login methods.
    QStringList items;
    const bool localSocket = HostName.isEmpty() ||
                             HostName.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0;
    if (!HostName.isEmpty()) items << connectionItem("host", HostName);
    // Without SSL (and over the local socket) the library's default port applies; the probe
    // below and the library must ask the same port.
    const bool pinned = ssl.on && ssl.ca.isEmpty() && !localSocket;
    const int port = Port > 0 ? Port : pinned ? MYSQL_PORT : 0;
    if (port > 0) items << connectionItem("port", QString::number(port));
    items << connectionItem("restricted-auth", QLatin1String(kMySqlLoginMethods));
    if (!ssl.on) return items.join(QLatin1Char(';'));
    if (!ssl.key.isEmpty()) items << connectionItem("ssl-key", ssl.key);
    if (!ssl.cert.isEmpty()) items << connectionItem("ssl-cert", ssl.cert);
    if (!ssl.ca.isEmpty()) {
        // The certificate must come from that authority and name the host as it was written.
        // Without TLS the library then refuses the server before it sends the login.
        items << connectionItem("ssl-ca", ssl.ca) << connectionItem("ssl-verify-server-cert", "1");
    } else if (pinned) {
        // Nothing to check the server against: the connection holds to the certificate the
        // server shows now, so the library refuses a server without TLS (or with another
        // certificate) before it sends the login. "ssl-enforce" of this library version would
        // not: it sends the login when the server does not offer TLS.
        items << connectionItem(
            "ssl-fp", MySqlCertificateFingerprint(HostName, port, kConnectTimeoutSeconds));
    } else {
        // The local socket lies in a folder of the server's account, so nobody else can answer
        // there; TLS is asked for and checked once the connection is open.
        items << connectionItem("ssl-enforce", "1");
    }
    return items.join(QLatin1Char(';'));
}

void TZConnection::raiseMySqlOpenError(const QSqlError& error) const {
    const QString host = HostName.isEmpty() ? QStringLiteral("localhost") : HostName;
    const QString reason = error.databaseText().trimmed();
    const int code = error.nativeErrorCode().toInt();
    if (code == CR_SSL_CONNECTION_ERROR)
        throw Exception(SqlMessage(Messages::text("DB_SSL_FAILED"), {host, reason}));
    if (code == CR_PLUGIN_NOT_ALLOWED)
        throw Exception(SqlMessage(Messages::text("DB_AUTH_REFUSED"), {host, reason}));
    RaiseSqlError(error);
}

void TZConnection::refuseUnencrypted() {
    // What the client library itself knows of the connection, not what the server says of it.
    const QVariant handle = db_.driver()->handle();
    MYSQL* mysql =
        handle.isValid() && qstrcmp(handle.typeName(), QMetaType::fromType<MYSQL*>().name()) == 0
            ? *static_cast<MYSQL* const*>(handle.constData())
            : nullptr;
    if (mysql && mysql_get_ssl_cipher(mysql)) return;
    db_.close();
    db_ = QSqlDatabase();
    QSqlDatabase::removeDatabase(connectionName_);
    throw Exception(SqlMessage(Messages::text("DB_SSL_NOT_ENCRYPTED"), {HostName}));
}

void TZConnection::connectFirebird() {
    const QString create = Properties.value(QStringLiteral("CreateNewDatabase")).trimmed();
    if (!create.isEmpty()) createFirebirdDatabase(create);
    db_ = QSqlDatabase::addDatabase(QStringLiteral("QIBASE"), connectionName_);
    db_.setHostName(HostName);
    if (Port > 0 && !HostName.isEmpty()) db_.setPort(Port);
    db_.setUserName(User);
    db_.setPassword(Password);
    db_.setDatabaseName(Database);
    if (!db_.open()) {
        const QSqlError error = db_.lastError();
        db_ = QSqlDatabase();
        QSqlDatabase::removeDatabase(connectionName_);
        RaiseSqlError(error);
    }
}

void TZConnection::createFirebirdDatabase(const QString& statement) {
    // The statement is taken apart and the database created through a parameter block, which,
    // unlike the statement, carries the client settings of kFirebirdClientConfig.
    TCreateDatabase create;
    if (!readCreateStatement(statement, create))
        throw Exception(SqlMessage(Messages::text("DB_CREATE_STATEMENT_UNKNOWN")));
    // With a port of its own, the server named "host:path" in the statement is asked on that port.
    QString target = create.target;
    if (Port > 0 && !HostName.isEmpty() &&
        target.startsWith(HostName + QLatin1Char(':'), Qt::CaseInsensitive))
        target.insert(HostName.size(), QLatin1Char('/') + QString::number(Port));
    QByteArray dpb = firebirdParameters(create.user, create.password);
    if (create.pageSize > 0) appendNumber(dpb, isc_dpb_page_size, create.pageSize);
    if (!create.charset.isEmpty()) appendText(dpb, isc_dpb_set_db_charset, create.charset.toUtf8());
    appendNumber(dpb, isc_dpb_sql_dialect, SQL_DIALECT_V6);
    ISC_STATUS_ARRAY status{};
    isc_db_handle db = 0;
    const QByteArray path = target.toUtf8();
    const bool failed = isc_create_database(status, 0, path.constData(), &db,
                                            static_cast<short>(dpb.size()), dpb.constData(), 0);
    const QString error = failed ? firebirdError(status) : QString();
    // Only the new file is wanted; the server has written it when the call returns.
    if (db) (void)isc_detach_database(status, &db);
    if (failed) throw Exception(error);
}

void TZConnection::SetFirebirdForcedWrites(bool on) {
    // The server's own settings travel in a parameter block of an attachment of their own: Qt's
    // driver has no place for them.
    QString target = Database;
    if (!HostName.isEmpty())
        target = HostName + (Port > 0 ? QLatin1Char('/') + QString::number(Port) : QString()) +
                 QLatin1Char(':') + Database;
    const QByteArray path = target.toUtf8();
    QByteArray dpb = firebirdParameters(User, Password);
    appendNumber(dpb, isc_dpb_force_write, on ? 1 : 0);
    ISC_STATUS_ARRAY status{};
    isc_db_handle db = 0;
    if (isc_attach_database(status, 0, path.constData(), &db, static_cast<short>(dpb.size()),
                            dpb.constData())) {
        const QString error = firebirdError(status);
        if (db) (void)isc_detach_database(status, &db);  // the error above is the one to report
        throw Exception(error);
    }
    if (isc_detach_database(status, &db)) throw Exception(firebirdError(status));
}

void TZConnection::Disconnect() {
    if (!open_) return;
    for (TZQuery* q : queries_) q->ReleaseStatements();
    if (inTransaction_) {
        if (IsFirebird())
            db_.rollback();
        else
            QSqlQuery(db_).exec(QStringLiteral("ROLLBACK"));
    }
    inTransaction_ = false;
    open_ = false;
    ++generation_;
    db_.close();
    db_ = QSqlDatabase();
    QSqlDatabase::removeDatabase(connectionName_);
    tables_.clear();
}

QSqlDatabase& TZConnection::Handle() {
    if (!open_) throw Exception(SqlMessage(Messages::text("DB_NOT_CONNECTED")));
    return db_;
}

void TZConnection::applyAutoCommit() {
    const int wanted = AutoCommit ? 1 : 0;
    if (mySqlAutoCommit_ == wanted) return;
    QSqlQuery q(db_);
    if (!q.exec(QStringLiteral("SET autocommit=%1").arg(wanted))) RaiseSqlError(q.lastError());
    mySqlAutoCommit_ = wanted;
    if (AutoCommit) inTransaction_ = false;
}

void TZConnection::startTransaction() {
    if (inTransaction_) return;
    if (!db_.transaction()) RaiseSqlError(db_.lastError());
    inTransaction_ = true;
    ++generation_;
}

void TZConnection::BeginStatement() {
    Handle();
    if (depth_ == 0) {
        if (IsMySql())
            applyAutoCommit();
        else
            startTransaction();
    }
    ++depth_;
}

void TZConnection::EndStatement(bool ok) {
    // A statement run inside another (catalogue reads while a select opens) leaves the
    // transaction to the outer one.
    if (depth_ > 0 && --depth_ > 0) return;
    if (!open_) return;
    if (IsMySql()) {
        if (!AutoCommit) inTransaction_ = true;
        return;
    }
    if (!AutoCommit || !inTransaction_) return;
    inTransaction_ = false;
    if (ok)
        commitFirebird();
    else
        db_.rollback();
}

void TZConnection::commitFirebird() {
    // Qt's driver forgets its transaction when a commit fails, though the server keeps it open
    // with its locks until the connection ends. The transaction is therefore committed by an SQL
    // COMMIT on the driver's transaction: when that fails, the driver still holds the transaction
    // and rolls it back; when it succeeds, the driver is told to let the ended transaction go.
    QSqlQuery q(db_);
    if (!q.exec(QStringLiteral("COMMIT"))) {
        const QSqlError error = q.lastError();
        q = QSqlQuery();
        db_.rollback();
        RaiseSqlError(error);
    }
    q = QSqlQuery();
    db_.commit();  // fails as expected: the transaction has ended already
}

void TZConnection::prepareQueriesForTransactionEnd() {
    // A Firebird cursor dies with its transaction: read what the open datasets still hold.
    if (!IsFirebird()) return;
    for (TZQuery* q : queries_) q->FetchBeforeTransactionEnd();
}

void TZConnection::Commit() {
    Handle();
    if (!inTransaction_) return;
    if (IsMySql()) {
        QSqlQuery q(db_);
        if (!q.exec(QStringLiteral("COMMIT"))) RaiseSqlError(q.lastError());
        inTransaction_ = false;
        return;
    }
    prepareQueriesForTransactionEnd();
    inTransaction_ = false;
    commitFirebird();
}

void TZConnection::Rollback() {
    Handle();
    if (!inTransaction_) return;
    if (IsMySql()) {
        QSqlQuery q(db_);
        if (!q.exec(QStringLiteral("ROLLBACK"))) RaiseSqlError(q.lastError());
        inTransaction_ = false;
        return;
    }
    prepareQueriesForTransactionEnd();
    inTransaction_ = false;
    if (!db_.rollback()) RaiseSqlError(db_.lastError());
}

void TZConnection::ExecuteDirect(const QString& sql) {
    BeginStatement();
    QSqlQuery q(db_);
    const bool ok = q.exec(sql);
    const QSqlError error = q.lastError();
    q = QSqlQuery();
    if (IsSchemaChange(sql)) ForgetTableInfo();
    EndStatement(ok);
    if (!ok) RaiseSqlError(error);
}

void TZConnection::GetTableNames(const QString& pattern, StringList& list) {
    list.clear();
    BeginStatement();
    QSqlQuery q(db_);
    q.setForwardOnly(true);
    const QString sql = IsMySql() ? QStringLiteral("SHOW FULL TABLES")
                                  : QStringLiteral(
                                        "SELECT RDB$RELATION_NAME FROM RDB$RELATIONS "
                                        "WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 ORDER BY 1");
    const bool ok = q.exec(sql);
    const QSqlError error = q.lastError();
    const QRegularExpression match = likePattern(pattern);
    while (ok && q.next()) {
        const QString name = q.value(0).toString().trimmed();
        if (pattern.isEmpty() || match.match(name).hasMatch()) list.add(name);
    }
    q = QSqlQuery();
    EndStatement(ok);
    if (!ok) RaiseSqlError(error);
}

void TZConnection::ForgetTableInfo() {
    tables_.clear();
}

void TZConnection::Attach(TZQuery* query) {
    if (!queries_.contains(query)) queries_.append(query);
}

void TZConnection::Detach(TZQuery* query) {
    queries_.removeAll(query);
}

namespace {

// The catalogue name of a table as written in SQL: quotes removed; Firebird folds unquoted
// names to upper case.
QString catalogName(const QString& written, bool firebird) {
    QString name = written.trimmed();
    if (name.size() >= 2 && (name.startsWith('"') || name.startsWith('`')))
        return name.mid(1, name.size() - 2);
    return firebird ? name.toUpper() : name;
}

TFieldType mySqlType(const QString& dataType, const QString& columnType) {
    const QString t = dataType.toLower();
    if (t == QLatin1String("char")) return TFieldType::ftFixedChar;
    if (t == QLatin1String("varchar") || t == QLatin1String("enum") || t == QLatin1String("set"))
        return TFieldType::ftString;
    if (t.endsWith(QLatin1String("text")) || t == QLatin1String("json")) return TFieldType::ftMemo;
    if (t == QLatin1String("tinyint") || t == QLatin1String("smallint"))
        return TFieldType::ftSmallint;
    if (t == QLatin1String("mediumint") || t == QLatin1String("year")) return TFieldType::ftInteger;
    if (t == QLatin1String("int") || t == QLatin1String("integer"))
        return columnType.contains(QLatin1String("unsigned")) ? TFieldType::ftLargeint
                                                              : TFieldType::ftInteger;
    if (t == QLatin1String("bigint")) return TFieldType::ftLargeint;
    if (t == QLatin1String("decimal") || t == QLatin1String("numeric")) return TFieldType::ftBCD;
    if (t == QLatin1String("float") || t == QLatin1String("double") || t == QLatin1String("real"))
        return TFieldType::ftFloat;
    if (t == QLatin1String("date")) return TFieldType::ftDate;
    if (t == QLatin1String("time")) return TFieldType::ftTime;
    if (t == QLatin1String("datetime") || t == QLatin1String("timestamp"))
        return TFieldType::ftDateTime;
    if (t == QLatin1String("bit") || t == QLatin1String("boolean")) return TFieldType::ftBoolean;
    return TFieldType::ftBlob;
}

TFieldType firebirdType(int type, int subType, int scale) {
    switch (type) {
        case 7:  // SMALLINT
            return scale < 0 ? TFieldType::ftBCD : TFieldType::ftSmallint;
        case 8:  // INTEGER
            return scale < 0 ? TFieldType::ftBCD : TFieldType::ftInteger;
        case 16:  // BIGINT, NUMERIC(p>9)
            return scale < 0 || subType > 0 ? TFieldType::ftBCD : TFieldType::ftLargeint;
        case 10:  // FLOAT
        case 27:  // DOUBLE PRECISION
            return scale < 0 ? TFieldType::ftBCD : TFieldType::ftFloat;
        case 12:
            return TFieldType::ftDate;
        case 13:
            return TFieldType::ftTime;
        case 35:
            return TFieldType::ftDateTime;
        case 14:
            return TFieldType::ftFixedChar;
        case 37:
            return TFieldType::ftString;
        case 23:
            return TFieldType::ftBoolean;
        case 261:
            return subType == 1 ? TFieldType::ftMemo : TFieldType::ftBlob;
        default:
            return TFieldType::ftUnknown;
    }
}

}  // namespace

std::shared_ptr<const TTableInfo> TZConnection::TableInfo(const QString& table, bool reread) {
    const QString name = catalogName(table, IsFirebird());
    if (reread) tables_.remove(name);
    if (auto it = tables_.constFind(name); it != tables_.constEnd()) return *it;

    auto info = std::make_shared<TTableInfo>();
    info->name = name;
    BeginStatement();
    QSqlQuery q(db_);
    q.setForwardOnly(true);
    bool ok = false;
    if (IsMySql()) {
        ok = q.prepare(QStringLiteral(
            "SELECT COLUMN_NAME, DATA_TYPE, CHARACTER_MAXIMUM_LENGTH, NUMERIC_PRECISION, "
            "NUMERIC_SCALE, "
            "COLUMN_KEY, COLUMN_TYPE FROM information_schema.COLUMNS "
            "WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = ? ORDER BY ORDINAL_POSITION"));
        if (ok) {
            q.addBindValue(name);
            ok = q.exec();
        }
        while (ok && q.next()) {
            TColumnInfo c;
            c.name = q.value(0).toString();
            c.type = mySqlType(q.value(1).toString(), q.value(6).toString());
            if (c.type == TFieldType::ftString || c.type == TFieldType::ftFixedChar)
                c.size = q.value(2).toInt();
            if (c.type == TFieldType::ftBCD) {
                c.precision = q.value(3).toInt();
                c.scale = q.value(4).toInt();
            }
            c.key = q.value(5).toString() == QLatin1String("PRI");
            info->columns.append(c);
        }
    } else {
        ok = q.prepare(QStringLiteral(
            "SELECT TRIM(RF.RDB$FIELD_NAME), F.RDB$FIELD_TYPE, F.RDB$FIELD_SUB_TYPE, "
            "F.RDB$CHARACTER_LENGTH, "
            "F.RDB$FIELD_PRECISION, F.RDB$FIELD_SCALE, "
            "(SELECT COUNT(*) FROM RDB$RELATION_CONSTRAINTS RC JOIN RDB$INDEX_SEGMENTS S "
            "ON S.RDB$INDEX_NAME = RC.RDB$INDEX_NAME WHERE RC.RDB$RELATION_NAME = "
            "RF.RDB$RELATION_NAME "
            "AND RC.RDB$CONSTRAINT_TYPE = 'PRIMARY KEY' AND S.RDB$FIELD_NAME = RF.RDB$FIELD_NAME) "
            "FROM RDB$RELATION_FIELDS RF JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = "
            "RF.RDB$FIELD_SOURCE "
            "WHERE RF.RDB$RELATION_NAME = ? ORDER BY RF.RDB$FIELD_POSITION"));
        if (ok) {
            q.addBindValue(name);
            ok = q.exec();
        }
        while (ok && q.next()) {
            TColumnInfo c;
            c.name = q.value(0).toString().trimmed();
            const int scale = q.value(5).toInt();
            c.type = firebirdType(q.value(1).toInt(), q.value(2).toInt(), scale);
            if (c.type == TFieldType::ftString || c.type == TFieldType::ftFixedChar)
                c.size = q.value(3).toInt();
            if (c.type == TFieldType::ftBCD) {
                c.scale = -scale;
                c.precision = q.value(4).toInt();
                if (c.precision == 0)
                    c.precision = q.value(1).toInt() == 7 ? 4 : q.value(1).toInt() == 8 ? 9 : 18;
            }
            c.key = q.value(6).toInt() > 0;
            info->columns.append(c);
        }
    }
    const QSqlError error = q.lastError();
    q = QSqlQuery();
    EndStatement(ok);
    if (!ok) RaiseSqlError(error);
    if (info->columns.isEmpty())
        throw Exception(SqlMessage(Messages::text("DB_TABLE_NOT_FOUND"), {table}));
    tables_.insert(name, info);
    return info;
}

QString CreateNewDatabaseLine(const TZConnection& c) {
    return QStringLiteral(
               "CreateNewDatabase=CREATE DATABASE %1 USER %2 PASSWORD %3 PAGE_SIZE 4096 "
               "DEFAULT CHARACTER SET ISO8859_1")
        .arg(quotedText(c.HostName + QLatin1Char(':') + c.Database), quotedText(c.User),
             quotedText(c.Password));
}
