#pragma once
// What a connection to the product's database is made of: the values the install and update pages
// collect, the connection settings file keeps and every connection of the setup is configured from.

#include <QString>

// The connection parameters a page collects.
struct TConnectionParams {
    // Server host name.
    QString hostName;
    // Login name.
    QString user;
    // Login password.
    QString password;
    // MySQL: the schema; Firebird: the database file on the server.
    QString database;
    // True for a MySQL server, false for Firebird.
    bool mySql = true;
    // Whether SSL is used (MySQL only).
    bool useSSL = false;
    // Client key file.
    QString sslKey;
    // Client certificate file.
    QString sslCert;
    // Certificate authority file.
    QString sslCa;
};
