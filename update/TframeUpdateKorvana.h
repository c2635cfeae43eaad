#pragma once
// The update page: shown when an installation exists; the user chooses between updating it,
// installing anew and removing it. Answers MODUS=DOGETAKTION with AKTION=UPDATE, INSTALL or
// DEINSTALL, selects "Aktualisieren" on MODUS=DOSETAKTION_UPDATE, and tells the wizard the
// caption of its Next button whenever the choice changes.

#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>

#include "app/CMoxFrame.h"

class TframeUpdateKorvana : public TMoxFrame {
    Q_OBJECT
  public:
    // Builds the page, owned by the wizard form owner.
    explicit TframeUpdateKorvana(QWidget* owner = nullptr);

    // The installation directory of the existing installation.
    QLabel* lbInstallDir;
    // The choices.
    QGroupBox* gb_option;
    QRadioButton* rbUpdate;
    QRadioButton* rbInstall;
    QRadioButton* rbDeinstall;
    // SETUPART of the last command received.
    QString SetupArt;

  protected:
    // Selects "Aktualisieren" whenever the page is shown (MoxFrameShow).
    void showEvent(QShowEvent* event) override;

  private:
    void MoxFrameCreate(QWidget* owner);
    void MoxFrameGetFormParam(QObject* sender, const StringList* params);
    void rbClick();

    QWidget* wizard_;
};
