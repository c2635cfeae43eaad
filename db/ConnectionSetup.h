#pragma once
// How connections are configured: the connection test's settings, the MySQL property lines of the
// install and update pages, and the working connection a step opens for its own work.

#include <QString>

#include "sql/ConnectionParams.h"
#include "sql/ZConnection.h"
#include "util/StringList.h"

// "mysql" or "firebird-1.5".
QString ProtocolName(bool mySql);

// Adds "mysql_ssl=TRUE", "mysql_ssl_key=", "mysql_ssl_cert=" and "MYSQL_SSL_CA=" with the files
// (an empty file name still gives its line).
void AddSslProperties(StringList& properties, const QString& key, const QString& cert,
                      const QString& ca);

// The pages' SetConnectionProperties: clears the properties, adds "compress=yes" and, with SSL,
// the four SSL lines.
void SetConnectionProperties(TZConnection& connection, bool useSSL, const QString& key,
                             const QString& cert, const QString& ca);

// The settings of the connection test: host, user, password, database and the protocol of params,
// auto-commit off, read committed, and the SSL lines when params.useSSL is true (never
// "compress=yes"; the server kind is not consulted for them).
void ConfigureTestConnection(TZConnection& connection, const TConnectionParams& params);

// The settings of a working connection: host, user, password, auto-commit off, read committed;
// MySQL: schema, protocol "mysql" and SetConnectionProperties; Firebird: database file, protocol
// "firebird-1.5", no properties.
void ConfigureWorkingConnection(TZConnection& connection, const TConnectionParams& params);

// Configures and opens a working connection. A failure is shown through ReportException (owned by
// the main form); answers whether the connection is open. Never throws.
[[nodiscard]] bool OpenWorkingConnection(TZConnection& connection, const TConnectionParams& params);

// The setup never sets a port, so the client libraries' defaults apply. Tests whose servers listen
// elsewhere set the ports here (0 = default); every connection configured above then uses them.
void SetServerPorts(int mySqlPort, int firebirdPort);

// True when host names this machine (empty, localhost, or an address of the loopback interface).
[[nodiscard]] bool IsLoopbackHost(const QString& host);
// The port configured connections get for protocol (0 = the client library's default).
int ServerPort(const QString& protocol);
