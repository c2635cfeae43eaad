/*
 * Passes the update run's messages and file choice straight to the wrapped DialogAsk, and runs the
 * search form modally, returning whatever its exec call reports.
 */
#include "update/UpdateAsk.h"

#include "ui/CMoxDBSuche.h"

int DialogUpdateAsk::message(const char* key, const QStringList& args, int kind,
                             const char* buttonsKey, const QString& focusButton) {
    return dialogs_.message(key, args, kind, buttonsKey, focusButton);
}

QString DialogUpdateAsk::chooseFileToWrite(const char* titleKey, const char* filterKey) {
    return dialogs_.chooseFileToWrite(titleKey, filterKey);
}

int DialogUpdateAsk::runSearchForm(TMoxDBSuche& form) {
    return form.exec();
}
