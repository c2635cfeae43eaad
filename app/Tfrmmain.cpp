/*
 * The setup wizard's main window: it picks an install or uninstall job from the program's own file
 * name, builds the pages for that job and steps through them, with PageState naming the page in
 * use. The install job starts on the licence page, and Next then looks up the registered
 * installation folder to show either the update page or the install page; Back leads to the
 * licence again. Each step sends a StringList command to a page through SendParams and reads the
 * page's answer from its OutParams. The window only closes once finished_ is set, by a finished
 * run or a confirmed abort.
 */
#include "app/Tfrmmain.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QProcess>
#include <QScreen>
#include <QShortcut>
#include <optional>

#include "app/TframeKorvanaLizenz.h"
#include "install/InstallRecord.h"
#include "install/Package.h"
#include "ui/FMoxMessageDlg.h"
#include "ui/HelpViewer.h"
#include "ui/MoxFont.h"
#include "ui/PageControls.h"
#include "ui/ReportException.h"
#include "util/Errors.h"
#include "util/Messages.h"
#include "util/Registry.h"

static void initAppResources() {
    Q_INIT_RESOURCE(app);
}

// Warnings are the default level, so the PageState info lines appear only when this category is
// enabled.
Q_LOGGING_CATEGORY(lcWizard, "korvana.wizard", QtWarningMsg)

namespace {

// The values of PageState; the uninstall job only ever uses kUninstall.
const QString kLizenz = QStringLiteral("LIZENZ");
const QString kInstall = QStringLiteral("INSTALLKORVANA");
const QString kUpdate = QStringLiteral("UPDATEKORVANA");
const QString kUninstall = QStringLiteral("UNINSTALLKORVANA");

// The kind of package or install record this setup belongs to.
const QString kProductKind = QLatin1String(kSetupArtKorvana);
// The product key and its value that name an existing installation.
const QString kProductKey = QStringLiteral("Software\\Korvana");
const QString kInstallExe = QStringLiteral("InstallExe");

// An answer of a page that cannot be read as a boolean ends the handling of Next.
struct UnreadableAnswer {};

// The shell's "open" of a program: started detached, as a program of its own that outlives the
// setup, without arguments and without the setup's standard streams (a program opened by the
// shell has none, and must not die of a closed pipe once the setup has ended).
[[nodiscard]] bool DefaultShellOpen(QWidget*, const QString& program) {
    // startDetached() uses the program and redirections set on this object, and the started
    // program keeps running when this object goes out of scope.
    QProcess process;
    process.setProgram(program);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    return process.startDetached();
}

}  // namespace

// ShellOpen starts out as the detached start above and may be replaced. FormCreate runs last, once
// the layout and the parameter handler are in place, and its result is kept in started_.
Tfrmmain::Tfrmmain(TWizardPages pages, const QString& programPath, QWidget* owner)
    : TMoxForm(owner),
      ShellOpen(DefaultShellOpen),
      pages_(std::move(pages)),
      programPath_(programPath) {
    SetMainForm(this);
    BuildLayout();
    OnGetFormParam = [this](QObject* s, const StringList* p) { MoxFormGetFormParam(s, p); };
    started_ = FormCreate();
}

Tfrmmain::~Tfrmmain() {
    // Clears the main form only while it still points here, so a window that has since become the
    // main form is left alone.
    if (MainForm() == this) SetMainForm(nullptr);
}

