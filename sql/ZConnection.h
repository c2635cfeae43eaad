#pragma once
// Database connections to a MySQL/MariaDB server (protocol "mysql") or a Firebird server
// (protocol "firebird-1.5", or any protocol beginning with "firebird" or "interbase"), on Qt SQL.
//
// Configure the public settings, then Connect. Transactions follow AutoCommit: when it is on,
// every statement is committed when it has run; when it is off, the first statement opens a
// transaction that lasts until Commit or Rollback (which then start over with the next
// statement). Every failure raises Exception with the server's message: no statement, commit or
// roll-back that failed is reported as success.
//
// Properties lines understood (names without regard to case):
//   compress=yes                 MySQL: compressed protocol
//   mysql_ssl=TRUE               MySQL: TLS, with the three files below (each may be empty).
//                                With an authority file the server's certificate must come from
//                                it and name the host; without one the server is not verified,
//                                and the connection holds to the certificate the server shows
//                                when it is asked first (MySqlTlsProbe.h). Either way the client
//                                library refuses a server without TLS before the login leaves
//                                (over this machine's socket, where only the server can answer,
//                                Connect checks the encryption once the connection is open).
//   mysql_ssl_key=FILE, mysql_ssl_cert=FILE, MYSQL_SSL_CA=FILE
//   CreateNewDatabase=CREATE DATABASE 'host:path' USER '...' PASSWORD '...' ...
//                                Firebird: Connect first creates the database with this statement
//                                (when Port is set and the statement names host:path, the port is
//                                put in), then opens it.
// Every MySQL connection refuses the login methods that send the password readable
// (mysql_clear_password, dialog), whatever the server asks for.
//
// Firebird: the connections this layer opens itself (creating a database, the forced-writes
// switch) log in only with SRP and only over an encrypted wire. The connection of Qt's driver
// follows the client library's configuration instead, as the driver passes no such settings: the
// firebird.conf of the client's root folder (the variable FIREBIRD, else where the library was
// installed). The Firebird client shipped with the program is to set "AuthClient = Srp256, Srp"
// and "WireCrypt = Required" there.
// Strings travel as Unicode; a Firebird database in ISO8859_1 is transliterated by the server.

#include <QHash>
#include <QList>
#include <QObject>
#include <QSqlDatabase>
#include <QString>
#include <memory>

#include "util/Errors.h"
#include "util/StringList.h"

class TTableInfo;

// The transaction isolation levels of a connection.
enum class TZTransactIsolationLevel {
    tiNone,
    tiReadUncommitted,
    tiReadCommitted,
    tiRepeatableRead,
    tiSerializable
};

// The server kind behind a protocol name.
enum class TZServerKind { Unknown, MySql, Firebird };

// A connection to one database (or, for MySQL without Database, to the server only).
class TZConnection : public QObject {
  public:
    // A closed connection, owned by owner when one is given.
    explicit TZConnection(QObject* owner = nullptr);
    // Disconnects first (an open transaction is rolled back); never throws.
    ~TZConnection() override;
    TZConnection(const TZConnection&) = delete;
    TZConnection& operator=(const TZConnection&) = delete;

    // Server host name or address; empty for a local Firebird database file (embedded access).
    QString HostName;
    // Server port; 0 takes the client library's default (3306, 3050).
    int Port = 0;
    // MySQL: the schema name (empty: the server only). Firebird: the database file path.
    QString Database;
    // Login name.
    QString User;
    // Login password.
    QString Password;
    // "mysql" or "firebird-1.5".
    QString Protocol;
    // Commit every statement when it has run; may be switched at any time.
    bool AutoCommit = true;
    // Isolation of the transactions (read committed is what the setup uses). MySQL: set for the
    // session by Connect. Firebird: Qt's driver starts every transaction with the server's
    // default parameters and offers no way to pass others, so a Firebird transaction is a
    // snapshot (concurrency, wait) whatever is set here: it sees what other connections commit
    // only from its next transaction on, and updating a row that another transaction changed
    // after the snapshot began fails with an update conflict instead of overwriting it.
    TZTransactIsolationLevel TransactIsolationLevel = TZTransactIsolationLevel::tiNone;
    // NAME=VALUE property lines, read by Connect (see above).
    StringList Properties;

    // Opens the connection (does nothing when it is open). Raises Exception with the server's
    // message when it fails; the connection is closed then.
    void Connect();
    // True while the connection is open.
    [[nodiscard]] bool Connected() const;
    // Closes the connection; an open transaction is rolled back. Never throws.
    void Disconnect();
    // Commits the open transaction (nothing to do when none is open). Raises Exception.
    void Commit();
    // Rolls the open transaction back (nothing to do when none is open). Raises Exception.
    void Rollback();
    // True while a transaction is open.
    [[nodiscard]] bool InTransaction() const { return inTransaction_; }
    // Names of the tables and views of the current database whose names match pattern (SQL LIKE
    // with % and _, letter case ignored; empty = all), in the server's order. Raises Exception.
    void GetTableNames(const QString& pattern, StringList& list);
    // Runs one statement that returns no rows. Raises Exception.
    void ExecuteDirect(const QString& sql);

