/*
 * Builds a two-tab widget for connection settings from a ConnectionTabLook. The first tab holds
 * the server-kind radio buttons, the SSL box, the host, database, user and password fields, and a
 * "..." button. BuildSSLFileRows fills the second tab. The constructor lays out the widgets and
 * connects their signals. Choosing a kind runs serverKindChosen, toggling the box runs showSSLTab,
 * and every "..." button asks the chooseFile callback through chooseFileFor. params and setParams
 * copy values between the fields and a TConnectionParams.
 */
#include "ui/ConnectionTab.h"

#include <QLabel>

#include "ui/CMoxControls.h"
#include "util/Messages.h"

namespace {

// The rows of the first tab: the server kinds and the SSL box, host and database, user and
// password.
constexpr int kKindRowY = 6;
constexpr int kServerRowY = 28;
constexpr int kUserRowY = 54;
// Fields and the "..." button share this height, so a row's widgets line up top and bottom.
constexpr int kRowHeight = 21;
// The gap between the left and the right field of a row.
constexpr int kFieldGap = 4;

// Sets the object name and hands back the same pointer with its own static type, so a widget can
// be created, named and stored in one expression.
template <class Widget>
Widget* named(Widget* widget, const char* name) {
    widget->setObjectName(QLatin1String(name));
    return widget;
}

// A label of the first tab, left of the row at y.
void addLabel(QWidget* tab, const char* key, int y, int width) {
    // The tab becomes the label's parent and owns it. The label starts 3 pixels below the row and
    // is 15 high, which sits it inside the 21-pixel field height; for the server row it lands at y
    // 31.
    auto* label = new QLabel(Caption(Messages::text(key)), tab);
    label->setGeometry(8, y + 3, width, 15);
}

}  // namespace

ConnectionTab::ConnectionTab(QWidget* parent, const ConnectionTabLook& look)
    : QTabWidget(parent),
      databaseWide_(look.databaseWidth),
      databaseNarrow_(look.databaseWidth - look.lookupGap - look.lookupWidth) {
    setObjectName(QLatin1String(look.tabsName));
    setGeometry(look.tabs);
    // The widgets are created in the order of the tab key.
    tsConnection = named(new QWidget, look.connectionTabName);
    // Unlike the first tab, the SSL tab's object name is fixed and not taken from the look.
    tsSSL = named(new QWidget, "tsSSLVerb");
    addTab(tsConnection, Caption(Messages::text("INSTALL_TAB_CONNECTION")));
    addTab(tsSSL, Caption(Messages::text("INSTALL_TAB_SSL")));

    rbMySql = named(new QRadioButton(Caption(Messages::text("INSTALL_MYSQL")), tsConnection),
                    "rb_mysqlserver");
    rbMySql->setGeometry(8, kKindRowY, 110, 17);
    rbFirebird = named(new QRadioButton(Caption(Messages::text("INSTALL_FIREBIRD")), tsConnection),
                       "rb_firebirdserver");
    rbFirebird->setGeometry(120, kKindRowY, 110, 17);
    // A lambda, so the box can be created either here or after the password field. The two
    // conditions are opposites, so it is created exactly once.
    const auto addSSLBox = [&] {
        cbUseSSL = named(new QCheckBox(Caption(Messages::text("INSTALL_USE_SSL")), tsConnection),
                         "cbUseSSL");
        cbUseSSL->setGeometry(look.sslBox);
    };
    if (!look.sslBoxLast) addSSLBox();

    // The x of the right-hand fields; fieldLeft 80 and fieldWidth 150 give 234.
    const int rightLeft = look.fieldLeft + look.fieldWidth + kFieldGap;
    addLabel(tsConnection, look.serverLabelKey, kServerRowY, look.labelWidth);
    edServer = named(new QLineEdit(tsConnection), look.serverName);
    edServer->setGeometry(look.fieldLeft, kServerRowY, look.fieldWidth, kRowHeight);
    edDatabase = named(new QLineEdit(tsConnection), look.databaseName);
    // The database field starts wide; only serverKindChosen narrows it.
    edDatabase->setGeometry(rightLeft, kServerRowY, databaseWide_, kRowHeight);
    const QString dots = QStringLiteral("...");
    // The conditional yields a QPushButton*, so btLookupFile has one type whichever class is
    // built.
    btLookupFile = named(look.lookupIsBitBtn ? new TMoxBitBtn(dots, tsConnection)
                                             : new QPushButton(dots, tsConnection),
                         "bt_lookupFBFile");
    btLookupFile->setGeometry(rightLeft + databaseNarrow_ + look.lookupGap, kServerRowY,
                              look.lookupWidth, kRowHeight);
    addLabel(tsConnection, look.userLabelKey, kUserRowY, look.labelWidth);
    edUser = named(new QLineEdit(tsConnection), look.userName);
    edUser->setGeometry(look.fieldLeft, kUserRowY, look.fieldWidth, kRowHeight);
    edPassword = named(new QLineEdit(tsConnection), look.passwordName);
    // The password field uses the wide width too, but it is never narrowed.
    edPassword->setGeometry(rightLeft, kUserRowY, databaseWide_, kRowHeight);
    SetPasswordEcho(edPassword);
    if (look.sslBoxLast) addSSLBox();

    // Assigns to the TSSLFileRows base part, so the file-row pointers built on tsSSL become this
    // object's inherited members. It must come before the connects below, which read those
    // pointers.
    static_cast<TSSLFileRows&>(*this) = BuildSSLFileRows(tsSSL);

    OnSelected(rbMySql, [this] { serverKindChosen(true); });
    OnSelected(rbFirebird, [this] { serverKindChosen(false); });
    OnToggled(cbUseSSL, [this] { showSSLTab(); });
    connect(btLookupFile, &QPushButton::clicked, this, [this] { chooseFileFor(edDatabase); });
    connect(btClientKey, &QPushButton::clicked, this, [this] { chooseFileFor(edClientKey); });
    connect(btClientCert, &QPushButton::clicked, this, [this] { chooseFileFor(edClientCert); });
    connect(btClientCA, &QPushButton::clicked, this, [this] { chooseFileFor(edClientCa); });
    // The box starts unchecked, so this hides the SSL tab from the start.
    showSSLTab();
}

