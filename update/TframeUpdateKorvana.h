#pragma once
// The update page: shown when an installation exists (the product key's InstallExe is not
// empty). It shows the installation directory, lets the user choose between updating it,
// installing anew and removing it, and holds the database connection that an update migrates,
// filled from the installation's connection settings file and install record.
//
// Page commands: MODUS=DOGETAKTION answers AKTION=UPDATE, INSTALL or DEINSTALL (no line when
// nothing is chosen); MODUS=DOSETAKTION_UPDATE selects "Aktualisieren"; every command keeps
// SETUPART and resets the progress bars. Whenever a choice becomes selected the page tells the
// wizard the caption of its Next button (AKTION=CAPTION_BTNEXT).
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

#include "app/CMoxControls.h"
#include "app/CMoxFrame.h"

class TframeUpdateKorvana : public TMoxFrame {
    Q_OBJECT
  public:
    // Builds and fills the page, owned by the wizard form owner.
    explicit TframeUpdateKorvana(QWidget* owner = nullptr);

    // The installation directory of the existing installation (with its trailing separator).
    QLabel* lbInstallDir;
    // The choices.
    QGroupBox* gb_option;
    QRadioButton* rbUpdate;
    QRadioButton* rbInstall;
    QRadioButton* rbDeinstall;
    QCheckBox* chk_instaldb;
    QCheckBox* cb_upd_Only_DB;
    // The database connection, visible only while chk_instaldb is checked.
    QGroupBox* gb_DBOptions;
    QTabWidget* pcDBVerb;
    QWidget* tsDBVerb;
    QWidget* tsSSLVerb;
    QRadioButton* rb_mysqlserver;
    QRadioButton* rb_firebirdserver;
    QLineEdit* edDBServer;
    QLineEdit* edDBFile;
    TMoxBitBtn* bt_lookupFBFile;
    QLineEdit* edDBUser;
    QLineEdit* edDBPasswort;
    QCheckBox* cbUseSSL;
    QLineEdit* edClientKey;
    QPushButton* btClientKey;
    QLineEdit* edClientCert;
    QPushButton* btClientCert;
    QLineEdit* edClientCa;
    QPushButton* btClientCA;
    // Status of an update run, hidden until one runs.
    QWidget* pan_install;
    QLabel* lbGesstatus;
    QProgressBar* pgbGesStatus;
    QProgressBar* pgbAktStatus;

    // SETUPART of the last command received.
    QString SetupArt;

    // Chooses an existing file (SSL files, Firebird database); empty when cancelled.
    // Replaceable by tests.
    std::function<QString(QWidget* owner)> OpenDialogSSL;

    // The tab of the SSL files is shown.
    bool SSLTabVisible() const;

    // The click handlers of the "..." buttons.
    void bt_lookupFBFileClick();
    void btClientKeyClick();
    void btClientCertClick();
    void btClientCAClick();

  protected:
    // Selects "Aktualisieren" whenever the page is shown (MoxFrameShow).
    void showEvent(QShowEvent* event) override;

  private:
    void BuildLayout();
    void MoxFrameCreate(QWidget* owner);
    void MoxFrameGetFormParam(QObject* sender, const StringList* params);
    void ReadConnectionSettings(const QString& installDir);
    bool DatabaseUpdateWanted(const QString& installDir);
    void rbClick();
    void chk_instaldbClick();
    void rb_mysqlserverClick();
    void rb_firebirdserverClick();
    void cbUseSSLClick();
    void ChooseFile(QLineEdit* target);

    QWidget* wizard_;
};
