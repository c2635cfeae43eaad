#pragma once
// Helpers with which the wizard and its pages build and wire their controls: captions from the
// string table, handlers that also run when code changes a box or a choice, the three SSL file
// rows that the install options page and the update page share, and the file chooser of their
// "..." buttons.

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QString>
#include <functional>

// A caption stored in the string table (line form, one line) as plain text.
QString Caption(const QString& lineForm);

// Runs handler whenever the box changes its state, also when code changes it.
void OnToggled(QCheckBox* box, std::function<void()> handler);

// Runs handler whenever the button becomes selected, also when code selects it.
void OnSelected(QRadioButton* button, std::function<void()> handler);

// The rows of an SSL tab: a file field and its "..." button each for the client key, the client
// certificate and the certificate authority.
struct TSSLFileRows {
    // The client key file.
    QLineEdit* edClientKey;
    // "..." of the client key file.
    QPushButton* btClientKey;
    // The client certificate file.
    QLineEdit* edClientCert;
    // "..." of the client certificate file.
    QPushButton* btClientCert;
    // The certificate authority file.
    QLineEdit* edClientCa;
    // "..." of the certificate authority file.
    QPushButton* btClientCA;
};

// Builds the three labelled rows in tab; the controls are named as their fields.
TSSLFileRows BuildSSLFileRows(QWidget* tab);

// Asks for an existing file ("Alle Dateien"); empty when cancelled.
QString ChooseExistingFile(QWidget* owner);

// Makes edit a password field that shows "*" for each character (not the style's dot).
void SetPasswordEcho(QLineEdit* edit);
