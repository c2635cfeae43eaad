#pragma once
// The window of korvana.exe: the login of ADMIN, then the facts of the database. Messages go
// through the message dialog (ShowSystemMessage), like the setup's.

#include <QLabel>
#include <QLineEdit>
#include <QList>
#include <QPushButton>

#include "tools/korvana/KorvanaSession.h"
#include "ui/CMoxForm.h"

// Asks for the password of one user.
class TKorvanaLoginDialog : public TMoxForm {
    Q_OBJECT
  public:
    // The dialog for user, owned by owner.
    explicit TKorvanaLoginDialog(const QString& user, QWidget* owner = nullptr);

    // The password field ("*" for each character).
    QLineEdit* edPasswort;
    // Accepts the password.
    QPushButton* btAnmelden;
    // Closes the dialog without a login.
    QPushButton* btAbbrechen;
};

// Shows the facts of the database.
class TKorvanaWindow : public TMoxForm {
    Q_OBJECT
  public:
    // The window with facts, for the logged-in user.
    TKorvanaWindow(const QList<TKorvanaFact>& facts, const QString& user, QWidget* owner = nullptr);

    // Ends the program.
    QPushButton* btBeenden;
};

// The program with its window for the program in programDir: reads the settings, connects,
// asks for ADMIN's password until it is right or the user cancels, then shows the facts until
// the window is closed. Answers the exit code: 0 after a login, 1 when it could not start or the
// user cancelled the login.
int RunKorvanaWindow(const QString& programDir);
