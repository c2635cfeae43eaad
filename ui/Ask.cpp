/*
 * Implements the convenience questions on top of the virtual message call, plus DialogAsk's
 * dialogs. Each convenience method picks a message kind, a buttons key and the focused button. The
 * yes variants turn the pressed button's result into a bool.
 */
#include "ui/Ask.h"

#include <QFileDialog>

#include "ui/FMoxMessageDlg.h"
#include "ui/PageControls.h"
#include "ui/ReportException.h"
#include "util/Messages.h"

void Ask::error(const char* key, const QStringList& args) {
    (void)message(key, args, mkError, "BUTTONS_CLOSE", QStringLiteral("CLOSE"));  // one button
}

void Ask::inform(const char* key, const QStringList& args) {
    (void)message(key, args, mkInformation, "BUTTONS_CLOSE",
                  QStringLiteral("CLOSE"));  // one button
}

bool Ask::yes(const char* key, const QStringList& args) {
    // Any result other than that of YES, including a dialog closed without a button, reads as
    // false.
    return message(key, args, mkConfirmation, "BUTTONS_YES_NO", QStringLiteral("YES")) ==
           ButtonResultOf(QStringLiteral("YES"));
}

bool Ask::yesNoFocused(const char* key, const QStringList& args) {
    // Only the focused button differs from yes; the result is read the same way.
    return message(key, args, mkConfirmation, "BUTTONS_YES_NO", QStringLiteral("NO")) ==
           ButtonResultOf(QStringLiteral("YES"));
}

int DialogAsk::message(const char* key, const QStringList& args, int kind, const char* buttonsKey,
                       const QString& focusButton) {
    return ShowKeyedMessage(owner(), key, args, kind, buttonsKey, focusButton);
}

QString DialogAsk::chooseFileToWrite(const char* titleKey, const char* filterKey) {
    try {
        return QFileDialog::getSaveFileName(owner(), Caption(Messages::text(titleKey)), QString(),
                                            Caption(Messages::text(filterKey)));
    } catch (...) {
        // Any exception from the dialog is swallowed and reads like a cancel, as an empty name.
        return QString();
    }
}

QWidget* DialogAsk::owner() const {
    // Without a fixed owner, the main form is looked up again on every call.
    return owner_ ? owner_ : MainForm();
}

void ShowKeyedError(const char* key, const QStringList& args) {
    // A temporary sink with no owner, so the dialog belongs to the main form of that moment.
    DialogAsk().error(key, args);
}
