#pragma once
// Reporting an unexpected error: the message of the exception in an error dialog with the button
// "Schließen". The silent-abort exception EAbort is ignored.

#include <QString>
#include <QWidget>
#include <exception>

// Shows the exception's message through the message dialog, owned by the main form. EAbort is
// ignored; Exception shows message(), any other std::exception its what() (UTF-8). Never throws.
void ReportException(const std::exception& error);
// The message of an exception as a text in line form: enclosed in single quotes (inner single
// quotes doubled), double quotes dropped, every line break (CR LF, CR or LF) turned into an
// empty line between two lines, the whole in double quotes.
QString ExceptionMessageText(const QString& message);

// The application's main form (the wizard), owner of reported errors; null until one is set.
QWidget* MainForm();
// Sets the main form; the form clears it again (null) when it goes away.
void SetMainForm(QWidget* form);
