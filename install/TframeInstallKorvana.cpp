/*
 * The install options page: it builds its widgets at fixed positions, sets its defaults once
 * created, and keeps the check boxes consistent through their toggle handlers. A STARTINSTALL
 * command enters through MoxFrameGetFormParam, which runs RunInstallation. CheckInputs validates
 * the fields and may set InstallFBServer and DatabaseExists. CollectOptions then reads those flags
 * together with the fields, and InstallRun receives them with the status label and bar as its
 * progress. The two flags are reset at the start of every check, so CollectOptions must follow
 * CheckInputs within the same run.
 */
#include "install/TframeInstallKorvana.h"

#include <QCoreApplication>
#include <QPalette>

#include "db/DataModules.h"
#include "install/FirebirdSetup.h"
#include "install/InstallFolder.h"
#include "install/InstallRun.h"
#include "ui/Ask.h"
#include "ui/FolderChooser.h"
#include "ui/PageControls.h"
#include "ui/RunProgress.h"
#include "util/Files.h"
#include "util/Messages.h"
#include "util/Processes.h"

namespace {

// The connection tab of the page.
const ConnectionTabLook kConnectionLook{
    .tabsName = "pcVerbindung",
    .connectionTabName = "tsVerbindung",
    .serverName = "db_server",
    .databaseName = "db_Shema",
    .userName = "DB_user",
    .passwordName = "DB_Passwort",
    .serverLabelKey = "INSTALL_SERVER_LABEL",
    .userLabelKey = "INSTALL_USER_LABEL",
    .tabs = QRect(6, 15, 381, 105),
    .labelWidth = 100,
    .fieldLeft = 110,
    .fieldWidth = 120,
    .databaseWidth = 131,
    .lookupWidth = 25,
    .lookupGap = 4,
    .lookupIsBitBtn = false,
    .sslBox = QRect(232, 6, 140, 17),
    .sslBoxLast = false,
};

// Appends '/' unless dir already ends in either separator: "C:/Prog" becomes "C:/Prog/", while
// "C:\Prog\" stays as it is.
QString withSlash(const QString& dir) {
    return dir.endsWith('/') || dir.endsWith('\\') ? dir : dir + QLatin1Char('/');
}

}  // namespace

// DoCreate comes last, once the widgets and both handlers exist, so the creation defaults find
// every control they touch.
TframeInstallKorvana::TframeInstallKorvana(QWidget* owner) : TMoxFrame(owner) {
    setObjectName(QStringLiteral("frameInstall"));
    OpenDialogSSL = ChooseExistingFile;
    PackageDir = withSlash(QCoreApplication::applicationDirPath());
    SetupExecutable = QCoreApplication::applicationFilePath();
    // The chooser starts at the drives level; its return value is not used, and the folder string
    // alone decides, so it stays empty when nothing was chosen.
    BrowseInstallDir = [](QWidget*) {
        QString folder;
        BrowseForFolder(CSIDL_DRIVES, Caption(Messages::text("INSTALL_DIR_TITLE")), folder);
        return folder;
    };
    BuildLayout();
    OnCreate = [this](QWidget* o) { MoxFrameCreate(o); };
    OnGetFormParam = [this](QObject* s, const StringList* p) { MoxFrameGetFormParam(s, p); };
    DoCreate();
}

