// Creation of the product's database from the shipped schema scripts.

#include "install/DatabaseCreation.h"

#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <memory>

#include "db/SqlScript.h"
#include "db/VersionRecord.h"
#include "install/FirebirdSetup.h"
#include "sql/SqlMessages.h"
#include "sql/ZConnection.h"
#include "sql/ZQuery.h"
#include "ui/Ask.h"
#include "ui/PageControls.h"
#include "ui/ReportException.h"
#include "util/Errors.h"
#include "util/Messages.h"

namespace {

// The script of the server in the folder "Datenbank" of the installation directory.
QString ScriptPath(const QString& installDir, const char* fileName) {
    return PathIgnoringCase(PathIgnoringCase(installDir, QStringLiteral("Datenbank")) + '/',
                            QString::fromLatin1(fileName));
}

// The lines of the script at path; raises Exception when it cannot be read.
QStringList LoadScript(const QString& path) {
    QStringList lines;
    if (!LoadScriptLines(path, lines))
        throw Exception(SqlMessage(Messages::text("DBCREATE_SCRIPT_MISSING"), {path}));
    return lines;
}

// Connects, reporting a failure; answers whether the connection is open.
[[nodiscard]] bool ConnectReporting(TZConnection& connection) {
    try {
        connection.Connect();
    } catch (const std::exception& e) {
        ReportException(e);
    }
    return connection.Connected();
}

// The end of a creation: the status text by the result.
[[nodiscard]] bool Finish(bool result, RunProgress& progress, const SchemaStepOptions& options) {
    if (result)
        progress.setStatus(Caption(Messages::text("DBCREATE_DONE")));
    else if (options.showFailureStatus)
        progress.setStatus(Caption(Messages::text("DBCREATE_FAILED")));
    progress.processMessages();
    return result;
}

// Starts a creation: the status text.
void Start(RunProgress& progress) {
    progress.setStatus(Caption(Messages::text("DBCREATE_STATUS")));
    progress.processMessages();
}

// The server's number of a value that a variable does not take: a server that does not know
// the mode NO_AUTO_CREATE_USER (MySQL 8 dropped it, as its GRANT never creates accounts).
constexpr auto kUnknownVariableValue = "1231";

// Makes the GRANT statements of the session fail where they would create an account (a server
// whose own mode allows it creates one without a password). Raises Exception when the server
// refuses the mode for another reason than not knowing it.
void ForbidAccountsThroughGrant(TZConnection& connection) {
    try {
        connection.ExecuteDirect(QStringLiteral(
            "SET SESSION sql_mode = CONCAT(@@SESSION.sql_mode, ',NO_AUTO_CREATE_USER')"));
    } catch (const SqlError& e) {
        if (e.code() != QLatin1String(kUnknownVariableValue)) throw;
    }
}

// Gives login all rights on the new schema from any host, where its account at '%' exists; no
// account is created by this (without a password the server would make one that anybody may use).
// Refusals of the server (a login that may not grant, or no account at '%') leave the rights as
// they are.
void GrantNewSchema(TZConnection& connection, const QString& schema,
                    const TConnectionParams& login) {
    ForbidAccountsThroughGrant(connection);
    try {
        connection.ExecuteDirect(GrantStatement(schema, login.user));
    } catch (const std::exception&) {
        // A login that may not grant (or whose account the server does not know at '%') keeps
        // the rights it has; the schema is its own all the same.
    }
}

// Runs the MySQL script lines on the open connection: the CREATE DATABASE and USE lines name
// schema; with schemaExists the CREATE DATABASE statement is left out and the product's objects
// are dropped right after USE; a new schema is granted to login after its creation.
void RunMySqlScript(TZConnection& connection, QStringList lines, const QString& schema,
                    const TConnectionParams& login, bool schemaExists, RunProgress& progress) {
    TrimToCreateStatement(lines);
    progress.setRange(0, static_cast<int>(lines.size()) - 1);
    progress.setPosition(0);
    SqlStatementBuffer statement;
    bool grantPending = false, dropPending = false, skipStatement = false;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        progress.setPosition(static_cast<int>(i));
        progress.processMessages();
        QString line = lines.at(i);
        if (IsCreateDatabaseLine(line)) {
            line = WithSchemaName(line, schema);
            grantPending = true;
            if (schemaExists) skipStatement = true;
        }
        if (IsUseDatabaseLine(line)) {
            line = WithSchemaName(line, schema);
            if (schemaExists) dropPending = true;
        }
        if (!statement.addLine(line)) continue;
        if (skipStatement) {
            statement.clear();
            grantPending = false;
            skipStatement = false;
            continue;
        }
        connection.ExecuteDirect(statement.text());
        statement.clear();
        if (grantPending) {
            grantPending = false;
            GrantNewSchema(connection, schema, login);
        }
        if (dropPending) {
            dropPending = false;
            DropProductTables(connection);
        }
    }
}