void ConnectionTab::serverKindChosen(bool mySql) {
    // Choosing Firebird clears the box before hiding it, so a hidden box is not left checked.
    if (!mySql) cbUseSSL->setChecked(false);
    cbUseSSL->setVisible(mySql);
    btLookupFile->setVisible(!mySql);
    // Only the width changes; position and height stay as they are.
    edDatabase->resize(mySql ? databaseWide_ : databaseNarrow_, edDatabase->height());
    // The callback is optional; an empty one is skipped.
    if (onServerKind) onServerKind(mySql);
}

void ConnectionTab::showSSLTab() {
    // setTabVisible hides the tab without removing it, so indexOf keeps finding it at the same
    // index.
    setTabVisible(indexOf(tsSSL), cbUseSSL->isChecked());
}

bool ConnectionTab::sslTabVisible() const {
    return isTabVisible(indexOf(tsSSL));
}

void ConnectionTab::chooseFileFor(QLineEdit* field) {
    // An unset callback counts as a cancelled choice and leaves the field as it is.
    const QString file = chooseFile ? chooseFile() : QString();
    if (!file.isEmpty()) field->setText(file);
}

TConnectionParams ConnectionTab::params() const {
    TConnectionParams p;
    p.hostName = edServer->text();
    p.database = edDatabase->text();
    p.user = edUser->text();
    p.password = edPassword->text();
    p.mySql = rbMySql->isChecked();
    // A box still checked under Firebird, for example after setParams, does not turn SSL on.
    p.useSSL = p.mySql && cbUseSSL->isChecked();
    p.sslKey = edClientKey->text();
    p.sslCert = edClientCert->text();
    p.sslCa = edClientCa->text();
    return p;
}

void ConnectionTab::setParams(const TConnectionParams& p) {
    (p.mySql ? rbMySql : rbFirebird)->setChecked(true);
    edServer->setText(p.hostName);
    edDatabase->setText(p.database);
    edUser->setText(p.user);
    edPassword->setText(p.password);
    edClientKey->setText(p.sslKey);
    edClientCert->setText(p.sslCert);
    edClientCa->setText(p.sslCa);
    cbUseSSL->setChecked(p.useSSL);
}