// Every widget gets a fixed pixel geometry. The toggle handlers are connected only at the end,
// after all the boxes they touch exist.
void TframeInstallKorvana::BuildLayout() {
    auto named = [](auto* widget, const char* name) {
        widget->setObjectName(QLatin1String(name));
        return widget;
    };

    gbInstallArt =
        named(new QGroupBox(Caption(Messages::text("INSTALL_KIND")), this), "gbInstallArt");
    // The page is laid out so that the status panel of a run (at the bottom) covers nothing: the
    // two kinds of installation share one row, and the connection tabs are as high as their rows.
    gbInstallArt->setGeometry(8, 2, 393, 38);
    rb_InstArbeitsplatz =
        named(new QRadioButton(Caption(Messages::text("INSTALL_KIND_WORKSTATION")), gbInstallArt),
              "rb_InstArbeitsplatz");
    rb_InstArbeitsplatz->setGeometry(12, 16, 150, 17);
    rb_InstArbeitsplatzAndDB =
        named(new QRadioButton(Caption(Messages::text("INSTALL_KIND_WITH_DB")), gbInstallArt),
              "rb_InstArbeitsplatzAndDB");
    rb_InstArbeitsplatzAndDB->setGeometry(166, 16, 220, 17);

    auto* dirLabel = new QLabel(Caption(Messages::text("INSTALL_DIR_LABEL")), this);
    dirLabel->setGeometry(8, 43, 393, 15);
    edInstallDir = named(new QLineEdit(this), "edInstallDir");
    edInstallDir->setReadOnly(true);
    edInstallDir->setGeometry(8, 59, 365, 21);
    btInstallDir = named(new QPushButton(QStringLiteral("..."), this), "btInstallDir");
    btInstallDir->setGeometry(376, 59, 25, 21);

    gbOptionen =
        named(new QGroupBox(Caption(Messages::text("INSTALL_OPTIONS")), this), "gbOptionen");
    gbOptionen->setGeometry(8, 83, 393, 106);
    // boxes and boxNames must keep the same order and the count of five used by the loop below.
    const std::pair<QCheckBox**, QString> boxes[] = {
        {&chk_InstallPrg, Caption(Messages::text("INSTALL_PRG"))},
        {&chk_InstallDB, Caption(Messages::text("INSTALL_DB"))},
        {&chk_InstallDesktop, Caption(Messages::text("INSTALL_DESKTOP"))},
        {&chk_InstallPrgGruppe, Caption(Messages::text("INSTALL_GROUP"))},
        {&chk_InstallAllVisible, Caption(Messages::text("INSTALL_ALL_USERS"))},
    };
    const char* boxNames[] = {"chk_InstallPrg", "chk_InstallDB", "chk_InstallDesktop",
                              "chk_InstallPrgGruppe", "chk_InstallAllVisible"};
    // Rows step 17 pixels from y = 16: 16, 33, 50, 67, 84; the last ends at 101, inside the
    // group's height of 106.
    for (int i = 0; i < 5; ++i) {
        *boxes[i].first = named(new QCheckBox(boxes[i].second, gbOptionen), boxNames[i]);
        (*boxes[i].first)->setGeometry(12, 16 + i * 17, 370, 17);
    }

    grb_Datenbank =
        named(new QGroupBox(Caption(Messages::text("INSTALL_DATABASE")), this), "grb_Datenbank");
    grb_Datenbank->setGeometry(8, 190, 393, 124);
    // The tab builds the connection controls; the page's members below are other names for the
    // tab's widgets, not copies.
    pcVerbindung = new ConnectionTab(grb_Datenbank, kConnectionLook);
    tsVerbindung = pcVerbindung->tsConnection;
    tsSSLVerb = pcVerbindung->tsSSL;
    rb_mysqlserver = pcVerbindung->rbMySql;
    rb_firebirdserver = pcVerbindung->rbFirebird;
    cbUseSSL = pcVerbindung->cbUseSSL;
    db_server = pcVerbindung->edServer;
    db_Shema = pcVerbindung->edDatabase;
    bt_lookupFBFile = pcVerbindung->btLookupFile;
    DB_user = pcVerbindung->edUser;
    DB_Passwort = pcVerbindung->edPassword;
    // Assigns the tab's TSSLFileRows part to the page's own, so edClientKey and the other file
    // rows used by the file buttons refer to what the tab holds.
    static_cast<TSSLFileRows&>(*this) = *pcVerbindung;
    pcVerbindung->onServerKind = [this](bool mySql) { FillServerDefaults(mySql); };
    // OpenDialogSSL is read at call time, so a replacement set after construction takes effect;
    // with none set the tab gets an empty name.
    pcVerbindung->chooseFile = [this] { return OpenDialogSSL ? OpenDialogSSL(this) : QString(); };

    pan_install = named(new QWidget(this), "pan_install");
    pan_install->setGeometry(0, 316, 412, 44);
    pan_install->setAutoFillBackground(true);
    lbInstallStatus = named(new QLabel(pan_install), "lbInstallStatus");
    lbInstallStatus->setGeometry(8, 2, 393, 17);
    lbInstallStatus->setAlignment(Qt::AlignCenter);
    pgbinstallStatus = named(new QProgressBar(pan_install), "pgbinstallStatus");
    pgbinstallStatus->setGeometry(8, 21, 393, 17);

    // These handlers also run when code changes a state, which MoxFrameCreate relies on.
    OnSelected(rb_InstArbeitsplatz, [this] { UpdateInstallKind(); });
    OnSelected(rb_InstArbeitsplatzAndDB, [this] { UpdateInstallKind(); });
    OnToggled(chk_InstallPrg, [this] { chk_InstallPrgClick(); });
    OnToggled(chk_InstallDB, [this] { chk_InstallDBClick(); });
    OnToggled(chk_InstallDesktop, [this] { chk_LinksClick(); });
    OnToggled(chk_InstallPrgGruppe, [this] { chk_LinksClick(); });
    connect(btInstallDir, &QPushButton::clicked, this, &TframeInstallKorvana::btInstallDirClick);
}

