#pragma once
// The connection tabs of the install options page and the update page: "Verbindungsparameter"
// with the server kind, host, database (MySQL: the schema; Firebird: the database file's path,
// with "..." to choose it), user, password and "Benutze SSL Protokoll", and "SSL-Parameter" with
// the three SSL file rows. Each page gives its look (object names, labels, places, the order of
// the SSL box); the rules are the same on both pages:
// - the SSL box is offered for MySQL only: choosing Firebird unchecks and hides it;
// - the SSL tab is shown exactly while the SSL box is checked;
// - the "..." of the database file is shown for Firebird only, the database field is narrowed to
//   make room for it and ends where the wide field ends.
// The radio buttons and the box run these rules whenever their state changes, also when code
// changes it.

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRect>
#include <QTabWidget>
#include <functional>

#include "sql/ConnectionParams.h"
#include "ui/PageControls.h"

// How a page shows its connection tabs. Host and user field lie at fieldLeft, the database and
// password fields 4 pixels to their right; the labels of the server and the user at x 8.
struct ConnectionTabLook {
    // Object names of the tab widget, its first tab and the host, database, user and password
    // fields.
    const char* tabsName;
    const char* connectionTabName;
    const char* serverName;
    const char* databaseName;
    const char* userName;
    const char* passwordName;
    // The string table's keys of the labels of the server and the user.
    const char* serverLabelKey;
    const char* userLabelKey;
    // The tab widget's place in its parent.
    QRect tabs;
    // The width of the two labels.
    int labelWidth;
    // The left edge and width of the host and user fields.
    int fieldLeft;
    int fieldWidth;
    // The width of the database field (as wide) and of the password field.
    int databaseWidth;
    // The "..." of the database file: its width and its gap to the narrowed database field.
    int lookupWidth;
    int lookupGap;
    // The "..." is a TMoxBitBtn (Tahoma 8 pt, never a dialog's default button), else a plain
    // push button.
    bool lookupIsBitBtn;
    // "Benutze SSL Protokoll": its place on the first tab, and whether it follows the password
    // field in the tab order (else it follows the two server kinds).
    QRect sslBox;
    bool sslBoxLast;
};

// The connection tabs; the SSL tab's file rows are members through TSSLFileRows, named as their
// fields.
class ConnectionTab : public QTabWidget, public TSSLFileRows {
    Q_OBJECT
  public:
    // Builds the tabs with look, owned by and placed in parent. Neither server kind is chosen
    // yet; the SSL tab is hidden.
    ConnectionTab(QWidget* parent, const ConnectionTabLook& look);

    // "Verbindungsparameter".
    QWidget* tsConnection;
    // "SSL-Parameter".
    QWidget* tsSSL;
    // "MYSQL-Server".
    QRadioButton* rbMySql;
    // "Firebird Server".
    QRadioButton* rbFirebird;
    // "Benutze SSL Protokoll".
    QCheckBox* cbUseSSL;
    // The server's host name or address.
    QLineEdit* edServer;
    // MySQL: the schema name; Firebird: the database file's path on the server.
    QLineEdit* edDatabase;
    // "...": chooses the Firebird database file.
    QPushButton* btLookupFile;
    // The database user.
    QLineEdit* edUser;
    // The password (shown as "*").
    QLineEdit* edPassword;

    // Called after a server kind has become selected (true: MySQL), after the rules above.
    std::function<void(bool mySql)> onServerKind;
    // Chooses an existing file for a "..." button; empty when cancelled (or when not set).
    std::function<QString()> chooseFile;

    // The connection the fields describe; SSL only for MySQL.
    TConnectionParams params() const;
    // Fills the fields from p: the server kind first, then the fields, the SSL files and last the
    // SSL box as p has it (for Firebird too, as a stored file may say).
    void setParams(const TConnectionParams& p);
    // The SSL tab is shown.
    [[nodiscard]] bool sslTabVisible() const;
    // Puts the file that chooseFile answers into field; a cancelled choice changes nothing.
    void chooseFileFor(QLineEdit* field);

  private:
    void serverKindChosen(bool mySql);
    void showSSLTab();

    int databaseWide_;
    int databaseNarrow_;
};
