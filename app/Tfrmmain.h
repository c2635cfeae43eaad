#pragma once
// The wizard form: decides the job from the program's own file name (install, or uninstall when
// the name begins with UNINSTALL), checks setup.inf next to the program, builds the pages of the
// job and moves between them with Next, Back, Abort and Help. The pages do the work; the wizard
// talks to them only through page commands.
//
// Where the navigation leaves the choice to us:
// - An answer that cannot be read (ERROR or GET_ACCEPT_LIZENZ missing or not a boolean) ends the
//   handling of Next silently, and the buttons return to what the current page state shows
//   (Next, Back and Abort enabled as in the state table). The same holds for an AKTION other than
//   UPDATE, INSTALL or DEINSTALL, and for no AKTION at all: the update page stays.
// - An error that escapes a page (not caught by the page's own run) is reported through
//   ReportException, then the buttons return as above.
// - Every change of the page state is logged (category "korvana.wizard", level info, off by
//   default), so that a test of the whole program can follow the wizard.
// - A failed uninstall run that removed anything (answer REMOVED=True) ends with a closing
//   message that lists what stays (answer NOTREMOVED) and names the folder to delete by hand;
//   only a run that removed nothing keeps the uninstall page.
// - When the uninstaller of an existing installation cannot be started, the wizard says so and
//   stays on the update page instead of closing as if it had been started.
// - An installation exists only where the folder that InstallExe names holds an install record of
//   this product (INSTALLART=KORVANA in its install section), the same test that lets the
//   uninstaller start there. A registered folder without one (deleted by hand, a record of
//   another product) leads to the install options page with that folder filled in; the new
//   installation then registers itself over the stale value.
// - The closing message of an uninstall run that moved a Datenbank folder with content to the
//   Trash (answer TRASHED) names where it is now, so the data can be found again.
// - A page that cannot be built at the start (its factory is missing, answers none or raises an
//   error) ends the program before the wizard shows, after a message.
// - Closing the window by other means (the window manager) is treated like Abort: the question
//   is asked while Abort is enabled; while a run is busy the request is ignored.

#include <QLabel>
#include <functional>

#include "ui/CMoxControls.h"
#include "ui/CMoxForm.h"
#include "ui/CMoxFrame.h"

class TframeKorvanaLizenz;

// Builds a page owned by the wizard.
using TPageFactory = std::function<TMoxFrame*(QWidget* owner)>;

// The job pages that live in the libraries above this one; the program's entry fills them.
struct TWizardPages {
    // The install options page (TframeInstallKorvana).
    TPageFactory CreateInstallPage;
    // The update page (TframeUpdateKorvana).
    TPageFactory CreateUpdatePage;
    // The uninstall page (TframeUninstallKorvana).
    TPageFactory CreateUninstallPage;
};

// Starts a program through the shell's "open" verb, without parameters, owned by a window;
// false when it could not be started. Replaceable by tests; the default starts it as a separate
// process and does not wait for it.
using TShellOpen = std::function<bool(QWidget* owner, const QString& program)>;

class Tfrmmain : public TMoxForm {
    Q_OBJECT
  public:
    // Builds the form and runs the start sequence for the program at programPath (the process's
    // own file, which decides the job and where setup.inf is looked for).
    Tfrmmain(TWizardPages pages, const QString& programPath, QWidget* owner = nullptr);
    // Clears the main form registration.
    ~Tfrmmain() override;

    // False when the start ended the program (missing or foreign setup.inf): do not show the form.
    [[nodiscard]] bool Started() const { return started_; }
    // True once the wizard has closed itself (end of the program).
    [[nodiscard]] bool Finished() const { return finished_; }

    // The banner panel at the left edge (0, 0, 120, 405).
    QWidget* Panel1;
    // The banner picture filling Panel1.
    QLabel* Image1;
    // The navigation bar below the pages (120, 360, 412, 41).
    QWidget* panNavBar;
    // The black line at the top of the navigation bar.
    TMoxLine* MoxLine1;
    // "Hilfe anezeigen": the help topic of the current page.
    TMoxBitBtn* MoxBitBtn1;
    // "Abbrechen".
    TMoxBitBtn* btAbort;
    // "Zurück".
    TMoxBitBtn* btBack;
    // "Weiter", "Installieren", "Aktualisieren" or "Deinstallieren".
    TMoxBitBtn* btNext;

    // The licence page (install job only).
    TframeKorvanaLizenz* frameLizenz = nullptr;
    // The install options page (install job only).
    TMoxFrame* frameInstall = nullptr;
    // The update page (install job only).
    TMoxFrame* frameUpdate = nullptr;
    // The uninstall page (uninstall job only).
    TMoxFrame* frameUninstall = nullptr;

    // "LIZENZ", "INSTALLKORVANA", "UPDATEKORVANA" or "UNINSTALLKORVANA".
    QString PageState;
    // INSTALLART of setup.inf, passed to every page run as SETUPART.
    QString InstallArt;
    // The help file: korvsetup.chm next to the program.
    QString HelpFile;
    // How the uninstaller of an existing installation is started.
    TShellOpen ShellOpen;

    // Next: asks or starts the current page, then moves on (see the state table).
    void btNextClick();
    // Back: returns to the licence page.
    void btBackClick();
    // Abort: closes the wizard after the question is answered "Ja".
    void btAbortClick();
    // Help: shows the topic of the current page.
    void MoxBitBtn1Click();

    // The directory of the program, with a trailing separator.
    QString ProgramDir() const;
    // The help context of the current page state (0 in none).
    int HelpContextOfState() const;

    // F1: the help context of the visible page, or the form's own (20) when it has none.
    int ContextOfVisiblePage() const;
    // F1: shows the topic of ContextOfVisiblePage().
    void ContextHelp();

    // Escape does not close the wizard.
    void reject() override;

  protected:
    // Closing from outside goes through Abort.
    void closeEvent(QCloseEvent* event) override;

  private:
    void BuildLayout();
    [[nodiscard]] bool FormCreate();
    void StartError(const QString& text);
    void MoxFormGetFormParam(QObject* sender, const StringList* params);
    TMoxFrame* BuildPage(const TPageFactory& factory);
    TMoxFrame* PlacePage(TMoxFrame* page, bool visible);
    void NextLizenz();
    void NextInstall();
    void NextUpdate();
    void NextUninstall();
    void ShowInstallPage();
    void RestoreButtons();
    void SetNext(const QString& captionText);
    void SetPageState(const QString& state);
    [[nodiscard]] bool AskPage(TMoxFrame* page, const StringList& command, const QString& answer);
    StringList RunCommand(const char* modus) const;
    QString ReadInstallExe() const;
    // INSTALLART of the install section of the install record in installDir (with its trailing
    // separator); empty when there is none.
    static QString RecordedKind(const QString& installDir);
    // True when installDir holds an install record of this product: an installation exists
    // there.
    [[nodiscard]] static bool InstallationIn(QString installDir);
    void CloseWizard();
    [[nodiscard]] bool AskAbort();
    void Inform(const QString& text, int kind);

    TWizardPages pages_;
    QString programPath_;
    bool started_ = false;
    bool finished_ = false;
    bool answer_ = false;
};