// The directory is set first because the Firebird default path is built from it; with no program
// files folder the field stays empty. Checking all five boxes shows the database group. Selecting
// the workstation kind then runs UpdateInstallKind, which unchecks chk_InstallDB, hiding the group
// again, and locks both the program and database boxes.
void TframeInstallKorvana::MoxFrameCreate(QWidget*) {
    const QString programs = GetSpecialFolder(QStringLiteral("CSIDL_PROGRAM_FILES"));
    edInstallDir->setText(programs.isEmpty() ? QString() : programs + QStringLiteral("/Korvana/"));
    for (QCheckBox* box : {chk_InstallPrg, chk_InstallDB, chk_InstallDesktop, chk_InstallPrgGruppe,
                           chk_InstallAllVisible})
        box->setChecked(true);
    rb_mysqlserver->setChecked(true);
    pan_install->hide();
    cbUseSSL->setChecked(false);
    rb_InstArbeitsplatz->setChecked(true);
    pcVerbindung->setCurrentIndex(0);
    SetHelpContext(50);
}

bool TframeInstallKorvana::SSLTabVisible() const {
    return pcVerbindung->sslTabVisible();
}

// Workstation only forces program files on and the database off, both locked. With a database,
// both boxes are checked and enabled, so switching back restores the database choice.
void TframeInstallKorvana::UpdateInstallKind() {
    if (rb_InstArbeitsplatz->isChecked()) {
        chk_InstallDB->setChecked(false);
        chk_InstallDB->setEnabled(false);
        chk_InstallPrg->setChecked(true);
        chk_InstallPrg->setEnabled(false);
    } else {
        chk_InstallDB->setEnabled(true);
        chk_InstallDB->setChecked(true);
        chk_InstallPrg->setChecked(true);
        chk_InstallPrg->setEnabled(true);
    }
}

void TframeInstallKorvana::chk_InstallDBClick() {
    grb_Datenbank->setVisible(chk_InstallDB->isChecked());
}

// Links need program files. Unchecking clears and disables the three link boxes; re-checking
// enables them again but leaves them unchecked.
void TframeInstallKorvana::chk_InstallPrgClick() {
    const bool program = chk_InstallPrg->isChecked();
    for (QCheckBox* box : {chk_InstallDesktop, chk_InstallPrgGruppe, chk_InstallAllVisible})
        box->setEnabled(program);
    if (!program)
        for (QCheckBox* box : {chk_InstallDesktop, chk_InstallPrgGruppe, chk_InstallAllVisible})
            box->setChecked(false);
}

// All-users only matters with a link chosen. When program files are unchecked, this runs twice:
// after the desktop box is cleared it re-enables all-users while the group box is still on, and
// after the group box is cleared it sees both off and leaves all-users unchecked and disabled.
void TframeInstallKorvana::chk_LinksClick() {
    chk_InstallAllVisible->setEnabled(true);
    if (!chk_InstallDesktop->isChecked() && !chk_InstallPrgGruppe->isChecked()) {
        chk_InstallAllVisible->setChecked(false);
        chk_InstallAllVisible->setEnabled(false);
    }
}

