/*
 * The update page of the setup wizard. It lays out its widgets at fixed positions, takes the
 * installation directory from the registry and fills the connection fields from that
 * installation's settings file. The wizard talks to it through MoxFrameGetFormParam with a MODUS
 * value. DOGETAKTION answers the chosen action, DOSETAKTION_UPDATE selects the update, and
 * STARTUPDATE runs a TUpdateRun with options gathered from the page. During the run the option
 * boxes are locked and the progress panel is shown. Afterwards the database request is withdrawn
 * when the database step ran, and focus goes to the field the run reported empty.
 */
#include "update/TframeUpdateKorvana.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QFont>
#include <QShowEvent>

#include "db/ConnectionSettingsFile.h"
#include "install/InstallRecord.h"
#include "ui/CMoxForm.h"
#include "ui/FMoxMessageDlg.h"
#include "ui/PageControls.h"
#include "ui/ReportException.h"
#include "ui/RunProgress.h"
#include "update/UpdateAsk.h"
#include "util/Messages.h"
#include "util/Registry.h"

namespace {

// The connection tab of the page.
const ConnectionTabLook kConnectionLook{
    .tabsName = "pcDBVerb",
    .connectionTabName = "tsDBVerb",
    .serverName = "edDBServer",
    .databaseName = "edDBFile",
    .userName = "edDBUser",
    .passwordName = "edDBPasswort",
    .serverLabelKey = "UPDATE_SERVER_LABEL",
    .userLabelKey = "UPDATE_USER_LABEL",
    .tabs = QRect(6, 16, 381, 134),
    .labelWidth = 115,
    .fieldLeft = 124,
    .fieldWidth = 110,
    .databaseWidth = 121,
    .lookupWidth = 21,
    .lookupGap = 3,
    .lookupIsBitBtn = true,
    .sslBox = QRect(124, 80, 200, 17),
    .sslBoxLast = true,
};

}  // namespace

// SetupExecutable is this program's own path; RunOptions takes its folder as the package folder.
// BuildLayout runs before the handlers are set and DoCreate is called, so the widgets
// MoxFrameCreate touches already exist.
TframeUpdateKorvana::TframeUpdateKorvana(QWidget* owner) : TMoxFrame(owner), wizard_(owner) {
    setObjectName(QStringLiteral("frameUpdate"));
    OpenDialogSSL = ChooseExistingFile;
    SetupExecutable = QCoreApplication::applicationFilePath();
    BuildLayout();
    OnCreate = [this](QWidget* o) { MoxFrameCreate(o); };
    OnGetFormParam = [this](QObject* s, const StringList* p) { MoxFrameGetFormParam(s, p); };
    DoCreate();
}

void TframeUpdateKorvana::BuildLayout() {
    // Sets the object name and hands the widget back, so each widget is created and named in one
    // expression.
    auto named = [](auto* widget, const char* name) {
        widget->setObjectName(QLatin1String(name));
        return widget;
    };
    auto* title = new QLabel(Caption(Messages::text("UPDATE_TITLE")), this);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    title->setGeometry(8, 8, 393, 17);
    auto* dirLabel = new QLabel(Caption(Messages::text("UPDATE_DIR_LABEL")), this);
    dirLabel->setFont(bold);
    dirLabel->setGeometry(8, 30, 110, 17);
    lbInstallDir = named(new QLabel(this), "lbInstallDir");
    lbInstallDir->setGeometry(120, 30, 281, 17);

    gb_option = named(new QGroupBox(Caption(Messages::text("UPDATE_OPTIONS")), this), "gb_option");
    gb_option->setGeometry(8, 52, 393, 76);
    rbUpdate =
        named(new QRadioButton(Caption(Messages::text("BTN_UPDATE")), gb_option), "rbUpdate");
    rbUpdate->setGeometry(12, 16, 170, 17);
    rbInstall = named(new QRadioButton(Caption(Messages::text("UPDATE_NEW_INSTALL")), gb_option),
                      "rbInstall");
    rbInstall->setGeometry(12, 34, 170, 17);
    rbDeinstall =
        named(new QRadioButton(Caption(Messages::text("BTN_UNINSTALL")), gb_option), "rbDeinstall");
    rbDeinstall->setGeometry(12, 52, 170, 17);
    chk_instaldb =
        named(new QCheckBox(Caption(Messages::text("UPDATE_DB")), gb_option), "chk_instaldb");
    chk_instaldb->setGeometry(190, 16, 195, 17);
    cb_upd_Only_DB = named(new QCheckBox(Caption(Messages::text("UPDATE_ONLY_DB")), gb_option),
                           "cb_upd_Only_DB");
    cb_upd_Only_DB->setGeometry(190, 34, 195, 17);

    gb_DBOptions =
        named(new QGroupBox(Caption(Messages::text("UPDATE_DB_OPTIONS")), this), "gb_DBOptions");
    gb_DBOptions->setGeometry(8, 132, 393, 156);
    // The connection tab creates the server, database, user, password and SSL widgets. The page's
    // own fields are pointed at them, so the rest of this class works on the tab's widgets.
    pcDBVerb = new ConnectionTab(gb_DBOptions, kConnectionLook);
    tsDBVerb = pcDBVerb->tsConnection;
    tsSSLVerb = pcDBVerb->tsSSL;
    rb_mysqlserver = pcDBVerb->rbMySql;
    rb_firebirdserver = pcDBVerb->rbFirebird;
    edDBServer = pcDBVerb->edServer;
    edDBFile = pcDBVerb->edDatabase;
    bt_lookupFBFile = pcDBVerb->btLookupFile;
    edDBUser = pcDBVerb->edUser;
    edDBPasswort = pcDBVerb->edPassword;
    cbUseSSL = pcDBVerb->cbUseSSL;
    // Assigns the tab's TSSLFileRows part to the page's own TSSLFileRows base, so the SSL file
    // rows the client key, certificate and CA buttons use are the tab's.
    static_cast<TSSLFileRows&>(*this) = *pcDBVerb;
    // OpenDialogSSL is read when a file is chosen, not now, so a dialog function set later still
    // takes effect. Without one, the answer is an empty string.
    pcDBVerb->chooseFile = [this] { return OpenDialogSSL ? OpenDialogSSL(this) : QString(); };

    // Hidden until RunUpdate shows it for the length of a run.
    pan_install = named(new QWidget(this), "pan_install");
    pan_install->setGeometry(0, 292, 412, 68);
    pan_install->setAutoFillBackground(true);
    pan_install->hide();
    lbGesstatus = named(new QLabel(pan_install), "lbGesstatus");
    lbGesstatus->setGeometry(8, 4, 393, 17);
    lbGesstatus->setAlignment(Qt::AlignCenter);
    pgbGesStatus = named(new QProgressBar(pan_install), "pgbGesStatus");
    pgbGesStatus->setGeometry(8, 24, 393, 16);
    pgbAktStatus = named(new QProgressBar(pan_install), "pgbAktStatus");
    pgbAktStatus->setGeometry(8, 44, 393, 16);

    // Any of the three choices re-sends the wizard's next-button caption through rbClick.
    for (QRadioButton* rb : {rbUpdate, rbInstall, rbDeinstall})
        OnSelected(rb, [this] { rbClick(); });
    OnToggled(chk_instaldb, [this] { chk_instaldbClick(); });
}

