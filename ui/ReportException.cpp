/*
 * Shows exceptions in the main form's error dialog after turning the message into the quoted,
 * comma-separated line form that the dialog takes. The main form is held in a guarded pointer that
 * becomes null once the form is destroyed.
 */
#include "ui/ReportException.h"

#include <QPointer>

#include "ui/FMoxMessageDlg.h"
#include "util/Errors.h"
#include "util/Messages.h"

namespace {

QPointer<QWidget>& mainForm() {
    static QPointer<QWidget> form;
    return form;
}

}  // namespace

QWidget* MainForm() {
    return mainForm().data();
}

void SetMainForm(QWidget* form) {
    mainForm() = form;
}

QString ExceptionMessageText(const QString& message) {
    QString text = QLatin1Char('\'') +
                   QString(message).replace(QLatin1Char('\''), QLatin1String("''")) +
                   QLatin1Char('\'');
    text.remove(QLatin1Char('"'));
    // Messages on this system end their lines with LF alone; treat it like CR LF.
    text.replace(QLatin1String("\r\n"), QLatin1String("\r"));
    text.replace(QLatin1Char('\n'), QLatin1Char('\r'));
    // Double quotes are dropped first and every break is reduced to a single CR, so each break
    // becomes exactly one empty line: it's\nok ends as "'it''s","","ok'".
    text.replace(QLatin1Char('\r'), QLatin1String("\",\"\",\""));
    return QLatin1Char('"') + text + QLatin1Char('"');
}

void ReportException(const std::exception& error) {
    try {
        if (dynamic_cast<const EAbort*>(&error)) return;
        const auto* own = dynamic_cast<const Exception*>(&error);
        const QString message = own ? own->message() : QString::fromUtf8(error.what());
        ShowSystemMessage(MainForm(), ExceptionMessageText(message), mkError,
                          Messages::text("BUTTONS_CLOSE"), QStringLiteral("CLOSE"), true, false,
                          false);
    } catch (...) {
        // Reporting an error never raises another.
    }
}
