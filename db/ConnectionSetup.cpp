/*
 * Fills TZConnection settings from one TConnectionParams for a connection test and for a working
 * connection. Both set host, user, password, auto-commit off, read committed, database and
 * protocol name. Both also set a port that ServerPort takes from two process-wide values, which
 * SetServerPorts sets. They differ in properties: the test only appends SSL lines, while the
 * working connection clears the list and, for MySQL alone, adds compression and SSL lines.
 */
#include "db/ConnectionSetup.h"

#include "ui/ReportException.h"

namespace {
int& mySqlPort() {
    static int port = 0;
    return port;
}
int& firebirdPort() {
    static int port = 0;
    return port;
}
}  // namespace

QString ProtocolName(bool mySql) {
    return mySql ? QStringLiteral("mysql") : QStringLiteral("firebird-1.5");
}

void SetServerPorts(int mySql, int firebird) {
    mySqlPort() = mySql;
    firebirdPort() = firebird;
}

int ServerPort(const QString& protocol) {
    TZConnection probe;
    probe.Protocol = protocol;
    // A throwaway connection's IsMySql and IsFirebird classify the protocol text; any other
    // protocol gets port 0.
    if (probe.IsMySql()) return mySqlPort();
    if (probe.IsFirebird()) return firebirdPort();
    return 0;
}

void AddSslProperties(StringList& properties, const QString& key, const QString& cert,
                      const QString& ca) {
    properties.add(QStringLiteral("mysql_ssl=TRUE"));
    properties.add(QStringLiteral("mysql_ssl_key=") + key);
    properties.add(QStringLiteral("mysql_ssl_cert=") + cert);
    properties.add(QStringLiteral("MYSQL_SSL_CA=") + ca);
}

void SetConnectionProperties(TZConnection& connection, bool useSSL, const QString& key,
                             const QString& cert, const QString& ca) {
    connection.Properties.clear();
    connection.Properties.add(QStringLiteral("compress=yes"));
    if (useSSL) AddSslProperties(connection.Properties, key, cert, ca);
}

void ConfigureTestConnection(TZConnection& connection, const TConnectionParams& params) {
    connection.HostName = params.hostName;
    connection.User = params.user;
    connection.Password = params.password;
    connection.AutoCommit = false;
    connection.TransactIsolationLevel = TZTransactIsolationLevel::tiReadCommitted;
    connection.Database = params.database;
    connection.Protocol = ProtocolName(params.mySql);
    connection.Port = ServerPort(connection.Protocol);
    // The properties are not cleared here, so the SSL lines are added to whatever the connection
    // already holds.
    if (params.useSSL)
        AddSslProperties(connection.Properties, params.sslKey, params.sslCert, params.sslCa);
}

void ConfigureWorkingConnection(TZConnection& connection, const TConnectionParams& params) {
    connection.HostName = params.hostName;
    connection.User = params.user;
    connection.Password = params.password;
    connection.AutoCommit = false;
    connection.TransactIsolationLevel = TZTransactIsolationLevel::tiReadCommitted;
    connection.Database = params.database;
    connection.Protocol = ProtocolName(params.mySql);
    connection.Port = ServerPort(connection.Protocol);
    connection.Properties.clear();
    // Firebird keeps the cleared list, so the SSL settings in params have no effect for it.
    if (params.mySql)
        SetConnectionProperties(connection, params.useSSL, params.sslKey, params.sslCert,
                                params.sslCa);
}

bool OpenWorkingConnection(TZConnection& connection, const TConnectionParams& params) {
    try {
        ConfigureWorkingConnection(connection, params);
        connection.Connect();
    } catch (const std::exception& e) {
        ReportException(e);
    }
    // Only std::exception is caught. The answer comes from Connected() rather than from whether
    // anything was thrown.
    return connection.Connected();
}

bool IsLoopbackHost(const QString& host) {
    const QString h = host.trimmed().toLower();
    // The host is trimmed and lower-cased first, so " LocalHost ", "" and any "127." address count
    // as loopback.
    return h.isEmpty() || h == QLatin1String("localhost") || h == QLatin1String("::1") ||
           h == QLatin1String("[::1]") || h.startsWith(QLatin1String("127."));
}
