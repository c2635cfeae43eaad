#pragma once
// The ask sink of the update run: the run's messages and questions by the string table's key
// (Ask), and the one dialog only the update shows, the search form in which the user picks the
// current fire brigade. The update page hands its run a DialogUpdateAsk; a test answers the
// messages by key (ScriptedMessageAnswers) and the file and search form dialogs itself.

#include "ui/Ask.h"

class TMoxDBSuche;

class UpdateAsk : public Ask {
  public:
    // Shows the search form, filled with its search already, modally; answers its modal result
    // (QDialog::Accepted when the user took a row over: the form's OutParams then hold it).
    virtual int runSearchForm(TMoxDBSuche& form) = 0;
};

// The update page's ask sink: the real message dialog, file dialog and search form, owned by the
// main form at the time of each dialog.
class DialogUpdateAsk : public UpdateAsk {
  public:
    int message(const char* key, const QStringList& args, int kind, const char* buttonsKey,
                const QString& focusButton) override;
    QString chooseFileToWrite(const char* titleKey, const char* filterKey) override;
    int runSearchForm(TMoxDBSuche& form) override;

  private:
    DialogAsk dialogs_;
};
