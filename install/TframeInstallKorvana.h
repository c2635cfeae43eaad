#pragma once
// The install options page: the kind of installation, the installation directory, what is
// installed, and the database server with its connection and SSL settings. The installation run
// reads the controls directly. Page commands: MODUS=SETINSTALLDIR takes INSTALLDIR into the
// installation directory field; every command keeps SETUPART; commands that start no run answer
// ERROR=True.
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

#include "app/CMoxFrame.h"

class TframeInstallKorvana : public TMoxFrame {
    Q_OBJECT
  public:
    // Builds the page with its defaults, owned by owner.
    explicit TframeInstallKorvana(QWidget* owner = nullptr);

    // Kind of installation.
    QGroupBox* gbInstallArt;
    QRadioButton* rb_InstArbeitsplatz;
    QRadioButton* rb_InstArbeitsplatzAndDB;
    // The installation directory, always with a trailing separator, and its chooser.
    QLineEdit* edInstallDir;
    QPushButton* btInstallDir;
    // What is installed.
    QGroupBox* gbOptionen;
    QCheckBox* chk_InstallPrg;
    QCheckBox* chk_InstallDB;
    QCheckBox* chk_InstallDesktop;
    QCheckBox* chk_InstallPrgGruppe;
    QCheckBox* chk_InstallAllVisible;
    // The database server, visible exactly when chk_InstallDB is checked.
    QGroupBox* grb_Datenbank;
    QTabWidget* pcVerbindung;
    QWidget* tsVerbindung;
    QWidget* tsSSLVerb;
    QRadioButton* rb_mysqlserver;
    QRadioButton* rb_firebirdserver;
    QCheckBox* cbUseSSL;
    QLineEdit* db_server;
    QLineEdit* db_Shema;
    QPushButton* bt_lookupFBFile;
    QLineEdit* DB_user;
    QLineEdit* DB_Passwort;
    QLineEdit* edClientKey;
    QPushButton* btClientKey;
    QLineEdit* edClientCert;
    QPushButton* btClientCert;
    QLineEdit* edClientCa;
    QPushButton* btClientCA;
    // Status of a run, hidden until a run passes its checks.
    QWidget* pan_install;
    QLabel* lbInstallStatus;
    QProgressBar* pgbinstallStatus;

    // SETUPART of the last command received.
    QString SetupArt;
    // The user asked that the Firebird server be installed (set by the checks of a run).
    bool InstallFBServer = false;

    // Chooses an existing file (the open dialog for the SSL files and the Firebird database);
    // empty when cancelled. Replaceable by tests.
    std::function<QString(QWidget* owner)> OpenDialogSSL;
    // Chooses a folder for the installation; empty when cancelled. Replaceable by tests.
    std::function<QString(QWidget* owner)> BrowseInstallDir;

    // The tab of the SSL files is shown.
    bool SSLTabVisible() const;

    // The click handlers.
    void btInstallDirClick();
    void bt_lookupFBFileClick();
    void btClientKeyClick();
    void btClientCertClick();
    void btClientCAClick();

  private:
    void BuildLayout();
    void MoxFrameCreate(QWidget* owner);
    void MoxFrameGetFormParam(QObject* sender, const StringList* params);
    void UpdateInstallKind();
    void chk_InstallPrgClick();
    void chk_InstallDBClick();
    void chk_LinksClick();
    void cbUseSSLClick();
    void rb_mysqlserverClick();
    void rb_firebirdserverClick();
    void ChooseSSLFile(const QString& kind);
};
