/*
 * Builds the two forms of the window mode and drives them. RunKorvanaWindow reads the settings and
 * opens the session as the text check does, then repeats the login dialog until ADMIN's password
 * matches. Only after that does it read the facts and show them in TKorvanaWindow. Both forms run
 * modally with exec, so the function returns only after the last one is closed. Every failure is
 * shown by ShowError with a single close button.
 */
#include "tools/korvana/KorvanaWindow.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "db/ConnectionSettingsFile.h"
#include "tools/korvana/KorvanaCheck.h"
#include "ui/FMoxMessageDlg.h"
#include "ui/PageControls.h"
#include "util/Messages.h"

namespace {

QPushButton* NamedButton(const char* key, const char* name, QWidget* owner) {
    auto* button = new QPushButton(KorvanaText(key), owner);
    button->setObjectName(QLatin1String(name));
    return button;
}

void ShowError(const QString& lineForm) {
    // No parent window is passed, so the message stands on its own even before any form exists.
    ShowSystemMessage(nullptr, lineForm, mkError, Messages::text("BUTTONS_CLOSE"),
                      QStringLiteral("CLOSE"));
}

}  // namespace

TKorvanaLoginDialog::TKorvanaLoginDialog(const QString& user, QWidget* owner) : TMoxForm(owner) {
    setObjectName(QStringLiteral("KorvanaLogin"));
    setWindowTitle(KorvanaText("KORVANA_LOGIN_TITLE"));
    auto* prompt = new QLabel(Caption(Messages::format("KORVANA_LOGIN_PROMPT", user)), this);
    edPasswort = new QLineEdit(this);
    edPasswort->setObjectName(QStringLiteral("edPasswort"));
    SetPasswordEcho(edPasswort);
    btAnmelden = NamedButton("KORVANA_BTN_LOGIN", "btAnmelden", this);
    // As the default button, Enter in the password field logs in.
    btAnmelden->setDefault(true);
    btAbbrechen = NamedButton("KORVANA_BTN_CANCEL", "btAbbrechen", this);
    connect(btAnmelden, &QPushButton::clicked, this, &QDialog::accept);
    connect(btAbbrechen, &QPushButton::clicked, this, &QDialog::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btAnmelden);
    buttons->addWidget(btAbbrechen);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(prompt);
    layout->addWidget(edPasswort);
    layout->addLayout(buttons);
    setMinimumWidth(320);
    // Focus starts in the password field, so the user can type at once.
    edPasswort->setFocus();
}

TKorvanaWindow::TKorvanaWindow(const QList<TKorvanaFact>& facts, const QString& user,
                               QWidget* owner)
    : TMoxForm(owner) {
    setObjectName(QStringLiteral("KorvanaWindow"));
    setWindowTitle(KorvanaText("KORVANA_TITLE"));
    setWindowFlags(Qt::Window);
    auto* form = new QFormLayout;
    for (const TKorvanaFact& fact : facts) {
        auto* value = new QLabel(fact.value, this);
        // Values can be selected with the mouse, so they can be copied.
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        form->addRow(fact.caption + QLatin1Char(':'), value);
    }
    auto* loggedIn = new QLabel(Caption(Messages::format("KORVANA_LOGGED_IN", user)), this);
    btBeenden = NamedButton("KORVANA_BTN_QUIT", "btBeenden", this);
    connect(btBeenden, &QPushButton::clicked, this, &QDialog::accept);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(loggedIn);
    buttons->addStretch();
    buttons->addWidget(btBeenden);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addSpacing(8);
    layout->addLayout(buttons);
    setMinimumWidth(420);
}

int RunKorvanaWindow(const QString& programDir) {
    TKorvanaSettings settings;
    QString error;
    if (!ReadKorvanaSettings(ConnectionSettingsPath(programDir), settings, error)) {
        ShowError(error);
        return keFailure;
    }
    TKorvanaSession session;
    if (!session.Open(settings, error)) {
        ShowError(error);
        return keFailure;
    }
    for (;;) {
        // A fresh dialog each round, so the password field starts empty after a wrong try.
        TKorvanaLoginDialog login(kKorvanaUser);
        // Cancelling or closing the dialog ends the program with keFailure and without the facts.
        if (login.exec() != QDialog::Accepted) return keFailure;
        const TKorvanaLogin result = session.Login(kKorvanaUser, login.edPasswort->text(), error);
        if (result == TKorvanaLogin::Ok) break;
        ShowError(error);
        // A wrong password may be typed again; any other outcome cannot change by retrying.
        if (result != TKorvanaLogin::WrongPassword) return keFailure;
    }
    // The facts are read only after a successful login, over the same open session.
    TKorvanaWindow window(session.Facts(), kKorvanaUser);
    window.exec();
    // Closing the window by any means counts as success, since the login already worked.
    return keSuccess;
}