void Tfrmmain::BuildLayout() {
    // Must run before the banner picture below is loaded from the resources.
    initAppResources();
    setObjectName(QStringLiteral("frmmain"));
    // Dialog border without any border icons: no system menu, no close, minimise or maximise box.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    // The centring below uses the same 535 by 405, so both must change together; on a 1920 by 1040
    // screen at 0,0 the window lands at 692, 317.
    setFixedSize(535, 405);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect s = screen->availableGeometry();
        move(s.x() + (s.width() - 535) / 2, s.y() + (s.height() - 405) / 2);
    }

    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    // The banner takes the left 120 pixels; pages sit to its right above the navigation bar at y
    // 360 (see PlacePage).
    Panel1->setGeometry(0, 0, 120, 405);
    Image1 = new QLabel(Panel1);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(0, 0, 120, 405);
    Image1->setPixmap(QPixmap(QStringLiteral(":/korvana/app/banner.png")));

    panNavBar = new QWidget(this);
    panNavBar->setObjectName(QStringLiteral("panNavBar"));
    panNavBar->setGeometry(120, 360, 412, 41);
    MoxLine1 = new TMoxLine(panNavBar);
    MoxLine1->setObjectName(QStringLiteral("MoxLine1"));
    MoxLine1->setGeometry(0, 0, 412, 1);

    auto button = [this](const QString& name, const QString& caption, QRect r) {
        auto* b = new TMoxBitBtn(caption, panNavBar);
        b->setObjectName(name);
        b->setGeometry(r);
        return b;
    };
    MoxBitBtn1 = button(QStringLiteral("MoxBitBtn1"), Caption(Messages::text("BTN_HELP")),
                        QRect(8, 8, 81, 25));
    btAbort = button(QStringLiteral("btAbort"), Caption(Messages::text("BTN_ABORT")),
                     QRect(168, 8, 73, 25));
    btBack = button(QStringLiteral("btBack"), Caption(Messages::text("BTN_BACK")),
                    QRect(248, 8, 73, 25));
    btNext = button(QStringLiteral("btNext"), Caption(Messages::text("BTN_NEXT")),
                    QRect(328, 8, 75, 25));
    // Tab order runs Next, Back, Abort, then Help.
    setTabOrder(btNext, btBack);
    setTabOrder(btBack, btAbort);
    setTabOrder(btAbort, MoxBitBtn1);

    connect(btNext, &QPushButton::clicked, this, &Tfrmmain::btNextClick);
    connect(btBack, &QPushButton::clicked, this, &Tfrmmain::btBackClick);
    connect(btAbort, &QPushButton::clicked, this, &Tfrmmain::btAbortClick);
    connect(MoxBitBtn1, &QPushButton::clicked, this, &Tfrmmain::MoxBitBtn1Click);
    // F1 uses the context of whichever page is visible, while the help button goes by PageState.
    auto* f1 = new QShortcut(QKeySequence(Qt::Key_F1), this);
    connect(f1, &QShortcut::activated, this, &Tfrmmain::ContextHelp);
}

QString Tfrmmain::ProgramDir() const {
    // The folder of the program with a trailing slash: /opt/setup/setup.exe gives /opt/setup/.
    return QDir::cleanPath(QFileInfo(programPath_).absolutePath()) + QLatin1Char('/');
}

