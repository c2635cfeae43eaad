#pragma once
// The command line of korvana.exe and its text check.
//
//   korvana.exe            the window: asks for ADMIN's password, shows the facts
//   korvana.exe --check    prints the facts and the login of ADMIN as text
//   korvana.exe --help     prints the usage
//
// The check's password is the environment variable KORVANA_PASSWORD (also when it is set but
// empty), else the initial password "kelpo". There is no option for it: a command line is seen
// by every account of the machine. Exit codes of --check: 0 when the connection and the login of
// ADMIN work, 1 otherwise, 2 for a wrong command line. Only the window needs a display (Qt's own
// options such as -platform count as wrong; use QT_QPA_PLATFORM instead).

#include <QString>
#include <QStringList>
#include <QTextStream>

// The user whose login the program checks.
inline const QString kKorvanaUser = QStringLiteral("ADMIN");

// Exit codes of the program.
enum TKorvanaExit { keSuccess = 0, keFailure = 1, keUsage = 2 };

// The options of one start.
struct TKorvanaOptions {
    // --check: the text check instead of the window.
    bool check = false;
    // --help: print the usage.
    bool help = false;
    // The password of the check (from the environment).
    QString password;
    // Why the command line is wrong; empty when it is right.
    QString error;
};

// Reads the arguments (without the program name); environment is consulted for the password.
TKorvanaOptions ParseKorvanaArguments(const QStringList& arguments);

// The usage text, one line per entry.
QStringList KorvanaUsage();

// Runs the check for the program in programDir: the facts on out ("Caption: value" per line),
// then the login line; messages of a failure before the facts go to err. Answers the exit code.
int RunKorvanaCheck(const QString& programDir, const QString& password, QTextStream& out,
                    QTextStream& err);
