#include "update/TframeUpdateKorvana.h"

#include <QFont>

#include "app/CMoxForm.h"
#include "app/FMoxMessageDlg.h"
#include "app/ReportException.h"
#include "util/Messages.h"
#include "util/Registry.h"

namespace {

// A caption stored in the string table (line form, one line).
QString Caption(const QString& lineForm) {
    return StringList::fromCommaText(lineForm).text();
}

}  // namespace

TframeUpdateKorvana::TframeUpdateKorvana(QWidget* owner) : TMoxFrame(owner), wizard_(owner) {
    setObjectName(QStringLiteral("frameUpdate"));
    auto* title = new QLabel(Caption(Messages::text("UPDATE_TITLE")), this);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    title->setGeometry(8, 16, 393, 17);
    auto* dirLabel = new QLabel(Caption(Messages::text("UPDATE_DIR_LABEL")), this);
    dirLabel->setFont(bold);
    dirLabel->setGeometry(8, 44, 393, 17);
    lbInstallDir = new QLabel(this);
    lbInstallDir->setObjectName(QStringLiteral("lbInstallDir"));
    lbInstallDir->setGeometry(8, 62, 393, 17);

    gb_option = new QGroupBox(Caption(Messages::text("UPDATE_OPTIONS")), this);
    gb_option->setObjectName(QStringLiteral("gb_option"));
    gb_option->setGeometry(8, 92, 393, 97);
    rbUpdate = new QRadioButton(Caption(Messages::text("BTN_UPDATE")), gb_option);
    rbUpdate->setObjectName(QStringLiteral("rbUpdate"));
    rbUpdate->setGeometry(16, 20, 360, 17);
    rbInstall = new QRadioButton(Caption(Messages::text("UPDATE_NEW_INSTALL")), gb_option);
    rbInstall->setObjectName(QStringLiteral("rbInstall"));
    rbInstall->setGeometry(16, 44, 360, 17);
    rbDeinstall = new QRadioButton(Caption(Messages::text("BTN_UNINSTALL")), gb_option);
    rbDeinstall->setObjectName(QStringLiteral("rbDeinstall"));
    rbDeinstall->setGeometry(16, 68, 360, 17);
    for (QRadioButton* rb : {rbUpdate, rbInstall, rbDeinstall})
        // Like a click: whenever a choice becomes selected, also when code selects it.
        connect(rb, &QRadioButton::toggled, this, [this](bool checked) {
            if (checked) rbClick();
        });

    OnCreate = [this](QWidget* o) { MoxFrameCreate(o); };
    OnGetFormParam = [this](QObject* s, const StringList* p) { MoxFrameGetFormParam(s, p); };
    DoCreate();
}

void TframeUpdateKorvana::MoxFrameCreate(QWidget*) {
    lbInstallDir->setText(RegistryAccess(QStringLiteral("READ"), HKEY_LOCAL_MACHINE,
                                         QStringLiteral("Software\\Korvana"),
                                         QStringLiteral("InstallExe")));
    SetHelpContext(100);
}

void TframeUpdateKorvana::showEvent(QShowEvent* event) {
    TMoxFrame::showEvent(event);
    rbUpdate->setChecked(true);
}

void TframeUpdateKorvana::rbClick() {
    try {
        auto* form = qobject_cast<TMoxForm*>(wizard_);
        if (!form) return;
        StringList command;
        command.add(QStringLiteral("AKTION"), QStringLiteral("CAPTION_BTNEXT"));
        command.add(QStringLiteral("CAPTION"), rbUpdate->isChecked()
                                                   ? Caption(Messages::text("BTN_UPDATE"))
                                                   : Caption(Messages::text("BTN_NEXT")));
        form->SendParams(command);
    } catch (const std::exception& e) {
        ReportException(e);
    }
}

void TframeUpdateKorvana::MoxFrameGetFormParam(QObject*, const StringList* params) {
    const StringList none;
    const StringList& in = params ? *params : none;
    const QString modus = in.value(QStringLiteral("MODUS"));
    SetupArt = in.value(QStringLiteral("SETUPART"));
    if (modus == QLatin1String("DOGETAKTION")) {
        MoxAdvSet().OutParams.clear();
        if (rbUpdate->isChecked())
            MoxAdvSet().OutParams.add(QStringLiteral("AKTION"), QStringLiteral("UPDATE"));
        else if (rbInstall->isChecked())
            MoxAdvSet().OutParams.add(QStringLiteral("AKTION"), QStringLiteral("INSTALL"));
        else if (rbDeinstall->isChecked())
            MoxAdvSet().OutParams.add(QStringLiteral("AKTION"), QStringLiteral("DEINSTALL"));
    } else if (modus == QLatin1String("DOSETAKTION_UPDATE")) {
        rbUpdate->setChecked(true);
    } else if (modus == QLatin1String("STARTUPDATE")) {
        // The update run is not part of this program yet: say so, change nothing.
        ShowSystemMessage(this, Messages::text("RUN_NOT_INCLUDED"), mkError,
                          Messages::text("BUTTONS_CLOSE"), QStringLiteral("CLOSE"));
        MoxAdvSet().OutParams.clear();
        MoxAdvSet().OutParams.addBool(QStringLiteral("ERROR"), false);
    }
}
