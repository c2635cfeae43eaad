/*
 * Helpers the pages use to build controls. Captions come from the message table, flattened from
 * line form. Change handlers are attached by signal, so they also fire when code changes a
 * control. The three SSL file rows are laid out at fixed positions, and password fields get a
 * style that echoes '*'.
 */
#include "ui/PageControls.h"

#include <QFileDialog>
#include <QLabel>
#include <QProxyStyle>

#include "util/Messages.h"
#include "util/StringList.h"

namespace {

// The application's style, with "*" as the character of password fields.
class TPasswordStarStyle : public QProxyStyle {
  public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        // Only the password character is overridden; the proxied style answers every other hint.
        if (hint == SH_LineEdit_PasswordCharacter) return '*';
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

}  // namespace

QString Caption(const QString& lineForm) {
    return StringList::fromCommaText(lineForm).text();
}

void OnToggled(QCheckBox* box, std::function<void()> handler) {
    // The box is the context object, so the connection ends when the box is destroyed; the new
    // state itself is ignored.
    QObject::connect(box, &QCheckBox::toggled, box, [handler](bool) { handler(); });
}

void OnSelected(QRadioButton* button, std::function<void()> handler) {
    QObject::connect(button, &QRadioButton::toggled, button, [handler](bool checked) {
        // toggled also fires on the button that loses the choice, and only the newly checked one
        // runs handler, so each change of choice runs it once.
        if (checked) handler();
    });
}

TSSLFileRows BuildSSLFileRows(QWidget* tab) {
    TSSLFileRows rows{};
    const std::tuple<QLineEdit**, QPushButton**, QString, const char*, const char*> ssl[] = {
        {&rows.edClientKey, &rows.btClientKey, Caption(Messages::text("INSTALL_SSL_KEY")),
         "edClientKey", "btClientKey"},
        {&rows.edClientCert, &rows.btClientCert, Caption(Messages::text("INSTALL_SSL_CERT")),
         "edClientCert", "btClientCert"},
        {&rows.edClientCa, &rows.btClientCA, Caption(Messages::text("INSTALL_SSL_CA")),
         "edClientCa", "btClientCA"},
    };
    for (int i = 0; i < 3; ++i) {
        auto [edit, button, caption, editName, buttonName] = ssl[i];
        auto* label = new QLabel(caption, tab);
        // Rows are 26 px apart, and each label sits 3 px below its 21-px field so that its 15-px
        // text is centred; row 2, for example, has the field at y 58 and the label at y 61.
        label->setGeometry(8, 9 + i * 26, 130, 15);
        *edit = new QLineEdit(tab);
        (*edit)->setObjectName(QLatin1String(editName));
        (*edit)->setGeometry(140, 6 + i * 26, 196, 21);
        *button = new QPushButton(QStringLiteral("..."), tab);
        (*button)->setObjectName(QLatin1String(buttonName));
        (*button)->setGeometry(340, 6 + i * 26, 25, 21);
    }
    // Without an authority the server's certificate cannot be checked: the empty field says so.
    rows.edClientCa->setPlaceholderText(Caption(Messages::text("INSTALL_SSL_CA_UNVERIFIED")));
    return rows;
}

QString ChooseExistingFile(QWidget* owner) {
    // ReadOnly keeps the dialog from creating, renaming or deleting files; the filter text comes
    // from the message table.
    return QFileDialog::getOpenFileName(owner, QString(), QString(),
                                        Caption(Messages::text("INSTALL_FILE_FILTER")), nullptr,
                                        QFileDialog::ReadOnly);
}

void SetPasswordEcho(QLineEdit* edit) {
    // The style belongs to the field, so it goes with it.
    auto* style = new TPasswordStarStyle;
    style->setParent(edit);
    edit->setStyle(style);
    edit->setEchoMode(QLineEdit::Password);
}
