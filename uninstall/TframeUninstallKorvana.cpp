/*
 * The uninstall page lays out two hint labels and a hidden status panel. When the wizard passes
 * parameters whose MODUS is STARTUNINSTALL, it runs the uninstall with the panel's label and bar
 * as progress. It then hands success and the run's outcome back through the frame's out
 * parameters.
 */
#include "uninstall/TframeUninstallKorvana.h"

#include <QCoreApplication>

#include "ui/Ask.h"
#include "ui/PageControls.h"
#include "ui/ReportException.h"
#include "uninstall/UninstallRun.h"
#include "util/Errors.h"
#include "util/Messages.h"

TframeUninstallKorvana::TframeUninstallKorvana(QWidget* owner) : TMoxFrame(owner) {
    setObjectName(QStringLiteral("frameUninstall"));
    MoxLabel1 = new QLabel(Caption(Messages::text("UNINSTALL_WELCOME")), this);
    MoxLabel1->setObjectName(QStringLiteral("MoxLabel1"));
    MoxLabel1->setGeometry(16, 16, 377, 21);
    MoxLabel2 = new QLabel(Caption(Messages::text("UNINSTALL_HINT")), this);
    MoxLabel2->setObjectName(QStringLiteral("MoxLabel2"));
    MoxLabel2->setGeometry(16, 43, 377, 21);
    for (QLabel* l : {MoxLabel1, MoxLabel2}) l->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    pan_install = new QWidget(this);
    pan_install->setObjectName(QStringLiteral("pan_install"));
    pan_install->setGeometry(0, 295, 412, 65);
    lbInstallStatus = new QLabel(pan_install);
    lbInstallStatus->setObjectName(QStringLiteral("lbInstallStatus"));
    lbInstallStatus->setGeometry(8, 8, 377, 21);
    lbInstallStatus->setAlignment(Qt::AlignCenter);
    pgbinstallStatus = new QProgressBar(pan_install);
    pgbinstallStatus->setObjectName(QStringLiteral("pgbinstallStatus"));
    pgbinstallStatus->setGeometry(8, 32, 377, 17);

    // The installation is taken to be the folder of the running program, with a trailing slash.
    InstallDir = QCoreApplication::applicationDirPath() + QLatin1Char('/');

    OnCreate = [this](QWidget* o) { MoxFrameCreate(o); };
    OnGetFormParam = [this](QObject* s, const StringList* p) { MoxFrameGetFormParam(s, p); };
    DoCreate();
}

void TframeUninstallKorvana::MoxFrameCreate(QWidget*) {
    // The panel stays hidden until the run calls the callback that RunUninstall gives it.
    pan_install->hide();
    SetHelpContext(90);
}

bool TframeUninstallKorvana::RunUninstall() {
    // progress is destroyed when this function returns, and its destructor hands any pending
    // status text and bar position to the label and bar.
    LabelBarProgress progress(lbInstallStatus, pgbinstallStatus);
    DialogAsk ask(this);
    UninstallRun run(UninstallOptions{InstallDir, SetupArt, [this] { pan_install->show(); }},
                     progress, ask);
    const bool success = run.run();
    // REMOVED is stored as a flag and NOTREMOVED as the comma text of what stayed; TRASHED is
    // stored as the run gives it.
    outcome_.clear();
    outcome_.addBool(QStringLiteral("REMOVED"), run.removedAnything());
    outcome_.add(QStringLiteral("NOTREMOVED"), StringList(run.notRemoved()).commaText());
    outcome_.add(QStringLiteral("TRASHED"), run.trashedDatabase());
    return success;
}

void TframeUninstallKorvana::MoxFrameGetFormParam(QObject*, const StringList* params) {
    bool success = false;
    // This is cleared before anything can throw, so a failure before the run leaves no outcome
    // from an earlier call.
    outcome_.clear();
    try {
        const StringList none;
        const StringList& in = params ? *params : none;
        SetupArt = in.value(QStringLiteral("SETUPART"));
        if (in.value(QStringLiteral("MODUS")) == QLatin1String("STARTUNINSTALL"))
            success = RunUninstall();
    } catch (const std::exception& e) {
        ReportException(e);
    } catch (...) {
        ReportUnknownUninstallError();
    }
    // OutParams is rebuilt on every call: ERROR carries success, followed by the outcome lines,
    // which stay empty without STARTUNINSTALL or after an exception before they were filled.
    MoxAdvSet().OutParams.clear();
    MoxAdvSet().OutParams.addBool(QStringLiteral("ERROR"), success);
    for (const QString& line : outcome_) MoxAdvSet().OutParams.add(line);
}