    // The server kind of Protocol.
    TZServerKind ServerKind() const;
    // True for the MySQL protocol.
    [[nodiscard]] bool IsMySql() const { return ServerKind() == TZServerKind::MySql; }
    // True for the Firebird protocol.
    [[nodiscard]] bool IsFirebird() const { return ServerKind() == TZServerKind::Firebird; }

    // --- Used by the datasets of this layer ---
    // The open Qt database; raises Exception when the connection is closed.
    QSqlDatabase& Handle();
    // Prepares the connection for one statement: applies AutoCommit, opens a transaction.
    void BeginStatement();
    // Ends one statement: commits it when AutoCommit is on and ok, else rolls it back there.
    void EndStatement(bool ok);
    // Column facts of a table, read from the catalogue once and kept until the next DDL
    // statement or Disconnect (reread: read them again now). Raises Exception when the table
    // does not exist.
    std::shared_ptr<const TTableInfo> TableInfo(const QString& table, bool reread = false);
    // Changes whenever statements prepared before must be prepared again (Firebird statements
    // are bound to the transaction they were prepared in).
    quint64 StatementGeneration() const { return generation_; }
    // Forgets the column facts read so far (after a change of the schema).
    void ForgetTableInfo();
    // Firebird: switches the forced writes of the configured database on or off (the server
    // then waits, or does not wait, for the disk on every page it writes). Needs the owner of
    // the database or an administrator; the connection itself may be open or closed. Raises
    // Exception with the server's message.
    void SetFirebirdForcedWrites(bool on);
    // Registers a query that runs on this connection (it is told when the connection closes).
    void Attach(class TZQuery* query);
    // Unregisters a query.
    void Detach(class TZQuery* query);

  private:
    // The SSL property lines of a MySQL connection.
    struct TMySqlSsl {
        bool on = false;
        QString key, cert, ca;
    };
    void connectMySql();
    // The host as the client library's connection string with the options Qt's driver does not
    // pass: port, allowed login methods, and with SSL the files and the server's verification.
    // Raises Exception (the server's certificate is looked up for SSL without an authority).
    QString mySqlConnectionString(const TMySqlSsl& ssl) const;
    // Raises Exception for a failed open: the TLS and login-method refusals in our words.
    [[noreturn]] void raiseMySqlOpenError(const class QSqlError& error) const;
    void connectFirebird();
    // Closes a MySQL connection that asked for SSL and is not encrypted, and raises Exception.
    void refuseUnencrypted();
    void createFirebirdDatabase(const QString& statement);
    void applyAutoCommit();
    void startTransaction();
    void commitFirebird();
    QString connectionName_;
    QSqlDatabase db_;
    bool open_ = false;
    bool inTransaction_ = false;
    int mySqlAutoCommit_ = -1;
    quint64 generation_ = 1;
    int depth_ = 0;  // statements begun and not yet ended  // the server's autocommit setting as
                     // last set: -1 unknown
    void prepareQueriesForTransactionEnd();
    QHash<QString, std::shared_ptr<TTableInfo>> tables_;
    QList<class TZQuery*> queries_;
};

// The connection class of the setup: every connection it creates is one of these.
class TMoxZConnection : public TZConnection {
  public:
    using TZConnection::TZConnection;
};

// True when sql changes the schema: its first word after any comments is CREATE, ALTER, DROP,
// RECREATE, RENAME, TRUNCATE or USE.
[[nodiscard]] bool IsSchemaChange(const QString& sql);

// The property line that makes Connect create the Firebird database c.Database on c.HostName
// with c's user and password (page size 4096, character set ISO8859_1). Quotes inside the texts
// are doubled.
QString CreateNewDatabaseLine(const TZConnection& c);

// An error of the server or the client library: the message, and the number the server or the
// library gives the error (empty when there is none), for the few callers that must tell one
// error from another.
class SqlError : public Exception {
  public:
    SqlError(QString message, QString code)
        : Exception(std::move(message)), code_(std::move(code)) {}
    // The error's number as text, e.g. "1231".
    const QString& code() const noexcept { return code_; }

  private:
    QString code_;
};

// Raises SqlError with the error's text (server message first) and number.
[[noreturn]] void RaiseSqlError(const class QSqlError& error, const QString& context = QString());
