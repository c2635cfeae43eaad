#pragma once
// The install options page: where the installation goes and what it installs. Answers
// MODUS=SETINSTALLDIR (takes INSTALLDIR into the installation directory field) and every other
// command that starts no run with ERROR=True; keeps SETUPART of every command.

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "app/CMoxFrame.h"

class TframeInstallKorvana : public TMoxFrame {
    Q_OBJECT
  public:
    // Builds the page with its defaults, owned by owner.
    explicit TframeInstallKorvana(QWidget* owner = nullptr);

    // The installation directory, always with a trailing separator.
    QLineEdit* edInstallDir;
    // Opens the folder chooser.
    QPushButton* btInstallDir;
    // SETUPART of the last command received.
    QString SetupArt;

  private:
    void MoxFrameCreate(QWidget* owner);
    void MoxFrameGetFormParam(QObject* sender, const StringList* params);
    void btInstallDirClick();
};
