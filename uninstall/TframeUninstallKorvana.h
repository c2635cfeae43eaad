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

    // The two welcome lines.
    QLabel* MoxLabel1;
    QLabel* MoxLabel2;
    // The status panel of the run, hidden until it starts.
    QWidget* pan_install;
    QLabel* lbInstallStatus;
    QProgressBar* pgbinstallStatus;
    // SETUPART of the last command received.
    QString SetupArt;

  private:
    void MoxFrameCreate(QWidget* owner);
    void MoxFrameGetFormParam(QObject* sender, const StringList* params);
};
