#pragma once
// The licence page: the agreement text and the box with which the user accepts it. Answers
// MODUS=GET_ACCEPT_LIZENZ with GET_ACCEPT_LIZENZ=True or False.

#include <QCheckBox>
#include <QPlainTextEdit>

#include "ui/CMoxFrame.h"

class TframeKorvanaLizenz : public TMoxFrame {
    Q_OBJECT
  public:
    // Builds the page (unticked) owned by owner.
    explicit TframeKorvanaLizenz(QWidget* owner = nullptr);

    // The agreement text.
    QPlainTextEdit* Memo1;
    // "Lizenzbedingungen gelesen und akzeptiert".
    QCheckBox* chk_lizenz;

    // The agreement text as shipped with the page.
    static QString LicenceText();

  private:
    void MoxFrameCreate(QWidget* owner);
    void MoxFrameGetFormParam(QObject* sender, const StringList* params);
};
