#pragma once
// The install options page: the kind of installation, the installation directory, what is
// installed, and the database server with its connection and SSL settings (ui/ConnectionTab). The
// page checks the inputs, asking the user where needed, and hands what it collected to the
// installation run (install/InstallRun.h). Page commands: MODUS=SETINSTALLDIR takes INSTALLDIR into
// the installation directory field; MODUS=STARTINSTALL checks the inputs and runs the installation,
// answering ERROR=True when it succeeded; every command keeps SETUPART; other commands answer
// ERROR=True.
//
// While a run is busy the page's controls are locked: the options and connection fields are read
// once, before the run, and the status panel below the database group shows its progress.
//
// Check boxes and radio buttons run their handlers whenever their state changes, also when code
// changes it, and the defaults at creation rely on that order.

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <functional>

#include "db/ConnectionSetup.h"
#include "ui/CMoxFrame.h"
#include "ui/ConnectionTab.h"
#include "ui/PageControls.h"

struct InstallOptions;

// The SSL tab's file rows (edClientKey, btClientKey, ...) are members through TSSLFileRows.
class TframeInstallKorvana : public TMoxFrame, public TSSLFileRows {
    Q_OBJECT
  public:
    // Builds the page with its defaults, owned by owner.
    explicit TframeInstallKorvana(QWidget* owner = nullptr);

    // "Art der Installtion".
    QGroupBox* gbInstallArt;
    // "Installation Arbeitsplatz": the workstation only.
    QRadioButton* rb_InstArbeitsplatz;
    // "Installtion Arbeitsplatz inkl. Datenbank": workstation and database.
    QRadioButton* rb_InstArbeitsplatzAndDB;
    // The installation directory, always with a trailing separator (read-only).
    QLineEdit* edInstallDir;
    // "...": the folder chooser for the installation directory.
    QPushButton* btInstallDir;
    // "Optionen".
    QGroupBox* gbOptionen;
    // "Programmdateien installieren".
    QCheckBox* chk_InstallPrg;
    // "Datenbank installieren".
    QCheckBox* chk_InstallDB;
    // "Verknüpfung auf dem Desktop erstellen".
    QCheckBox* chk_InstallDesktop;
    // "Programmgruppe erstellen".
    QCheckBox* chk_InstallPrgGruppe;
    // "Verknüpfung und Programmgruppe für alle Benutzer sichtbar".
    QCheckBox* chk_InstallAllVisible;
    // "Datenbank", visible exactly when chk_InstallDB is checked.
    QGroupBox* grb_Datenbank;
    // The tabs of the connection; the members below up to DB_Passwort are its controls.
    ConnectionTab* pcVerbindung;
    // "Verbindungsparameter".
    QWidget* tsVerbindung;
    // "SSL-Parameter", shown exactly when cbUseSSL is checked.
    QWidget* tsSSLVerb;
    // "MYSQL-Server".
    QRadioButton* rb_mysqlserver;
    // "Firebird Server".
    QRadioButton* rb_firebirdserver;
    // "Benutze SSL Protokoll" (MySQL only).
    QCheckBox* cbUseSSL;
    // The server's host name or address.
    QLineEdit* db_server;
    // MySQL: the schema name; Firebird: the database file's path on the server.
    QLineEdit* db_Shema;
    // "...": chooses the Firebird database file.
    QPushButton* bt_lookupFBFile;
    // The database user.
    QLineEdit* DB_user;
    // The password (shown as "*").
    QLineEdit* DB_Passwort;
    // The status panel of a run, hidden until a run passes its checks.
    QWidget* pan_install;
    // The status text of the run.
    QLabel* lbInstallStatus;
    // The progress of the current phase.
    QProgressBar* pgbinstallStatus;

    // SETUPART of the last command received.
    QString SetupArt;
    // The user asked that the Firebird server be installed (set by the checks before a run).
    bool InstallFBServer = false;
    // The MySQL schema exists and the user agreed to replace it (set by the checks before a run).
    bool DatabaseExists = false;
    // The folder of the installation package (setup.inf, setup.dat), trailing '/'; the folder of
    // the running program unless a test sets another.
    QString PackageDir;
    // The running setup program, copied as the installation's uninstaller.
    QString SetupExecutable;

    // Chooses an existing file (the open dialog for the SSL files and the Firebird database);
    // empty when cancelled. Replaceable by tests.
    std::function<QString(QWidget* owner)> OpenDialogSSL;
    // Chooses a folder for the installation; empty when cancelled. Replaceable by tests.
    std::function<QString(QWidget* owner)> BrowseInstallDir;

    // The tab of the SSL files is shown.
    [[nodiscard]] bool SSLTabVisible() const;
    // The connection the page's fields describe.
    TConnectionParams ConnectionParams() const;
    // True when db_Shema holds at least one of the letters A to Z (either case).
    [[nodiscard]] bool DatabaseNameHasLetter() const;
    // The checks before a run, then the run with the options the page collected; true when the
    // installation succeeded.
    [[nodiscard]] bool RunInstallation();

    // "..." of the installation directory: a chosen folder followed by "Korvana/".
    void btInstallDirClick();
    // "..." of the Firebird database file.
    void bt_lookupFBFileClick();
    // "..." of the client key file.
    void btClientKeyClick();
    // "..." of the client certificate file.
    void btClientCertClick();
    // "..." of the certificate authority file.
    void btClientCAClick();

  private:
    [[nodiscard]] bool CheckInputs();
    [[nodiscard]] bool RequireInput(QLineEdit* field);
    void MarkInvalid(QLineEdit* field, const char* key, const QStringList& args = {});
    [[nodiscard]] bool CheckServer();
    InstallOptions CollectOptions() const;
    void LockControls(bool locked);
    void BuildLayout();
    void MoxFrameCreate(QWidget* owner);
    void MoxFrameGetFormParam(QObject* sender, const StringList* params);
    void UpdateInstallKind();
    void chk_InstallPrgClick();
    void chk_InstallDBClick();
    void chk_LinksClick();
    void FillServerDefaults(bool mySql);
};
