#pragma once
// The update's ask sink in tests: messages go to the real message dialog, which
// ScriptedMessageAnswers answers (by key or in order); the save dialog answers fileToWrite
// (empty: cancelled), and the search form is run by searchForm (none: left without a row).

#include <QDialog>
#include <functional>

#include "ui/CMoxDBSuche.h"
#include "update/UpdateAsk.h"

class ScriptedUpdateAsk : public DialogUpdateAsk {
  public:
    // The file the save dialog answers; empty: cancelled.
    QString fileToWrite;
    // Runs the search form and answers its modal result.
    std::function<int(TMoxDBSuche& form)> searchForm;

    QString chooseFileToWrite(const char*, const char*) override { return fileToWrite; }
    int runSearchForm(TMoxDBSuche& form) override {
        return searchForm ? searchForm(form) : int(QDialog::Rejected);
    }
};