// Returns false when the start failed; a message has then been shown, except for a foreign install
// record in the uninstall job.
bool Tfrmmain::FormCreate() {
    HelpFile = ProgramDir() + QStringLiteral("korvsetup.chm");
    SetHelpContext(20);

    // Compares the first nine letters of the file name, ignoring case, so UNINSTALL.EXE and
    // uninstall-x.exe both start the uninstall job.
    const bool uninstallJob =
        QFileInfo(programPath_).fileName().toUpper().left(9) == QLatin1String("UNINSTALL");
    // Beside the setup lies its package; beside the uninstaller, the install record.
    const QString setupInf =
        uninstallJob ? InstallRecord::pathFor(ProgramDir()) : Package::indexPath(ProgramDir());
    if (!QFileInfo(setupInf).isFile()) {
        StartError(Messages::text("START_FILES_MISSING"));
        return false;
    }

    try {
        if (!uninstallJob) {
            InstallArt = Package(setupInf, Package::dataPath(ProgramDir())).installArt();
            if (InstallArt != kProductKind) {
                StartError(Messages::text("START_FILES_INVALID"));
                return false;
            }
            setWindowTitle(Caption(Messages::text("CAPTION_INSTALL")));
            // The licence page is the only visible page at first; install and update wait hidden
            // until Next.
            frameLizenz = new TframeKorvanaLizenz(this);
            PlacePage(frameLizenz, true);
            // A page factory that yields nothing ends the start; BuildPage has already shown the
            // error.
            frameInstall = PlacePage(BuildPage(pages_.CreateInstallPage), false);
            if (!frameInstall) return false;
            frameUpdate = PlacePage(BuildPage(pages_.CreateUpdatePage), false);
            if (!frameUpdate) return false;
            SetPageState(kLizenz);
            btBack->setEnabled(false);
            btNext->setEnabled(true);
        } else {
            InstallArt = RecordedKind(ProgramDir());
            if (InstallArt != kProductKind) return false;  // a foreign install record: silently
            frameUninstall = PlacePage(BuildPage(pages_.CreateUninstallPage), true);
            if (!frameUninstall) return false;
            setWindowTitle(Caption(Messages::text("CAPTION_UNINSTALL")));
            SetPageState(kUninstall);
            // Back stays hidden for the whole uninstall job; RestoreButtons never enables it
            // there.
            btBack->setVisible(false);
            btNext->setEnabled(true);
            btNext->setText(Caption(Messages::text("BTN_UNINSTALL")));
        }
    } catch (const std::exception& e) {
        // A page that cannot be built ends the start: its error is shown, then the program ends.
        ReportException(e);
        return false;
    }
    return true;
}

TMoxFrame* Tfrmmain::BuildPage(const TPageFactory& factory) {
    // An empty factory is treated like a factory that returns null.
    TMoxFrame* page = factory ? factory(this) : nullptr;
    if (!page) StartError(Messages::text("START_PAGES_FAILED"));
    return page;
}

// Reparents the page into this window and sets it in the 412 by 360 area right of the banner; null
// passes through so calls can be chained with BuildPage.
TMoxFrame* Tfrmmain::PlacePage(TMoxFrame* page, bool visible) {
    if (!page) return nullptr;
    page->setParent(this);
    page->setGeometry(120, 0, 412, 360);
    page->setVisible(visible);
    return page;
}

void Tfrmmain::StartError(const QString& text) {
    ShowSystemMessage(this, text, mkError, Messages::text("BUTTONS_CLOSE"), QStringLiteral("CLOSE"),
                      true, false, false);
}

// A page renames the Next button by sending AKTION=CAPTION_BTNEXT with the new CAPTION; other
// requests are ignored.
void Tfrmmain::MoxFormGetFormParam(QObject*, const StringList* params) {
    if (!params) return;
    if (params->value(QStringLiteral("AKTION")) == QLatin1String("CAPTION_BTNEXT"))
        btNext->setText(params->value(QStringLiteral("CAPTION")));
}

// --- Navigation

StringList Tfrmmain::RunCommand(const char* modus) const {
    // Every run command carries InstallArt as SETUPART beside its MODUS.
    StringList command;
    command.add(QStringLiteral("SETUPART"), InstallArt);
    command.add(QStringLiteral("MODUS"), QLatin1String(modus));
    return command;
}

// The answer must parse as a boolean; anything else throws UnreadableAnswer, which btNextClick
// catches by giving the buttons back without a message.
bool Tfrmmain::AskPage(TMoxFrame* page, const StringList& command, const QString& answer) {
    page->SendParams(command);
    bool value = false;
    if (!TryStrToBool(page->MoxAdvSet().OutParams.value(answer), value)) throw UnreadableAnswer();
    return value;
}

QString Tfrmmain::ReadInstallExe() const {
    return RegistryAccess(QStringLiteral("READ"), HKEY_LOCAL_MACHINE, kProductKey, kInstallExe);
}

QString Tfrmmain::RecordedKind(const QString& installDir) {
    return InstallRecord(installDir).installArt();
}

