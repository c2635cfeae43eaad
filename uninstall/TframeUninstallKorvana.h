#pragma once
// The uninstall page: the only page of the uninstall job. Welcomes the user and, on
// MODUS=STARTUNINSTALL, removes what the install record lists (UninstallRun). Every command is
// answered with ERROR (True when the run removed everything); after a run also with
// REMOVED (True when the run removed anything, so the installation can no longer be removed a
// second time), NOTREMOVED (what stays, in line form) and TRASHED (where the Datenbank folder
// went in the Trash, empty when it did not), from which the wizard words its closing message.
// An error of any kind that escapes is reported and answered ERROR=False.

#include <QLabel>
#include <QProgressBar>

#include "ui/CMoxFrame.h"

class TframeUninstallKorvana : public TMoxFrame {
    Q_OBJECT
  public:
    // Builds the page, owned by owner.
    explicit TframeUninstallKorvana(QWidget* owner = nullptr);

    // "Herlich Willkommen beim Deinstallationsprogram von Korvana".
    QLabel* MoxLabel1;
    // The hint to press "Deinstallieren".
    QLabel* MoxLabel2;
    // The status panel of the run, hidden until it starts.
    QWidget* pan_install;
    // The status text of the run.
    QLabel* lbInstallStatus;
    // The progress over the listed files.
    QProgressBar* pgbinstallStatus;
    // SETUPART of the last command received.
    QString SetupArt;
    // The installation directory with its trailing '/': the folder of the running program.
    QString InstallDir;

    // Removes the installation in InstallDir; false when anything stays or the record is not
    // ours. Fills the answers REMOVED, NOTREMOVED and TRASHED.
    [[nodiscard]] virtual bool RunUninstall();

  private:
    void MoxFrameCreate(QWidget* owner);
    void MoxFrameGetFormParam(QObject* sender, const StringList* params);

    // REMOVED, NOTREMOVED and TRASHED of the last run.
    StringList outcome_;
};