// Switches the forced writes of the database just created off. A login that may not do so
// keeps them: the step is only slower.
void DeferForcedWrites(TZConnection& connection) {
    try {
        connection.SetFirebirdForcedWrites(false);
    } catch (const std::exception&) {
        // Forced writes stay on.
    }
}

// Runs the Firebird script lines on the open connection.
void RunFirebirdScript(TZConnection& connection, const QStringList& lines, RunProgress& progress,
                       bool processMessages) {
    progress.setRange(0, static_cast<int>(lines.size()) - 1);
    progress.setPosition(0);
    SqlStatementBuffer statement;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        progress.setPosition(static_cast<int>(i));
        if (statement.addLine(lines.at(i))) {
            connection.ExecuteDirect(statement.text());
            statement.clear();
        }
        if (processMessages) progress.processMessages();
    }
}

// Moves an existing Firebird database file of params aside, after asking through ask when
// confirm is set. Only a file of this machine is looked at (FirebirdFileOnThisMachine); a folder
// at the path is left where it is (the server then cannot create the database, and says so).
// False when the user declined or the file could not be moved (the message is shown).
[[nodiscard]] bool MoveExistingFirebirdFile(const TConnectionParams& params, bool confirm,
                                            Ask& ask) {
    if (!FirebirdFileOnThisMachine(params)) return true;
    const QString& path = params.database;
    const QString aside = FirebirdAsidePath(path, QDateTime::currentDateTime());
    if (confirm && !ask.yesNoFocused("DBCREATE_FB_EXISTS", {path, aside})) return false;
    if (!QFile::rename(path, aside)) {
        ShowKeyedError("DBCREATE_FB_NOT_MOVED", {path});
        return false;
    }
    return true;
}

}  // namespace

bool FirebirdFileOnThisMachine(const TConnectionParams& params) {
    return !params.mySql && IsLocalHost(params.hostName) && QFileInfo(params.database).isFile();
}

bool IsProductObjectName(const QString& name) {
    const QString upper = name.toUpper();
    return upper.startsWith(QLatin1String("KRV")) || upper.startsWith(QLatin1String("SYS")) ||
           upper.startsWith(QLatin1String("LGR")) || upper.startsWith(QLatin1String("VIEW_KRV"));
}

void DropProductTables(TZConnection& connection) {
    try {
        StringList names;
        connection.GetTableNames(QString(), names);
        for (const QString& name : names) {
            if (!IsProductObjectName(name)) continue;
            // The name as the server lists it: MySQL on Linux tells names apart by letter case.
            const QString quoted =
                '`' + QString(name).replace('`', QStringLiteral("``")) + QStringLiteral("`;");
            connection.ExecuteDirect((name.toUpper().startsWith(QLatin1String("VIEW_KRV"))
                                          ? QStringLiteral("DROP VIEW IF EXISTS ")
                                          : QStringLiteral("DROP TABLE IF EXISTS ")) +
                                     quoted);
        }
    } catch (const std::exception&) {
        // The drop ends at the first failure; the script then meets what is left.
    }
}

namespace {

// text as an SQL text literal: a backslash would escape the closing quote.
QString TextLiteral(const QString& text) {
    return '\'' +
           QString(text).replace('\\', QStringLiteral("\\\\")).replace('\'', QStringLiteral("''")) +
           '\'';
}

}  // namespace

