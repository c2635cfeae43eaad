#pragma once
// The stand-in of the installed application korvana.exe: what it reads and checks. It reads the
// connection settings that the setup leaves in etc/settings.dat beside the program (through
// db/ConnectionSettingsFile.h), connects with the protocol named there, reads a few facts of the
// database (the fire brigade of ADMIN, the version record, row counts of main tables) and checks
// the password of a user against KRVBENUTZER. The window and the --check text of the program show
// what this session delivers.
//
// Keys read from DBLOGIN: DBSERVER, DBNAME, USERNAME, PASSWORT (scrambled), DB_PROTOKOLL ("mysql"
// selects MySQL, any other value Firebird; default "mysql"), UseSSL, SSL_ClientKey,
// SSL_ClientCert, SSL_ClientCA, and DBPORT: the server's port, which the setup does not write
// (empty: the client library's default, 3306 or 3050); an administrator adds it for a server on
// another port.
//
// Every error text is a message of the string table in line form.

#include <QList>
#include <QString>
#include <memory>

#include "db/ConnectionSetup.h"

class TgDatamodul;
class TgDBModul;

// The connection settings of an installation.
struct TKorvanaSettings {
    // Server, database, login and SSL files as the setup wrote them (password unscrambled).
    TConnectionParams params;
    // The server's port; 0 for the client library's default.
    int port = 0;
};

// Reads the connection settings file. False, with error, when the file is missing or cannot be
// read, names no database, or has a DBPORT that is no port number.
[[nodiscard]] bool ReadKorvanaSettings(const QString& fileName, TKorvanaSettings& settings,
                                       QString& error);

// One fact of the database as shown: caption and value.
struct TKorvanaFact {
    // What the value is ("Feuerwehr", "Mitglieder", ...).
    QString caption;
    // The value as text.
    QString value;
};

// The outcome of a login.
enum class TKorvanaLogin { Ok, WrongPassword, UnknownUser, Locked, Failed };

// A session of the program on one database: the data modules and their connection.
class TKorvanaSession {
  public:
    // Creates the data modules (gDatamodul, gDBModul) with a closed connection.
    TKorvanaSession();
    // Closes the connection (nothing is written) and frees the data modules.
    ~TKorvanaSession();
    TKorvanaSession(const TKorvanaSession&) = delete;
    TKorvanaSession& operator=(const TKorvanaSession&) = delete;

    // Opens the data module's connection KRVDatabase as settings say; false with error (which
    // names server, database and the server's message) when it does not open.
    [[nodiscard]] bool Open(const TKorvanaSettings& settings, QString& error);
    // True while the connection is open.
    [[nodiscard]] bool IsOpen() const;
    // Server, database, fire brigade, versions and row counts, in the order shown. Facts that
    // cannot be read say so in their value.
    QList<TKorvanaFact> Facts();
    // Checks password against the scrambled PASSWORD of user in KRVBENUTZER. A stored empty
    // password accepts only an empty password; a stored value that does not unscramble accepts
    // none. A user whose KZ_GESPERRT is set is refused. error holds the message of every
    // outcome but Ok.
    TKorvanaLogin Login(const QString& user, const QString& password, QString& error);

  private:
    QString brigadeText();
    void addVersionFacts(QList<TKorvanaFact>& facts);
    void addRowCounts(QList<TKorvanaFact>& facts);

    std::unique_ptr<TgDatamodul> datamodul_;
    std::unique_ptr<TgDBModul> dbModul_;
    TKorvanaSettings settings_;
};

// The lines of a message in line form, as plain text lines (for the console).
QStringList MessageLines(const QString& lineForm);

// A text of the string table as plain text (its lines joined by line feeds).
QString KorvanaText(const char* key);
