#pragma once
// The uninstall page: the only page of the uninstall job. Welcomes the user and, on
// MODUS=STARTUNINSTALL, removes what the install record lists; answers ERROR.

#include <QLabel>
#include <QProgressBar>

#include "app/CMoxFrame.h"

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

  private:
    void MoxFrameCreate(QWidget* owner);
    void MoxFrameGetFormParam(QObject* sender, const StringList* params);
};