QString GrantStatement(const QString& schema, const QString& user) {
    // Inside the backquotes a backquote is doubled; '_' and '%' would be wildcards of the grant.
    QString name = schema;
    name.replace('\\', QStringLiteral("\\\\"))
        .replace('_', QStringLiteral("\\_"))
        .replace('%', QStringLiteral("\\%"))
        .replace('`', QStringLiteral("``"));
    return QStringLiteral("GRANT ALL PRIVILEGES ON `%1`.* TO %2@'%' WITH GRANT OPTION;")
        .arg(name, TextLiteral(user));
}

QString FirebirdAsidePath(const QString& path, const QDateTime& when) {
    const QString base = path + '.' + when.toString(QStringLiteral("yyyyMMdd-hhmmss"));
    QString candidate = base + QStringLiteral(".bak");
    for (int n = 2; QFileInfo::exists(candidate); ++n)
        candidate = base + '-' + QString::number(n) + QStringLiteral(".bak");
    return candidate;
}

bool CreateMySQLDatabase(const TConnectionParams& params, const QString& installDir,
                         bool databaseExists, RunProgress& progress,
                         const SchemaStepOptions& options) {
    Start(progress);
    std::unique_ptr<TMoxZConnection> own;
    TZConnection* connection = options.sharedConnection;
    if (!connection) {
        own = std::make_unique<TMoxZConnection>();
        connection = own.get();
    }
    connection->Disconnect();
    ConfigureWorkingConnection(*connection, params);
    connection->AutoCommit = options.sharedConnection == nullptr;
    connection->Database = databaseExists ? params.database : QString();
    if (!ConnectReporting(*connection)) {
        ShowKeyedError("DBCREATE_NO_CONNECTION");
        return Finish(false, progress, options);
    }
    bool result = true;
    try {
        RunMySqlScript(*connection, LoadScript(ScriptPath(installDir, "MYSQL_KORVANA.SQL")),
                       params.database, params, databaseExists, progress);
    } catch (const std::exception& e) {
        ReportException(e);
        result = false;
    }
    if (!options.sharedConnection) connection->Disconnect();
    return Finish(result, progress, options);
}

bool CreateFirebirdDatabase(const TConnectionParams& params, const QString& installDir,
                            RunProgress& progress, Ask& ask, const SchemaStepOptions& options) {
    Start(progress);
    if (!MoveExistingFirebirdFile(params, options.confirmExistingFirebirdFile, ask))
        return Finish(false, progress, options);
    TMoxZConnection connection;
    ConfigureWorkingConnection(connection, params);
    connection.AutoCommit = true;
    connection.Properties.clear();
    connection.Properties.add(CreateNewDatabaseLine(connection));
    try {
        connection.Connect();
        if (options.deferFirebirdWrites) DeferForcedWrites(connection);
        if (!options.keepCreatingConnection) {
            connection.Disconnect();
            connection.Properties.clear();
            connection.Connect();
        }
    } catch (const std::exception& e) {
        ReportException(e);
    }
    if (!connection.Connected()) {
        ShowKeyedError("DBCREATE_NO_CONNECTION");
        return Finish(false, progress, options);
    }
    bool result = true;
    try {
        RunFirebirdScript(connection, LoadScript(ScriptPath(installDir, "FB_KORVANA.SQL")),
                          progress, options.processMessagesPerLine);
    } catch (const std::exception& e) {
        ReportException(e);
        result = false;
    }
    connection.Disconnect();
    return Finish(result, progress, options);
}

void EndDeferredFirebirdWrites(const TConnectionParams& params) {
    TMoxZConnection connection;
    ConfigureWorkingConnection(connection, params);
    connection.Connect();
    TZQuery query(&connection);
    query.SQL.add(QStringLiteral("SELECT MON$FORCED_WRITES FROM MON$DATABASE"));
    query.Open();
    const bool forced = query.Fields(0).AsInteger() != 0;
    query.Close();
    connection.Disconnect();
    if (forced) return;
    connection.SetFirebirdForcedWrites(true);
    // The pages the server wrote before are in the system's cache: switching forced writes on
    // does not write them out.
    sync();
}