void TframeUpdateKorvana::MoxFrameCreate(QWidget*) {
    // Example: a registered "/opt/app" becomes "/opt/app/", while a value already ending in '/' or
    // '\' is kept as written.
    QString installDir =
        RegistryAccess(QStringLiteral("READ"), HKEY_LOCAL_MACHINE,
                       QStringLiteral("Software\\Korvana"), QStringLiteral("InstallExe"));
    // The installation writes the directory with its separator; every path of the update is
    // formed by appending to it, so one that lost it gets it back (as the wizard does).
    if (!installDir.isEmpty() && !installDir.endsWith(QLatin1Char('/')) &&
        !installDir.endsWith(QLatin1Char('\\')))
        installDir += QLatin1Char('/');
    lbInstallDir->setText(installDir);
    // Without a registered installation there are no files to read: the paths would be
    // relative to the current directory, and the install record there is not ours.
    if (!installDir.isEmpty()) ReadConnectionSettings(installDir);
    // With no installation directory, or nothing asking for the database step, both boxes are
    // unchecked as well as hidden, so RunOptions reports neither option.
    const bool databaseUpdate = !installDir.isEmpty() && DatabaseUpdateWanted(installDir);
    if (databaseUpdate) {
        chk_instaldb->setChecked(true);
    } else {
        for (QCheckBox* box : {cb_upd_Only_DB, chk_instaldb}) {
            box->setChecked(false);
            box->hide();
        }
    }
    // The database group follows the checkbox here and again in chk_instaldbClick.
    gb_DBOptions->setVisible(chk_instaldb->isChecked());
    pcDBVerb->setCurrentIndex(0);
    SetHelpContext(100);
}

void TframeUpdateKorvana::ReadConnectionSettings(const QString& installDir) {
    pcDBVerb->setParams(ReadConnectionSettingsFile(ConnectionSettingsPath(installDir)));
}

bool TframeUpdateKorvana::DatabaseUpdateWanted(const QString& installDir) {
    const InstallRecord record(installDir);
    if (record.installDb()) return true;
    // A one-time request written by another program; it stays until an update has carried out
    // the database step (DatabaseUpdateDone), so that a setup stopped before, or an update that
    // failed, offers it again at the next start.
    return record.databaseUpdateRequested();
}

void TframeUpdateKorvana::DatabaseUpdateDone() {
    const QString installDir = lbInstallDir->text();
    if (installDir.isEmpty()) return;
    // The result is not acted on; the comment below says why a failed withdrawal is harmless.
    if (InstallRecord(installDir).withdrawDatabaseUpdateRequest()) return;
    // Neither worked: the request stays, and the next start offers the database step once more,
    // which the user may untick. The update itself has succeeded; nothing is lost.
}

TConnectionParams TframeUpdateKorvana::ConnectionParams() const {
    return pcDBVerb->params();
}