// The server starts as the loopback address. MySQL gets a schema name, the root user and an empty
// password; Firebird gets a database file in the "Datenbank" folder of the current directory, e.g.
// "C:/Apps/X/" gives "C:/Apps/X/Datenbank/KORVANA.gdb".
void TframeInstallKorvana::FillServerDefaults(bool mySql) {
    db_server->setText(QStringLiteral("127.0.0.1"));
    if (mySql) {
        db_Shema->setText(QStringLiteral("KORVANA"));
        DB_user->setText(QStringLiteral("root"));
        DB_Passwort->clear();
    } else {
        db_Shema->setText(edInstallDir->text() + QStringLiteral("Datenbank/KORVANA.gdb"));
        DB_user->setText(QStringLiteral("sysdba"));
        DB_Passwort->setText(QStringLiteral("plumbgate"));
    }
}

// A cancelled chooser keeps the field. Otherwise the fixed subfolder is added: "D:/Apps" becomes
// "D:/Apps/" followed by that subfolder and '/'.
void TframeInstallKorvana::btInstallDirClick() {
    QString folder = BrowseInstallDir ? BrowseInstallDir(this) : QString();
    if (folder.isEmpty()) return;
    if (!folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
    edInstallDir->setText(folder + QStringLiteral("Korvana/"));
}

void TframeInstallKorvana::bt_lookupFBFileClick() {
    pcVerbindung->chooseFileFor(db_Shema);
}

// Each file button hands its own field to the tab's chooser.
void TframeInstallKorvana::btClientKeyClick() {
    pcVerbindung->chooseFileFor(edClientKey);
}

void TframeInstallKorvana::btClientCertClick() {
    pcVerbindung->chooseFileFor(edClientCert);
}

void TframeInstallKorvana::btClientCAClick() {
    pcVerbindung->chooseFileFor(edClientCa);
}

// A null list is read as an empty one. SetupArt is replaced on every command. The out parameters
// are cleared so that only ERROR remains, and it stays true unless STARTINSTALL failed.
void TframeInstallKorvana::MoxFrameGetFormParam(QObject*, const StringList* params) {
    const StringList none;
    const StringList& in = params ? *params : none;
    const QString modus = in.value(QStringLiteral("MODUS"));
    SetupArt = in.value(QStringLiteral("SETUPART"));
    bool success = true;
    if (modus == QLatin1String("SETINSTALLDIR")) {
        edInstallDir->setText(in.value(QStringLiteral("INSTALLDIR")));
    } else if (modus == QLatin1String("STARTINSTALL")) {
        success = RunInstallation();
    }
    MoxAdvSet().OutParams.clear();
    MoxAdvSet().OutParams.addBool(QStringLiteral("ERROR"), success);
}

TConnectionParams TframeInstallKorvana::ConnectionParams() const {
    return pcVerbindung->params();
}

bool TframeInstallKorvana::DatabaseNameHasLetter() const {
    // The characters as typed: upper-casing would turn "ß" into "SS" and "ı" into "I".
    const QString name = db_Shema->text();
    // Only ASCII letters count: "db1" passes, while "123" and "ä" fail.
    return std::any_of(name.begin(), name.end(), [](QChar c) {
        return (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
               (c >= QLatin1Char('a') && c <= QLatin1Char('z'));
    });
}

// The progress and question objects live in an inner block, so they are destroyed before the
// controls are unlocked. The status panel stays visible after the run.
bool TframeInstallKorvana::RunInstallation() {
    if (!CheckInputs()) return false;
    // The options are read once; the controls stay locked until the run has ended.
    const InstallOptions options = CollectOptions();
    LockControls(true);
    pan_install->show();
    bool success = false;
    {
        LabelBarProgress progress(lbInstallStatus, pgbinstallStatus);
        DialogAsk ask;  // the run's questions are owned by the main form
        success = InstallRun(options, progress, ask).run();
    }
    LockControls(false);
    return success;
}

// The red base stays until CheckInputs resets the palettes on the next attempt.
void TframeInstallKorvana::MarkInvalid(QLineEdit* field, const char* key, const QStringList& args) {
    field->setFocus();
    QPalette red = field->palette();
    red.setColor(QPalette::Base, Qt::red);
    field->setPalette(red);
    DialogAsk(this).error(key, args);
}

bool TframeInstallKorvana::RequireInput(QLineEdit* field) {
    if (!field->text().isEmpty()) return true;
    MarkInvalid(field, "INSTALL_FIELD_REQUIRED");
    return false;
}

// Asks the user where needed and records the answers in DatabaseExists and InstallFBServer; false
// stops the run.
bool TframeInstallKorvana::CheckServer() {
    TgDBModul own;  // only used when the program has no data module (tests)
    TgDBModul* module = gDBModul ? gDBModul : &own;
    DialogAsk ask(this);
    const TConnectionParams p = ConnectionParams();
    // MySQL first tests the server with an empty schema, so an unreachable server is told apart
    // from a missing schema.
    if (p.mySql) {
        TConnectionParams server = p;  // the server alone, before its schema
        server.database.clear();
        if (!module->TestConnection(server, true)) {
            ask.error("INSTALL_NO_CONNECTION");
            return false;
        }
        // A schema that does not exist yet is the normal case; one that exists is replaced only
        // when the user agrees.
        if (module->TestConnection(p, false)) {
            if (!ask.yesNoFocused("INSTALL_DB_EXISTS", {p.database})) return false;
            DatabaseExists = true;
        }
    } else if (!FirebirdServerRegistered()) {
        InstallFBServer = ask.yesNoFocused("INSTALL_FB_NOT_INSTALLED");
    }
    return true;
}

// The checks run in a fixed order: no choice ends silently, then the confirmation question, the
// directory, the database fields and server, and last a running program. Each refusal ends at its
// first fault, so only one field is marked red.
bool TframeInstallKorvana::CheckInputs() {
    InstallFBServer = false;
    DatabaseExists = false;
    for (QLineEdit* field : {edInstallDir, db_server, db_Shema, DB_user})
        field->setPalette(QPalette());
    if (!chk_InstallPrg->isChecked() && !chk_InstallDB->isChecked()) return false;
    if (!DialogAsk(this).yes("INSTALL_QUESTION")) return false;
    // Without a directory every file would land at the top of the file system.
    if (!RequireInput(edInstallDir)) return false;
    // A refusal with a key names the message and its arguments; no key means the folder is
    // accepted.
    if (const FolderRefusal refusal =
            RefuseInstallFolder(withSlash(edInstallDir->text()), kInstallFolderTexts);
        refusal.key) {
        MarkInvalid(edInstallDir, refusal.key, refusal.args);
        return false;
    }
    if (chk_InstallDB->isChecked()) {
        if (!RequireInput(db_server) || !RequireInput(db_Shema)) return false;
        // The letter rule applies to MySQL schema names only; for Firebird the field is a file
        // path.
        if (rb_mysqlserver->isChecked() && !DatabaseNameHasLetter()) {
            MarkInvalid(db_Shema, "INSTALL_DBNAME_NO_LETTER");
            return false;
        }
        if (!RequireInput(DB_user) || !CheckServer()) return false;
    }
    // Any result other than "-1" means the program is running, and installing over it is refused.
    if (FindRunningProgram(QStringLiteral("korvana.exe")) != QLatin1String("-1")) {
        DialogAsk(this).error("INSTALL_PROGRAM_RUNNING");
        return false;
    }
    return true;
}

// The flags read here come from CheckInputs and must be collected after it.
InstallOptions TframeInstallKorvana::CollectOptions() const {
    InstallOptions o;
    o.installDir = withSlash(edInstallDir->text());
    o.programFiles = chk_InstallPrg->isChecked();
    o.database = chk_InstallDB->isChecked();
    o.links = ShortcutOptions{chk_InstallDesktop->isChecked(), chk_InstallPrgGruppe->isChecked(),
                              chk_InstallAllVisible->isChecked()};
    o.connection = ConnectionParams();
    o.installFirebirdServer = InstallFBServer;
    o.databaseExists = DatabaseExists;
    o.packageDir = PackageDir;
    o.setupExecutable = SetupExecutable;
    o.setupArt = SetupArt;
    return o;
}

// Disabling the group boxes also disables their children; the status panel is not locked, so
// progress stays visible.
void TframeInstallKorvana::LockControls(bool locked) {
    for (QWidget* w :
         std::initializer_list<QWidget*>{gbInstallArt, btInstallDir, gbOptionen, grb_Datenbank})
        w->setEnabled(!locked);
}