// Takes the folder by value so a separator can be added: D:/App becomes D:/App/ before its record
// is read. An empty path never counts as an installation.
bool Tfrmmain::InstallationIn(QString installDir) {
    if (installDir.isEmpty()) return false;
    if (!installDir.endsWith(QLatin1Char('/')) && !installDir.endsWith(QLatin1Char('\\')))
        installDir += QLatin1Char('/');
    return RecordedKind(installDir) == kProductKind;
}

void Tfrmmain::SetPageState(const QString& state) {
    PageState = state;
    qCInfo(lcWizard).noquote() << "PageState=" + state;
}

// Every Next caption passes through Caption() and re-enables the button.
void Tfrmmain::SetNext(const QString& captionText) {
    btNext->setText(Caption(captionText));
    btNext->setEnabled(true);
}

// Called after a failed or unreadable step, to give the user control again.
void Tfrmmain::RestoreButtons() {
    btNext->setEnabled(true);
    btAbort->setEnabled(true);
    // Back stays hidden in the uninstall job; elsewhere it leads back to the licence page.
    if (PageState != kUninstall) btBack->setEnabled(PageState == kInstall || PageState == kUpdate);
}

void Tfrmmain::Inform(const QString& text, int kind) {
    ShowSystemMessage(this, text, kind, Messages::text("BUTTONS_CLOSE"), QStringLiteral("CLOSE"),
                      true, false, false);
}

// Set before close() so that closeEvent lets the window go without asking again.
void Tfrmmain::CloseWizard() {
    finished_ = true;
    close();
}

// Dispatches on PageState; an unknown state does nothing. Any std::exception from a step is
// reported and the buttons are restored, so a step that disabled them cannot leave the window
// stuck.
void Tfrmmain::btNextClick() {
    try {
        if (PageState == kLizenz)
            NextLizenz();
        else if (PageState == kInstall)
            NextInstall();
        else if (PageState == kUpdate)
            NextUpdate();
        else if (PageState == kUninstall)
            NextUninstall();
    } catch (const UnreadableAnswer&) {
        RestoreButtons();
    } catch (const std::exception& e) {
        ReportException(e);
        RestoreButtons();
    }
}

void Tfrmmain::NextLizenz() {
    StringList command;
    command.add(QStringLiteral("MODUS"), QStringLiteral("GET_ACCEPT_LIZENZ"));
    // Not ticked: the user stays on the licence page with an error.
    if (!AskPage(frameLizenz, command, QStringLiteral("GET_ACCEPT_LIZENZ"))) {
        Inform(Messages::text("LICENCE_NOT_ACCEPTED"), mkError);
        return;
    }
    frameLizenz->hide();
    // An installation exists where the registered folder holds its install record. A folder
    // that was deleted by hand, or holds no record of ours, is offered for a new installation.
    const QString installExe = ReadInstallExe();
    // A registered folder holding our install record leads to the update page, and Next then reads
    // as the update caption.
    if (InstallationIn(installExe)) {
        frameUpdate->show();
        StringList set;
        set.add(QStringLiteral("MODUS"), QStringLiteral("DOSETAKTION_UPDATE"));
        frameUpdate->SendParams(set);
        SetPageState(kUpdate);
        btBack->setEnabled(true);
        SetNext(Messages::text("BTN_UPDATE"));
        return;
    }
    // A registered folder without our record is still handed to the install page as INSTALLDIR.
    if (!installExe.isEmpty()) {
        StringList command = RunCommand("SETINSTALLDIR");
        command.add(QStringLiteral("INSTALLDIR"), installExe);
        frameInstall->SendParams(command);
    }
    frameInstall->show();
    SetPageState(kInstall);
    btBack->setEnabled(true);
    SetNext(Messages::text("BTN_INSTALL"));
}

void Tfrmmain::NextInstall() {
    // All buttons stay disabled while the page runs; its answer under ERROR decides, true closing
    // the wizard after the done message and false giving the buttons back.
    btBack->setEnabled(false);
    btNext->setEnabled(false);
    btAbort->setEnabled(false);
    if (AskPage(frameInstall, RunCommand("STARTINSTALL"), QStringLiteral("ERROR"))) {
        Inform(Messages::text("INSTALL_DONE"), mkInformation);
        CloseWizard();
        return;
    }
    RestoreButtons();
}