bool TframeUpdateKorvana::SSLTabVisible() const {
    return pcDBVerb->sslTabVisible();
}

void TframeUpdateKorvana::showEvent(QShowEvent* event) {
    TMoxFrame::showEvent(event);
    // A window restored from the task bar shows its pages again spontaneously; that is no new
    // showing of the page and keeps the user's choice.
    if (!event->spontaneous()) rbUpdate->setChecked(true);
}

void TframeUpdateKorvana::rbClick() {
    try {
        // Without a TMoxForm as wizard, no command is sent. Otherwise the next button reads
        // "update" only while the update choice is checked.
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

// Unchecking the database update also clears and locks "only database", so RunOptions cannot ask
// for a database-only run without the database step.
void TframeUpdateKorvana::chk_instaldbClick() {
    if (chk_instaldb->isChecked()) {
        cb_upd_Only_DB->setEnabled(true);
    } else {
        cb_upd_Only_DB->setChecked(false);
        cb_upd_Only_DB->setEnabled(false);
    }
    gb_DBOptions->setVisible(chk_instaldb->isChecked());
}

void TframeUpdateKorvana::bt_lookupFBFileClick() {
    pcDBVerb->chooseFileFor(edDBFile);
}

void TframeUpdateKorvana::btClientKeyClick() {
    pcDBVerb->chooseFileFor(edClientKey);
}

void TframeUpdateKorvana::btClientCertClick() {
    pcDBVerb->chooseFileFor(edClientCert);
}

void TframeUpdateKorvana::btClientCAClick() {
    pcDBVerb->chooseFileFor(edClientCa);
}

// Both progress bars are reset on every call. A null parameter list is read as an empty one.
// SETUPART is stored whatever the MODUS, and RunOptions passes it to the run.
void TframeUpdateKorvana::MoxFrameGetFormParam(QObject*, const StringList* params) {
    pgbGesStatus->setValue(0);
    pgbAktStatus->setValue(0);
    const StringList none;
    const StringList& in = params ? *params : none;
    const QString modus = in.value(QStringLiteral("MODUS"));
    SetupArt = in.value(QStringLiteral("SETUPART"));
    if (modus == QLatin1String("DOGETAKTION")) {
        // Cleared first, so when no choice is checked the wizard gets no AKTION at all.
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
        QStringList notRemoved;
        // Runs the whole update synchronously inside this call; OutParams is filled only after it
        // returns.
        const bool ok = RunUpdate(notRemoved);
        MoxAdvSet().OutParams.clear();
        MoxAdvSet().OutParams.addBool(QStringLiteral("ERROR"), ok);
        // Told after the success message: what the update no longer needs but could not remove.
        if (ok && !notRemoved.isEmpty())
            MoxAdvSet().OutParams.add(QStringLiteral("NOTREMOVED"),
                                      StringList(notRemoved).commaText());
    }
}

UpdateOptions TframeUpdateKorvana::RunOptions() const {
    UpdateOptions options;
    options.installDir = lbInstallDir->text();
    options.params = ConnectionParams();
    options.databaseUpdate = chk_instaldb->isChecked();
    options.onlyDatabase = cb_upd_Only_DB->isChecked();
    // Example: a setup executable "/media/cd/setup" gives the package folder "/media/cd/".
    options.packageDir = QFileInfo(SetupExecutable).path() + QLatin1Char('/');
    options.setupExecutable = SetupExecutable;
    options.setupArt = SetupArt;
    return options;
}

bool TframeUpdateKorvana::RunUpdate(QStringList& notRemoved) {
    // Locks the choices and shows the panel, then processes events so the change is painted before
    // the blocking run starts.
    gb_option->setEnabled(false);
    gb_DBOptions->setEnabled(false);
    pan_install->show();
    QCoreApplication::processEvents();
    DialogUpdateAsk dialogs;
    LabelBarProgress overall(lbGesstatus, pgbGesStatus);
    LabelBarProgress current(lbGesstatus, pgbAktStatus);
    // A RunAsk set on the page takes over the run's questions; otherwise the run shows the usual
    // dialogs.
    TUpdateRun run(RunOptions(), overall, current, RunAsk ? *RunAsk : dialogs);
    const bool ok = run.Execute();
    // Depends on the database step having run, not on the overall result, so a run that failed
    // after that step still withdraws the one-time request.
    if (run.DatabaseUpdated()) DatabaseUpdateDone();
    gb_option->setEnabled(true);
    gb_DBOptions->setEnabled(true);
    pan_install->hide();
    // Only now: a field of the locked page takes no focus.
    FocusField(run.EmptyField());
    notRemoved = run.NotRemoved();
    return ok;
}

// UpdateField::None leaves the focus where it is.
void TframeUpdateKorvana::FocusField(UpdateField field) {
    switch (field) {
        case UpdateField::Server:
            edDBServer->setFocus();
            break;
        case UpdateField::Database:
            edDBFile->setFocus();
            break;
        case UpdateField::User:
            edDBUser->setFocus();
            break;
        case UpdateField::None:
            break;
    }
}
