#pragma once
// The update page: shown when an installation exists (the product key's InstallExe is not
// empty). It shows the installation directory, lets the user choose between updating it,
// installing anew and removing it, and holds the database connection that an update migrates,
// filled from the installation's connection settings file and install record.
//
// Page commands: MODUS=DOGETAKTION answers AKTION=UPDATE, INSTALL or DEINSTALL (no line when
// nothing is chosen); MODUS=DOSETAKTION_UPDATE selects "Aktualisieren"; every command keeps
// SETUPART and resets the progress bars. Whenever a choice becomes selected the page tells the
// wizard the caption of its Next button (AKTION=CAPTION_BTNEXT). MODUS=STARTUPDATE runs the
// update (update/UpdateRun.h) and answers ERROR=True when it succeeded, ERROR=False otherwise;
// after a success it adds NOTREMOVED (comma text of full names) when the update could not remove
// what it no longer needs.
//
// "Datenbank aktualisieren" is offered when the installation included the database (DB/INSTALLDB
// of the install record) or another program asked for it (ONLINEUPDATE/INSTALLDB). That request
// is kept until an update with the database step has succeeded: building the page, stopping the
// setup or a failed update leave it for the next start.
//
// Check boxes and radio buttons run their handlers whenever their state changes, also when code
// changes it.

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QRadioButton>
#include <QTabWidget>
#include <functional>

#include "db/ConnectionSetup.h"
#include "ui/CMoxControls.h"
#include "ui/CMoxFrame.h"
#include "ui/ConnectionTab.h"
#include "ui/PageControls.h"
#include "update/UpdateRun.h"

class UpdateAsk;

// The SSL tab's file rows (edClientKey, btClientKey, ...) are members through TSSLFileRows.
class TframeUpdateKorvana : public TMoxFrame, public TSSLFileRows {
    Q_OBJECT
  public:
    // Builds and fills the page, owned by the wizard form owner.
    explicit TframeUpdateKorvana(QWidget* owner = nullptr);

    // The installation directory of the existing installation (with its trailing separator).
    QLabel* lbInstallDir;
    // "Optionen", disabled while an update runs.
    QGroupBox* gb_option;
    // "Aktualisieren": update the installation.
    QRadioButton* rbUpdate;
    // "Neuinstallation": install anew.
    QRadioButton* rbInstall;
    // "Deinstallieren": remove the installation.
    QRadioButton* rbDeinstall;
    // "Datenbank aktualisieren": the update also migrates the database.
    QCheckBox* chk_instaldb;
    // "Nur Datenbank aktualisieren": only the database files are replaced.
    QCheckBox* cb_upd_Only_DB;
    // "Datenbankoptionen", visible only while chk_instaldb is checked.
    QGroupBox* gb_DBOptions;
    // The tabs of the connection; the members below up to cbUseSSL are its controls.
    ConnectionTab* pcDBVerb;
    // "Verbindungsparameter".
    QWidget* tsDBVerb;
    // "SSL-Parameter", shown only while cbUseSSL is checked.
    QWidget* tsSSLVerb;
    // "MYSQL-Server".
    QRadioButton* rb_mysqlserver;
    // "Firebird Server".
    QRadioButton* rb_firebirdserver;
    // The database server's host name.
    QLineEdit* edDBServer;
    // MySQL: the database name; Firebird: the database file's path.
    QLineEdit* edDBFile;
    // "...": chooses a Firebird database file.
    QPushButton* bt_lookupFBFile;
    // The database user.
    QLineEdit* edDBUser;
    // The password (shown as "*").
    QLineEdit* edDBPasswort;
    // "Benutze SSL Protokoll" (MySQL only).
    QCheckBox* cbUseSSL;
    // The status panel of an update run, hidden until one runs.
    QWidget* pan_install;
    // The status text of the running step.
    QLabel* lbGesstatus;
    // The overall progress of the running step.
    QProgressBar* pgbGesStatus;
    // The progress within the current table or script.
    QProgressBar* pgbAktStatus;

    // SETUPART of the last command received.
    QString SetupArt;
    // The running setup program; its folder holds the package (setup.inf, setup.dat) and it is
    // copied into the installation as uninstall.exe. Replaceable by tests.
    QString SetupExecutable;

    // The connection fields as parameters: server, database, user, password, server kind, and
    // SSL with its files (MySQL only).
    TConnectionParams ConnectionParams() const;

    // The ask sink of the update run; null: the real dialogs and search form. Replaceable by
    // tests (not owned).
    UpdateAsk* RunAsk = nullptr;

    // Chooses an existing file (SSL files, Firebird database); empty when cancelled.
    // Replaceable by tests.
    std::function<QString(QWidget* owner)> OpenDialogSSL;

    // An update has carried out its database step: a request for a database update that another
    // program wrote into the install record (section ONLINEUPDATE) is fulfilled and erased.
    void DatabaseUpdateDone();

    // The tab of the SSL files is shown.
    [[nodiscard]] bool SSLTabVisible() const;

    // "..." of the Firebird database file.
    void bt_lookupFBFileClick();
    // "..." of the client key file.
    void btClientKeyClick();
    // "..." of the client certificate file.
    void btClientCertClick();
    // "..." of the certificate authority file.
    void btClientCAClick();

  protected:
    // Selects "Aktualisieren" whenever the page is shown (MoxFrameShow); not when its window is
    // merely restored.
    void showEvent(QShowEvent* event) override;

  private:
    void BuildLayout();
    void MoxFrameCreate(QWidget* owner);
    void MoxFrameGetFormParam(QObject* sender, const StringList* params);
    // What the update run works on: the page's fields and choices as they are now.
    UpdateOptions RunOptions() const;
    // Runs the update with the page's controls locked and its progress shown; whether it
    // succeeded, and in notRemoved what it no longer needed but could not remove.
    [[nodiscard]] bool RunUpdate(QStringList& notRemoved);
    // Moves the focus to the connection field field (None: nowhere).
    void FocusField(UpdateField field);
    void ReadConnectionSettings(const QString& installDir);
    [[nodiscard]] bool DatabaseUpdateWanted(const QString& installDir);
    void rbClick();
    void chk_instaldbClick();

    QWidget* wizard_;
};