void Tfrmmain::NextUpdate() {
    btNext->setEnabled(false);
    btAbort->setEnabled(false);
    btBack->setEnabled(false);
    // The update page answers under AKTION: UPDATE runs the update, INSTALL switches to the
    // install page, DEINSTALL starts the installed uninstaller, and any other value only restores
    // the buttons.
    frameUpdate->SendParams(RunCommand("DOGETAKTION"));
    const QString aktion = frameUpdate->MoxAdvSet().OutParams.value(QStringLiteral("AKTION"));
    if (aktion == QLatin1String("UPDATE")) {
        if (AskPage(frameUpdate, RunCommand("STARTUPDATE"), QStringLiteral("ERROR"))) {
            Inform(Messages::text("UPDATE_DONE"), mkInformation);
            const QString notRemoved =
                frameUpdate->MoxAdvSet().OutParams.value(QStringLiteral("NOTREMOVED"));
            // NOTREMOVED names what the update left in place; it follows the success message as a
            // warning.
            if (!notRemoved.isEmpty())
                Inform(Messages::format("UPDATE_NOT_REMOVED", notRemoved), mkWarning);
            CloseWizard();
            return;
        }
        RestoreButtons();
    } else if (aktion == QLatin1String("INSTALL")) {
        StringList command = RunCommand("SETINSTALLDIR");
        command.add(QStringLiteral("INSTALLDIR"), ReadInstallExe());
        frameInstall->SendParams(command);
        ShowInstallPage();
    } else if (aktion == QLatin1String("DEINSTALL")) {
        QString dir = ReadInstallExe();
        // The product key holds the directory with its separator; add one should it be missing.
        if (!dir.isEmpty() && !dir.endsWith(QLatin1Char('/')) && !dir.endsWith(QLatin1Char('\\')))
            dir += QLatin1Char('/');
        // D:/App becomes D:/App/uninstall.exe.
        const QString uninstaller = dir + QStringLiteral("uninstall.exe");
        // A null ShellOpen counts as a failed start.
        if (!ShellOpen || !ShellOpen(this, uninstaller)) {
            Inform(Messages::format("UNINSTALLER_NOT_STARTED", uninstaller), mkError);
            RestoreButtons();
            return;
        }
        CloseWizard();
    } else {
        RestoreButtons();
    }
}

// Reached from the update page's INSTALL action; Back then leads to the licence page.
void Tfrmmain::ShowInstallPage() {
    frameUpdate->hide();
    frameInstall->show();
    SetPageState(kInstall);
    btAbort->setEnabled(true);
    btBack->setEnabled(true);
    SetNext(Messages::text("BTN_INSTALL"));
}

void Tfrmmain::NextUninstall() {
    // Back needs no change here, as it is hidden in the uninstall job.
    btNext->setEnabled(false);
    btAbort->setEnabled(false);
    if (AskPage(frameUninstall, RunCommand("STARTUNINSTALL"), QStringLiteral("ERROR"))) {
        // The brigade's data may lie in the Datenbank folder: say where it went.
        const QString trashed =
            frameUninstall->MoxAdvSet().OutParams.value(QStringLiteral("TRASHED"));
        Inform(trashed.isEmpty() ? Messages::format("UNINSTALL_DONE", ProgramDir())
                                 : Messages::format("UNINSTALL_DONE_DATABASE_TRASHED",
                                                    QStringList{trashed, ProgramDir()}),
               mkInformation);
        CloseWizard();
        return;
    }
    // A failed run has shown its own messages. When it removed nothing (a foreign record), the
    // user may try again or abort. Otherwise part of the installation is gone, as a rule with
    // its record and registry entries, so a second run cannot finish it: say what stays and
    // that the folder may be deleted by hand, then close.
    const StringList& answer = frameUninstall->MoxAdvSet().OutParams;
    // REMOVED false means nothing was removed, so the same step may be tried again.
    if (!answer.boolValue(QStringLiteral("REMOVED"))) {
        RestoreButtons();
        return;
    }
    const QString notRemoved = answer.value(QStringLiteral("NOTREMOVED"));
    // An empty NOTREMOVED is shown as a pair of quotes, so the message still gets a value to fill.
    const QString stays = notRemoved.isEmpty() ? QStringLiteral("\"\"") : notRemoved;
    const QString trashed = answer.value(QStringLiteral("TRASHED"));
    Inform(trashed.isEmpty()
               ? Messages::fill(Messages::text("UNINSTALL_INCOMPLETE"), {stays, ProgramDir()})
               : Messages::fill(Messages::text("UNINSTALL_INCOMPLETE_DATABASE_TRASHED"),
                                {stays, trashed, ProgramDir()}),
           mkWarning);
    CloseWizard();
}

