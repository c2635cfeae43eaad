/*
 * Builds the licence page: a read-only box holding the agreement text from the compiled-in
 * resources, and a check box that starts unticked. The constructor sets OnCreate and
 * OnGetFormParam before DoCreate, so the page takes help context 30 and answers a request whose
 * MODUS is GET_ACCEPT_LIZENZ with the state of the box.
 */
#include "app/TframeKorvanaLizenz.h"

#include <QFile>

#include "ui/MoxFont.h"
#include "util/Messages.h"

// The resources of this static library must be registered by hand.
static void initAppResources() {
    Q_INIT_RESOURCE(app);
}

QString TframeKorvanaLizenz::LicenceText() {
    // Registers the resources first, since the text is read from them.
    initAppResources();
    QFile file(QStringLiteral(":/korvana/app/Lizenz.txt"));
    // When the resource cannot be opened the page simply shows no text.
    if (!file.open(QIODevice::ReadOnly)) return QString();
    return QString::fromUtf8(file.readAll());
}

TframeKorvanaLizenz::TframeKorvanaLizenz(QWidget* owner) : TMoxFrame(owner) {
    setObjectName(QStringLiteral("frameLizenz"));
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setGeometry(8, 8, 393, 321);
    Memo1->setFont(MoxFontOf(QStringLiteral("Courier New"), 8));
    Memo1->setFrameStyle(QFrame::Box | QFrame::Plain);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setReadOnly(true);
    Memo1->setPlainText(LicenceText());

    chk_lizenz = new QCheckBox(
        StringList::fromCommaText(Messages::text("LICENCE_ACCEPT_CAPTION")).text(), this);
    chk_lizenz->setObjectName(QStringLiteral("chk_lizenz"));
    chk_lizenz->setGeometry(8, 336, 385, 17);
    chk_lizenz->setFont(MoxFontOf(QStringLiteral("MS Sans Serif"), 8));
    chk_lizenz->setChecked(false);

    OnCreate = [this](QWidget* o) { MoxFrameCreate(o); };
    OnGetFormParam = [this](QObject* s, const StringList* p) { MoxFrameGetFormParam(s, p); };
    DoCreate();
}

void TframeKorvanaLizenz::MoxFrameCreate(QWidget*) {
    SetHelpContext(30);
}

void TframeKorvanaLizenz::MoxFrameGetFormParam(QObject*, const StringList* params) {
    const QString modus = params ? params->value(QStringLiteral("MODUS")) : QString();
    // Cleared on every request, so a request with another MODUS, or with no parameters at all,
    // leaves no stale answer behind.
    MoxAdvSet().OutParams.clear();
    if (modus == QLatin1String("GET_ACCEPT_LIZENZ"))
        MoxAdvSet().OutParams.addBool(QStringLiteral("GET_ACCEPT_LIZENZ"), chk_lizenz->isChecked());
}
