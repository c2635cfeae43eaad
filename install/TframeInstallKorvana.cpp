#include "install/TframeInstallKorvana.h"

#include "app/FMoxMessageDlg.h"
#include "util/Files.h"
#include "util/Messages.h"

namespace {

// A caption stored in the string table (line form, one line).
QString Caption(const QString& lineForm) {
    return StringList::fromCommaText(lineForm).text();
}

}  // namespace

TframeInstallKorvana::TframeInstallKorvana(QWidget* owner) : TMoxFrame(owner) {
    setObjectName(QStringLiteral("frameInstall"));
    auto* label = new QLabel(Caption(Messages::text("INSTALL_DIR_LABEL")), this);
    label->setGeometry(8, 16, 393, 17);
    edInstallDir = new QLineEdit(this);
    edInstallDir->setObjectName(QStringLiteral("edInstallDir"));
    edInstallDir->setReadOnly(true);
    edInstallDir->setGeometry(8, 36, 361, 21);
    btInstallDir = new QPushButton(QStringLiteral("..."), this);
    btInstallDir->setObjectName(QStringLiteral("btInstallDir"));
    btInstallDir->setGeometry(376, 36, 25, 21);
    connect(btInstallDir, &QPushButton::clicked, this, &TframeInstallKorvana::btInstallDirClick);

    OnCreate = [this](QWidget* o) { MoxFrameCreate(o); };
    OnGetFormParam = [this](QObject* s, const StringList* p) { MoxFrameGetFormParam(s, p); };
    DoCreate();
}

void TframeInstallKorvana::MoxFrameCreate(QWidget*) {
    const QString programs = GetSpecialFolder(QStringLiteral("CSIDL_PROGRAM_FILES"));
    edInstallDir->setText(programs.isEmpty() ? QString() : programs + QStringLiteral("/Korvana/"));
    SetHelpContext(50);
}

void TframeInstallKorvana::btInstallDirClick() {
    QString folder;
    BrowseForFolder(CSIDL_DRIVES, Caption(Messages::text("INSTALL_DIR_TITLE")), folder);
    if (folder.isEmpty()) return;
    if (!folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
    edInstallDir->setText(folder + QStringLiteral("Korvana/"));
}

void TframeInstallKorvana::MoxFrameGetFormParam(QObject*, const StringList* params) {
    const StringList none;
    const StringList& in = params ? *params : none;
    const QString modus = in.value(QStringLiteral("MODUS"));
    SetupArt = in.value(QStringLiteral("SETUPART"));
    bool success = true;
    if (modus == QLatin1String("SETINSTALLDIR")) {
        edInstallDir->setText(in.value(QStringLiteral("INSTALLDIR")));
    } else if (modus == QLatin1String("STARTINSTALL")) {
        // The installation run is not part of this program yet: say so, change nothing.
        ShowSystemMessage(this, Messages::text("RUN_NOT_INCLUDED"), mkError,
                          Messages::text("BUTTONS_CLOSE"), QStringLiteral("CLOSE"));
        success = false;
    }
    MoxAdvSet().OutParams.clear();
    MoxAdvSet().OutParams.addBool(QStringLiteral("ERROR"), success);
}