// Only the install and update pages lead back; in any other state Back does nothing.
void Tfrmmain::btBackClick() {
    TMoxFrame* current = PageState == kInstall  ? frameInstall
                         : PageState == kUpdate ? frameUpdate
                                                : nullptr;
    if (!current) return;
    frameLizenz->show();
    current->hide();
    SetPageState(kLizenz);
    btBack->setEnabled(false);
    SetNext(Messages::text("BTN_NEXT"));
}

// True only when the dialog returns 6; the question names uninstall or install by PageState, and
// its default button is NO.
bool Tfrmmain::AskAbort() {
    const QString question = PageState == kUninstall ? Messages::text("ABORT_UNINSTALL_QUESTION")
                                                     : Messages::text("ABORT_INSTALL_QUESTION");
    return ShowSystemMessage(this, question, mkConfirmation, Messages::text("BUTTONS_YES_NO"),
                             QStringLiteral("NO"), true, false, false) == 6;
}

void Tfrmmain::btAbortClick() {
    if (AskAbort()) CloseWizard();
}

// Help contexts by state: licence 30, install 50, update 100, uninstall 90; 0 makes the help
// button do nothing.
int Tfrmmain::HelpContextOfState() const {
    if (PageState == kLizenz) return 30;
    if (PageState == kInstall) return 50;
    if (PageState == kUpdate) return 100;
    if (PageState == kUninstall) return 90;
    return 0;
}

void Tfrmmain::MoxBitBtn1Click() {
    const int context = HelpContextOfState();
    if (context == 0) return;
    if (!ShowHelpContext(this, HelpFile, context))
        Inform(Messages::format("HELP_MISSING", HelpFile), mkError);
}

// Takes the first visible page, in this fixed order, that has a context of its own, such as 30 for
// the licence page; otherwise the window's own context, set to 20 in FormCreate.
int Tfrmmain::ContextOfVisiblePage() const {
    for (const TMoxFrame* page :
         {static_cast<TMoxFrame*>(frameLizenz), frameInstall, frameUpdate, frameUninstall})
        if (page && page->isVisibleTo(this) && page->HelpContext() != 0) return page->HelpContext();
    return HelpContext();
}

void Tfrmmain::ContextHelp() {
    if (!ShowHelpContext(this, HelpFile, ContextOfVisiblePage()))
        Inform(Messages::format("HELP_MISSING", HelpFile), mkError);
}

// Escape and any other reject are swallowed, so the dialog never closes without the abort
// question.
void Tfrmmain::reject() {}

// An unfinished close asks the abort question, and only while Abort is enabled, so the window
// cannot be closed while an install or uninstall runs with its buttons disabled.
void Tfrmmain::closeEvent(QCloseEvent* event) {
    if (finished_) {
        event->accept();
        return;
    }
    event->ignore();
    if (btAbort->isEnabled() && AskAbort()) {
        finished_ = true;
        event->accept();
    }
}
