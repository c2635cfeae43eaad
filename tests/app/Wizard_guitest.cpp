// The wizard: start and job choice, every transition of the navigation, captions, button states,
// the commands the pages receive, the messages, Abort, Help and the licence page.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include "app/TframeKorvanaLizenz.h"
#include "app/Tfrmmain.h"
#include "support/TempDir.h"
#include "ui/FMoxMessageDlg.h"
#include "ui/HelpViewer.h"
#include "util/Errors.h"
#include "util/IniFile.h"
#include "util/Registry.h"

namespace {

// A page that records the commands it receives and answers from a script: MODUS value ->
// answer lines. Commands without a scripted answer leave OutParams empty.
class ScriptPage : public TMoxFrame {
  public:
    // Each page built through pages() gets this constructor. It names the page, so log entries and
    // findChild can tell pages apart. It installs the command handler and then calls DoCreate. The
    // handler is in place before DoCreate runs.
    ScriptPage(QWidget* owner, const QString& name, QStringList* log)
        : TMoxFrame(owner), log_(log) {
        setObjectName(name);
        // The wizard calls this handler while it is still inside a transition, so the logged
        // button states show what the wizard enabled or disabled for that command. For example,
        // STARTINSTALL logs next=0 back=0 abort=0 help=1.
        OnGetFormParam = [this](QObject*, const StringList* in) {
            // When the page's parent is not a Tfrmmain, the cast yields null and the log entry has
            // no button suffix.
            const Tfrmmain* wizard = qobject_cast<Tfrmmain*>(parentWidget());
            // Record the command and the wizard's buttons while the page works on it.
            QString buttons;
            if (wizard)
                buttons = QStringLiteral(" [next=%1 back=%2 abort=%3 help=%4]")
                              .arg(wizard->btNext->isEnabled())
                              .arg(wizard->btBack->isEnabled())
                              .arg(wizard->btAbort->isEnabled())
                              .arg(wizard->MoxBitBtn1->isEnabled());
            // Entries take the form "name: commaText [buttons]", for example "update:
            // MODUS=DOSETAKTION_UPDATE [next=1 back=0 abort=1 help=1]". The tests compare these
            // entries as exact strings.
            log_->append(objectName() + ": " + in->commaText() + buttons);
            const QString modus = in->value("MODUS");
            // The throw leaves the handler before anything is written to OutParams. The wizard
            // then has to deal with an exception that comes out of the page.
            if (throwOn == modus) throw std::runtime_error("Seite kaputt");
            if (!answers.contains(modus)) return;
            // The scripted lines replace OutParams as a whole, and the wizard reads its answer
            // from there, for example ERROR=True or AKTION=UPDATE.
            MoxAdvSet().OutParams = StringList(answers.value(modus));
        };
        DoCreate();
    }
    // This is keyed by the exact MODUS value, because the QHash lookup is case-sensitive. Tests
    // fill it after the wizard has built the page, and before the click that sends the command.
    QHash<QString, QStringList> answers;
    // This is the MODUS whose command throws "Seite kaputt". installRun expects the wizard to
    // report it as the single line "'Seite kaputt'".
    QString throwOn;

  private:
    // This points at WizardTest::log_, so every page of every wizard in a test appends to one
    // shared, ordered list.
    QStringList* log_;
};

// Records a failure of the running test when ok is false, for helpers that answer a value.
void Check(bool ok, const char* what, int line) {
    // QVERIFY returns from the calling function, so it only works in functions that return void.
    // qVerify records the failure without returning, and it reports the caller's line so the
    // message points at the helper call.
    QTest::qVerify(ok, what, "", __FILE__, line);
}

}  // namespace

// init and cleanup run around each test slot, so every slot gets a fresh temporary folder, a
// private registry store and empty records.
class WizardTest : public QObject {
    Q_OBJECT

  private:
    // This is created in init and deleted in cleanup. Everything a test writes, including
    // setup.inf, install folders and the registry, lives under it.
    TempDir* dir_ = nullptr;
    // Every command any ScriptPage received, in arrival order. It is cleared in init, and some
    // tests clear it again to drop commands sent by earlier steps.
    QStringList log_;
    // The factories set these when the wizard builds each page. A pointer still null after
    // construction shows that the wizard never asked for that page.
    ScriptPage* install_ = nullptr;
    ScriptPage* update_ = nullptr;
    ScriptPage* uninstall_ = nullptr;
    // The program paths handed to the replacement ShellOpen, in order. Removal tests compare it
    // with folder + "uninstall.exe".
    QStringList opened_;

    // A factory set with all three pages. Each call to a factory overwrites the matching pointer,
    // so after a new wizard the pointers name that wizard's pages.
    TWizardPages pages() {
        TWizardPages p;
        p.CreateInstallPage = [this](QWidget* o) {
            return install_ = new ScriptPage(o, "install", &log_);
        };
        p.CreateUpdatePage = [this](QWidget* o) {
            return update_ = new ScriptPage(o, "update", &log_);
        };
        p.CreateUninstallPage = [this](QWidget* o) {
            return uninstall_ = new ScriptPage(o, "uninstall", &log_);
        };
        return p;
    }

    // A wizard started as program name next to setup.inf with the given section.
    std::unique_ptr<Tfrmmain> start(const QString& name, const QString& section = "SYSTEM",
                                    const QString& kind = "KORVANA") {
        // An empty section writes no setup.inf at all, which gives the "no setup.inf" start error.
        if (!section.isEmpty())
            Check(WriteIniValue(dir_->file("setup.inf"), section, "INSTALLART", kind),
                  "setup.inf written", __LINE__);
        auto w = std::make_unique<Tfrmmain>(pages(), dir_->file(name));
        // This is assigned after construction, so only calls made after the constructor reach this
        // recording stub. It returns true as if the program had started.
        w->ShellOpen = [this](QWidget*, const QString& program) {
            opened_.append(program);
            return true;
        };
        return w;
    }

    // A wizard of the install job whose licence was accepted; InstallExe as given.
    std::unique_ptr<Tfrmmain> pastLicence(const QString& installExe) {
        // The registry entry is set first, because the Next on the licence page reads InstallExe
        // to choose between the install and update pages.
        setInstallExe(installExe);
        auto w = start("setup");
        // Ticking the box makes the licence page answer GET_ACCEPT_LIZENZ=True, so this Next
        // leaves the licence page.
        w->frameLizenz->chk_lizenz->setChecked(true);
        w->btNext->click();
        return w;
    }

    // An installation in the folder name of the test's folder: its install record says so. The
    // folder with its trailing separator.
    QString installation(const QString& name = "Korvana") {
        // The INSTALL section marks an install record, as opposed to the SYSTEM section of a
        // package; the wizard only accepts INSTALLART written exactly as KORVANA.
        const QString folder = dir_->file(name) + '/';
        Check(QDir().mkpath(folder) &&
                  WriteIniValue(folder + "setup.inf", "INSTALL", "INSTALLART", "KORVANA"),
              "install record written", __LINE__);
        return folder;
    }

    void setInstallExe(const QString& value) {
        // An empty value deletes the entry instead of writing an empty string, so "" always means
        // that no installation is registered.
        if (value.isEmpty())
            RegistryAccess("DELETE", HKEY_LOCAL_MACHINE, "Software\\Korvana", "InstallExe");
        else
            RegistryAccess("WRITE", HKEY_LOCAL_MACHINE, "Software\\Korvana", "InstallExe", value);
    }

    // Builds the Next caption followed by the enabled flags as 1 or 0. For example, the uninstall
    // job gives "Deinstallieren next=1 back=1 hidden abort=1", where Back is hidden but still
    // enabled.
    static QString buttons(const Tfrmmain& w) {
        return QStringLiteral("%1 next=%2 back=%3%4 abort=%5")
            .arg(w.btNext->text())
            .arg(w.btNext->isEnabled())
            .arg(w.btBack->isEnabled())
            .arg(w.btBack->isHidden() ? " hidden" : "")
            .arg(w.btAbort->isEnabled());
    }

    static QStringList lines(const ShownMessage& m) { return m.lines; }

  private slots:
    // The registry store is redirected into the temporary folder before any wizard exists, so both
    // the test's RegistryAccess calls and the wizard's calls use this private store.
    void init() {
        dir_ = new TempDir;
        platform::RegistryStore::setDirectory(dir_->file("registry"));
        log_.clear();
        opened_.clear();
        // The pointers are reset because the previous test's wizard, and with it its pages, no
        // longer exists.
        install_ = update_ = uninstall_ = nullptr;
    }

    // The registry store is pointed away first, so that nothing uses the folder after it is
    // deleted.
    void cleanup() {
        platform::RegistryStore::setDirectory(QString());
        delete dir_;
    }

    // The install job's window is 535 by 405 and has no close button or system menu. A 120-wide
    // banner sits at x 0, the pages are 412 wide at x 120, and the 41-high navigation bar starts
    // at y 360 under the pages.
    void layoutOfTheInstallJob() {
        ScriptedMessageAnswers answers;
        auto w = start("setup");
        QVERIFY(w->Started());
        QVERIFY(answers.shown().isEmpty());
        QCOMPARE(w->windowTitle(), "Installtion Korvana 2.3.4");
        QCOMPARE(w->size(), QSize(535, 405));
        QVERIFY(!(w->windowFlags() & Qt::WindowCloseButtonHint));
        QVERIFY(!(w->windowFlags() & Qt::WindowSystemMenuHint));
        QCOMPARE(w->Panel1->geometry(), QRect(0, 0, 120, 405));
        const QPixmap banner = w->Image1->pixmap();
        QCOMPARE(banner.size(), QSize(120, 405));
        // A sample pixel in the banner with clear red proves that a picture was loaded rather than
        // a plain panel.
        QVERIFY(banner.toImage().pixelColor(60, 30).red() > 80);  // a real picture, not grey
        QCOMPARE(w->panNavBar->geometry(), QRect(120, 360, 412, 41));
        QCOMPARE(w->MoxLine1->geometry(), QRect(0, 0, 412, 1));
        QCOMPARE(w->MoxBitBtn1->geometry(), QRect(8, 8, 81, 25));
        QCOMPARE(w->MoxBitBtn1->text(), "Hilfe anezeigen");
        QCOMPARE(w->btAbort->geometry(), QRect(168, 8, 73, 25));
        QCOMPARE(w->btBack->geometry(), QRect(248, 8, 73, 25));
        QCOMPARE(w->btNext->geometry(), QRect(328, 8, 75, 25));
        // The focus moves from Next to Back to Abort, which matches the right-to-left order of the
        // buttons.
        QCOMPARE(w->btNext->nextInFocusChain(), w->btBack);
        QCOMPARE(w->btBack->nextInFocusChain(), w->btAbort);
        QCOMPARE(buttons(*w), "Weiter next=1 back=0 abort=1");
        QCOMPARE(w->PageState, "LIZENZ");
        QCOMPARE(w->InstallArt, "KORVANA");
        QCOMPARE(w->HelpFile, dir_->file("korvsetup.chm"));
        QCOMPARE(w->HelpContext(), 20);
        // All three install-job pages share the area x 120, y 0, 412 by 360, and only the licence
        // page is visible at the start.
        for (TMoxFrame* page :
             {static_cast<TMoxFrame*>(w->frameLizenz), w->frameInstall, w->frameUpdate})
            QCOMPARE(page->geometry(), QRect(120, 0, 412, 360));
        QVERIFY(!w->frameLizenz->isHidden());
        QVERIFY(w->frameInstall->isHidden());
        QVERIFY(w->frameUpdate->isHidden());
        // The install job never builds the uninstall page, and log_ stays empty because starting
        // the wizard sends no command to any page.
        QVERIFY(!w->frameUninstall);
        QVERIFY(log_.isEmpty());
    }

    // Started as uninstall.exe next to an install record, the wizard builds only the uninstall
    // page and shows it straight away. Back is hidden, and Next reads "Deinstallieren".
    void layoutOfTheUninstallJob() {
        auto w = start("uninstall.exe", "INSTALL");
        QVERIFY(w->Started());
        QCOMPARE(w->windowTitle(), "Deinstalltion Korvana 2.3.4");
        QCOMPARE(w->PageState, "UNINSTALLKORVANA");
        QCOMPARE(buttons(*w), "Deinstallieren next=1 back=1 hidden abort=1");
        QVERIFY(w->frameUninstall && !w->frameUninstall->isHidden());
        QCOMPARE(w->frameUninstall->geometry(), QRect(120, 0, 412, 360));
        QVERIFY(!w->frameLizenz && !w->frameInstall && !w->frameUpdate);
    }

    // The rows show the job choice. The names UnInstall.exe and UNINSTALLER.EXE start the
    // uninstall job and need an INSTALL record; setup.exe and "a" start the install job and need a
    // SYSTEM package with INSTALLART exactly KORVANA. An uninstaller next to a package or a
    // foreign record ends with no message.
    void jobChoiceAndStartErrors_data() {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("section");  // where INSTALLART is written ("" = no setup.inf)
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("state");    // "" = the program ends
        QTest::addColumn<QString>("message");  // first line of the start error, "" = none
        QTest::newRow("no setup.inf") << "setup"
                                      << ""
                                      << ""
                                      << ""
                                      << "Notwendige Installationsdateien nicht vorhanden!";
        QTest::newRow("uninstaller without record")
            << "uninstall.exe"
            << ""
            << ""
            << ""
            << "Notwendige Installationsdateien nicht vorhanden!";
        QTest::newRow("package") << "setup.exe"
                                 << "SYSTEM"
                                 << "KORVANA"
                                 << "LIZENZ"
                                 << "";
        QTest::newRow("setup next to a record") << "setup.exe"
                                                << "INSTALL"
                                                << "KORVANA"
                                                << ""
                                                << "Ungültige Installationsdateien!";
        QTest::newRow("other letter case") << "setup"
                                           << "SYSTEM"
                                           << "korvana"
                                           << ""
                                           << "Ungültige Installationsdateien!";
        QTest::newRow("foreign package") << "setup"
                                         << "SYSTEM"
                                         << "OTHER"
                                         << ""
                                         << "Ungültige Installationsdateien!";
        QTest::newRow("uninstaller next to a package") << "uninstall.exe"
                                                       << "SYSTEM"
                                                       << "KORVANA"
                                                       << ""
                                                       << "";
        QTest::newRow("foreign record") << "UNINSTALL.EXE"
                                        << "INSTALL"
                                        << "FREMD"
                                        << ""
                                        << "";
        QTest::newRow("any letter case") << "UnInstall.exe"
                                         << "INSTALL"
                                         << "KORVANA"
                                         << "UNINSTALLKORVANA"
                                         << "";
        QTest::newRow("longer name") << "UNINSTALLER.EXE"
                                     << "INSTALL"
                                     << "KORVANA"
                                     << "UNINSTALLKORVANA"
                                     << "";
        QTest::newRow("short name") << "a"
                                    << "SYSTEM"
                                    << "KORVANA"
                                    << "LIZENZ"
                                    << "";
    }

    void jobChoiceAndStartErrors() {
        QFETCH(QString, program);
        QFETCH(QString, section);
        QFETCH(QString, kind);
        QFETCH(QString, state);
        QFETCH(QString, message);
        // This is declared before the wizard, so that messages shown during construction are
        // recorded.
        ScriptedMessageAnswers answers;
        auto w = start(program, section, kind);
        // A start that fails leaves Started() false, so only rows with a state can check
        // PageState.
        QCOMPARE(w->Started(), !state.isEmpty());
        if (w->Started()) QCOMPARE(w->PageState, state);
        if (message.isEmpty()) {
            QVERIFY(answers.shown().isEmpty());
        } else {
            QCOMPARE(answers.shown().size(), 1);
            const ShownMessage& m = answers.shown()[0];
            // Every start error has three lines: the reason, an empty line, and the fixed closing
            // line.
            QCOMPARE(m.lines, QStringList({message, "", "Setup kann nicht gestartet werden!"}));
            QCOMPARE(m.params.value("MELDART"), "ERROR");
            QCOMPARE(m.params.value("FOCUSBUTTON"), "CLOSE");
            QCOMPARE(m.params.value("ZENTRIERT"), "J");
            QCOMPARE(m.params.value("DEFAULTICON"), "N");
            QCOMPARE(m.pressed, "CLOSE");
        }
    }

    // A factory that is null and a factory that throws both stop the start. The first case shows
    // the generic three-line message. The throwing factory shows only the exception text in
    // quotes, so the count is two, one per wizard.
    void pageThatCannotBeBuiltEndsTheStart() {
        QVERIFY(WriteIniValue(dir_->file("setup.inf"), "SYSTEM", "INSTALLART", "KORVANA"));
        ScriptedMessageAnswers answers;
        TWizardPages missing = pages();
        missing.CreateUpdatePage = nullptr;
        Tfrmmain w1(missing, dir_->file("setup"));
        QVERIFY(!w1.Started());
        TWizardPages raising = pages();
        raising.CreateInstallPage = [](QWidget*) -> TMoxFrame* {
            throw Exception("Kein Speicher");
        };
        Tfrmmain w2(raising, dir_->file("setup"));
        QVERIFY(!w2.Started());
        QCOMPARE(answers.shown().size(), 2);
        QCOMPARE(answers.shown()[0].lines,
                 QStringList({"Die Seiten des Setupprogramms konnten nicht aufgebaut werden.", "",
                              "Setup kann nicht gestartet werden!"}));
        QCOMPARE(answers.shown()[1].lines, QStringList({"'Kein Speicher'"}));
        // No page at all: one message, and no page is built after the first that failed.
        answers.clearShown();
        // Only CreateUpdatePage is set. The install factory is null and stops the build before the
        // update factory runs, so update_ stays null and one message appears.
        TWizardPages none;
        none.CreateUpdatePage = [this](QWidget* o) {
            return update_ = new ScriptPage(o, "update", &log_);
        };
        Tfrmmain w3(none, dir_->file("setup"));
        QVERIFY(!w3.Started());
        QCOMPARE(answers.shown().size(), 1);
        QVERIFY(!update_);
    }

    // Without the tick, Next sends MODUS=GET_ACCEPT_LIZENZ to the licence page. The page answers
    // False, the wizard shows the refusal and stays on the licence page with its buttons
    // unchanged.
    void licenceRefusedStays() {
        ScriptedMessageAnswers answers;
        auto w = start("setup");
        w->btNext->click();
        QCOMPARE(answers.shown().size(), 1);
        QCOMPARE(answers.shown()[0].lines,
                 QStringList({"Lizenzbedinngungen wurden nicht akzeptiert.", "",
                              "Installation nicht möglich!"}));
        QCOMPARE(answers.shown()[0].params.value("MELDART"), "ERROR");
        QCOMPARE(w->PageState, "LIZENZ");
        QVERIFY(!w->frameLizenz->isHidden());
        QCOMPARE(buttons(*w), "Weiter next=1 back=0 abort=1");
        QCOMPARE(w->frameLizenz->MoxAdvSet().InParams, StringList{"MODUS=GET_ACCEPT_LIZENZ"});
        QCOMPARE(w->frameLizenz->MoxAdvSet().OutParams, StringList{"GET_ACCEPT_LIZENZ=False"});
    }

    // With no InstallExe the wizard sends no command to the install page, so log_ stays empty.
    // Back returns to the licence page and keeps the tick, and unticking makes the next Next
    // refuse again.
    void licenceToInstallPageAndBack() {
        ScriptedMessageAnswers answers;
        auto w = pastLicence("");
        QVERIFY(answers.shown().isEmpty());
        QCOMPARE(w->PageState, "INSTALLKORVANA");
        QVERIFY(w->frameLizenz->isHidden());
        QVERIFY(!w->frameInstall->isHidden());
        QCOMPARE(buttons(*w), "Installieren next=1 back=1 abort=1");
        QVERIFY(log_.isEmpty());  // no command for the install options page
        w->btBack->click();
        QCOMPARE(w->PageState, "LIZENZ");
        QVERIFY(!w->frameLizenz->isHidden());
        QVERIFY(w->frameInstall->isHidden());
        QCOMPARE(buttons(*w), "Weiter next=1 back=0 abort=1");
        QVERIFY(w->frameLizenz->chk_lizenz->isChecked());  // the tick stays
        // Unticked again: refused.
        w->frameLizenz->chk_lizenz->setChecked(false);
        w->btNext->click();
        QCOMPARE(answers.shown().size(), 1);
        QCOMPARE(w->PageState, "LIZENZ");
    }

    // Moving to the update page sends DOSETAKTION_UPDATE while Back is still disabled, as on the
    // licence page. After Back, the next Next reads the registry again, so a deleted InstallExe
    // now leads to the install page.
    void licenceToUpdatePageAndBack() {
        auto w = pastLicence(installation());
        QCOMPARE(w->PageState, "UPDATEKORVANA");
        QVERIFY(!w->frameUpdate->isHidden());
        QVERIFY(w->frameInstall->isHidden());
        QCOMPARE(buttons(*w), "Aktualisieren next=1 back=1 abort=1");
        QCOMPARE(log_,
                 QStringList({"update: MODUS=DOSETAKTION_UPDATE [next=1 back=0 abort=1 help=1]"}));
        w->btBack->click();
        QCOMPARE(w->PageState, "LIZENZ");
        QVERIFY(w->frameUpdate->isHidden());
        QCOMPARE(buttons(*w), "Weiter next=1 back=0 abort=1");
        // The next Next decides again from the registry.
        setInstallExe("");
        w->btNext->click();
        QCOMPARE(w->PageState, "INSTALLKORVANA");
    }

    // An installation exists only where InstallExe names a folder with an install record of
    // this product; anywhere else Next leads to the install options page with that folder.
    void existenceNeedsARecordOfThisProduct_data() {
        // "-" creates no folder at all, while an empty section creates the folder without a
        // setup.inf.
        QTest::addColumn<QString>("section");  // where INSTALLART is written; "-" = no folder
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("separator");  // InstallExe ends with '/'
        QTest::addColumn<QString>("state");
        QTest::newRow("record of ours") << "INSTALL"
                                        << "KORVANA" << true << "UPDATEKORVANA";
        QTest::newRow("without separator") << "INSTALL"
                                           << "KORVANA" << false << "UPDATEKORVANA";
        QTest::newRow("folder gone") << "-"
                                     << "" << true << "INSTALLKORVANA";
        QTest::newRow("folder without record") << ""
                                               << "" << true << "INSTALLKORVANA";
        QTest::newRow("a package, no record") << "SYSTEM"
                                              << "KORVANA" << true << "INSTALLKORVANA";
        QTest::newRow("record of another kind") << "INSTALL"
                                                << "ANDERS" << true << "INSTALLKORVANA";
        QTest::newRow("letter case") << "INSTALL"
                                     << "korvana" << true << "INSTALLKORVANA";
    }

    void existenceNeedsARecordOfThisProduct() {
        QFETCH(QString, section);
        QFETCH(QString, kind);
        QFETCH(bool, separator);
        QFETCH(QString, state);
        QString folder = dir_->file("Korvana") + '/';
        if (section != "-") QVERIFY(QDir().mkpath(folder));
        if (section != "-" && !section.isEmpty()) {
            QVERIFY(WriteIniValue(folder + "setup.inf", section, "INSTALLART", kind));
        }
        // The separator is removed only after the record is written, so the record exists but
        // InstallExe names the folder without a trailing '/'.
        if (!separator) folder.chop(1);
        ScriptedMessageAnswers answers;
        auto w = pastLicence(folder);
        QVERIFY(answers.shown().isEmpty());
        QCOMPARE(w->PageState, state);
        if (state == "UPDATEKORVANA") {
            QCOMPARE(log_, QStringList({"update: MODUS=DOSETAKTION_UPDATE [next=1 back=0 abort=1 "
                                        "help=1]"}));
            return;
        }
        QVERIFY(!w->frameInstall->isHidden());
        QVERIFY(w->frameUpdate->isHidden());
        QCOMPARE(buttons(*w), "Installieren next=1 back=1 abort=1");
        // The remembered folder is filled in for the new installation.
        QCOMPARE(log_, QStringList({"install: SETUPART=KORVANA,MODUS=SETINSTALLDIR,INSTALLDIR=" +
                                    folder + " [next=1 back=0 abort=1 help=1]"}));
    }

    // ERROR=True and ERROR=1 finish the install. The rows with false, lower case, an unreadable
    // value or no answer keep the wizard open without a message. Only the page's exception leads
    // to a reported message.
    void installRun_data() {
        QTest::addColumn<QStringList>("answer");
        QTest::addColumn<bool>("finished");
        QTest::addColumn<bool>("reported");  // an error escaped the page and was reported
        QTest::newRow("succeeded") << QStringList{"ERROR=True"} << true << false;
        QTest::newRow("succeeded, number") << QStringList{"ERROR=1"} << true << false;
        QTest::newRow("failed") << QStringList{"ERROR=False"} << false << false;
        QTest::newRow("failed, lower case") << QStringList{"error=false"} << false << false;
        QTest::newRow("unreadable") << QStringList{"ERROR=vielleicht"} << false << false;
        QTest::newRow("no answer") << QStringList{} << false << false;
        QTest::newRow("page raised an error") << QStringList{"THROW"} << false << true;
    }

    void installRun() {
        QFETCH(QStringList, answer);
        QFETCH(bool, finished);
        QFETCH(bool, reported);
        ScriptedMessageAnswers answers;
        auto w = pastLicence("");
        // "THROW" is not a real answer; it turns into throwOn, so that STARTINSTALL raises an
        // exception instead of answering.
        if (answer == QStringList{"THROW"})
            install_->throwOn = "STARTINSTALL";
        else
            install_->answers["STARTINSTALL"] = answer;
        w->btNext->click();
        // During STARTINSTALL Next, Back and Abort are all disabled and only Help stays enabled,
        // so the user cannot leave the page mid-run.
        QCOMPARE(
            log_,
            QStringList(
                {"install: SETUPART=KORVANA,MODUS=STARTINSTALL [next=0 back=0 abort=0 help=1]"}));
        QCOMPARE(w->Finished(), finished);
        if (finished) {
            QCOMPARE(answers.shown().size(), 1);
            QCOMPARE(answers.shown()[0].lines,
                     QStringList({"Installation erfolgreich beendet.", "",
                                  "Installationsprogramm wird verlassen"}));
            QCOMPARE(answers.shown()[0].params.value("MELDART"), "INFORMATION");
        } else {
            QCOMPARE(answers.shown().size(), reported ? 1 : 0);
            if (reported) QCOMPARE(answers.shown()[0].lines, QStringList({"'Seite kaputt'"}));
            QCOMPARE(w->PageState, "INSTALLKORVANA");
            // After any failure the wizard returns to the install page and enables the three
            // buttons again, so the user can retry.
            QCOMPARE(buttons(*w), "Installieren next=1 back=1 abort=1");
        }
    }

    // DOGETAKTION asks the update page for the user's choice. UPDATE runs STARTUPDATE and closes
    // only on ERROR=True. INSTALL switches to the install page with SETINSTALLDIR, and DEINSTALL
    // opens the uninstaller and closes. Every other answer, including lower case, stays on the
    // update page.
    void updateChoices_data() {
        QTest::addColumn<QStringList>("aktion");
        QTest::addColumn<QStringList>("error");
        QTest::addColumn<QString>("state");  // "" = the wizard closed
        QTest::addColumn<QString>("buttons");
        QTest::addColumn<QStringList>("commands");
        const QString get =
            "update: SETUPART=KORVANA,MODUS=DOGETAKTION [next=0 back=0 abort=0 help=1]";
        const QString run =
            "update: SETUPART=KORVANA,MODUS=STARTUPDATE [next=0 back=0 abort=0 help=1]";
        QTest::newRow("update succeeded")
            << QStringList{"AKTION=UPDATE"} << QStringList{"ERROR=True"} << ""
            << "" << QStringList{get, run};
        QTest::newRow("update failed")
            << QStringList{"AKTION=UPDATE"} << QStringList{"ERROR=False"} << "UPDATEKORVANA"
            << "Aktualisieren next=1 back=1 abort=1" << QStringList{get, run};
        QTest::newRow("update unreadable")
            << QStringList{"AKTION=UPDATE"} << QStringList{} << "UPDATEKORVANA"
            << "Aktualisieren next=1 back=1 abort=1" << QStringList{get, run};
        QTest::newRow("new installation")
            << QStringList{"AKTION=INSTALL"} << QStringList{} << "INSTALLKORVANA"
            << "Installieren next=1 back=1 abort=1"
            << QStringList{get,
                           "install: SETUPART=KORVANA,MODUS=SETINSTALLDIR,INSTALLDIR=%1 "
                           "[next=0 back=0 abort=0 help=1]"};
        QTest::newRow("removal") << QStringList{"AKTION=DEINSTALL"} << QStringList{} << ""
                                 << "" << QStringList{get};
        QTest::newRow("unknown choice")
            << QStringList{"AKTION=SPAETER"} << QStringList{} << "UPDATEKORVANA"
            << "Aktualisieren next=1 back=1 abort=1" << QStringList{get};
        QTest::newRow("no choice") << QStringList{} << QStringList{} << "UPDATEKORVANA"
                                   << "Aktualisieren next=1 back=1 abort=1" << QStringList{get};
        QTest::newRow("choice in lower case")
            << QStringList{"AKTION=update"} << QStringList{} << "UPDATEKORVANA"
            << "Aktualisieren next=1 back=1 abort=1" << QStringList{get};
    }

    void updateChoices() {
        QFETCH(QStringList, aktion);
        QFETCH(QStringList, error);
        QFETCH(QString, state);
        QFETCH(QString, buttons);
        QFETCH(QStringList, commands);
        ScriptedMessageAnswers answers;
        const QString folder = installation();
        auto w = pastLicence(folder);
        // This drops the DOSETAKTION_UPDATE entry from reaching the update page, so log_ holds
        // only the commands of this Next.
        log_.clear();
        update_->answers["DOGETAKTION"] = aktion;
        update_->answers["STARTUPDATE"] = error;
        w->btNext->click();
        for (QString& command : commands) command.replace("%1", folder);
        QCOMPARE(log_, commands);
        QCOMPARE(w->Finished(), state.isEmpty());
        if (!state.isEmpty()) {
            QCOMPARE(w->PageState, state);
            // this-> is needed because the local QString buttons hides the member function of the
            // same name.
            QCOMPARE(this->buttons(*w), buttons);
            QVERIFY(answers.shown().isEmpty());
        }
        if (state == "INSTALLKORVANA") {
            QVERIFY(w->frameUpdate->isHidden());
            QVERIFY(!w->frameInstall->isHidden());
            w->btBack->click();  // Back leads to the licence page, also from here
            QCOMPARE(w->PageState, "LIZENZ");
            QVERIFY(w->frameInstall->isHidden());
            QVERIFY(!w->frameLizenz->isHidden());
        }
        if (aktion == QStringList{"AKTION=DEINSTALL"}) {
            // Removal starts folder + "uninstall.exe" through ShellOpen and closes without any
            // message of its own.
            QCOMPARE(opened_, QStringList({folder + "uninstall.exe"}));
            QVERIFY(answers.shown().isEmpty());
        } else {
            QVERIFY(opened_.isEmpty());
        }
        if (error == QStringList{"ERROR=True"}) {
            QCOMPARE(answers.shown().size(), 1);
            QCOMPARE(answers.shown()[0].lines,
                     QStringList({"Aktualisierung erfolgreich beendet.", "",
                                  "Installationsprogramm wird verlassen"}));
        }
    }

    // What a successful update could not remove is named after the success message.
    void updateNamesWhatItCouldNotRemove() {
        // NOTREMOVED is a comma list. After the success message, a second message shows each path
        // on its own line, followed by a hint to delete them manually.
        ScriptedMessageAnswers answers;
        auto w = pastLicence(installation());
        update_->answers["DOGETAKTION"] = QStringList{"AKTION=UPDATE"};
        update_->answers["STARTUPDATE"] =
            QStringList{"ERROR=True", "NOTREMOVED=/opt/Korvana.$$$,/srv/KORVANA.FDB.alt.bak"};
        w->btNext->click();
        QVERIFY(w->Finished());
        QCOMPARE(answers.shown().size(), 2);
        QCOMPARE(answers.shown()[0].lines.value(0), "Aktualisierung erfolgreich beendet.");
        QCOMPARE(answers.shown()[1].lines,
                 QStringList({"Folgendes wird nicht mehr benötigt, konnte aber nicht entfernt "
                              "werden:",
                              "/opt/Korvana.$$$", "/srv/KORVANA.FDB.alt.bak", "",
                              "Sie können es jetzt manuell löschen."}));
    }

    // InstallExe is registered without a trailing '/'; the wizard still builds
    // folder/uninstall.exe with exactly one separator.
    void removalAddsAMissingSeparator() {
        const QString folder = installation();
        auto w = pastLicence(folder.chopped(1));
        update_->answers["DOGETAKTION"] = QStringList{"AKTION=DEINSTALL"};
        w->btNext->click();
        QCOMPARE(opened_, QStringList({folder + "uninstall.exe"}));
    }

    void removalThatCannotStartStays() {
        ScriptedMessageAnswers answers;
        // The record is there, its uninstall.exe is not.
        const QString folder = installation();
        setInstallExe(folder);
        QVERIFY(WriteIniValue(dir_->file("setup.inf"), "SYSTEM", "INSTALLART", "KORVANA"));
        // This wizard is built directly instead of through start(), so the real ShellOpen runs.
        // uninstall.exe does not exist, the launch fails, the message names the path as "( path
        // )", and the wizard stays on the update page.
        Tfrmmain real(pages(), dir_->file("setup"));  // starts programs for real
        auto* w = &real;
        w->frameLizenz->chk_lizenz->setChecked(true);
        w->btNext->click();
        // The update page was built in the constructor, so update_ is valid here. The choice is
        // scripted after the first Next, whose DOSETAKTION_UPDATE needed no answer.
        update_->answers["DOGETAKTION"] = QStringList{"AKTION=DEINSTALL"};
        w->btNext->click();
        QVERIFY(!w->Finished());
        QCOMPARE(answers.shown().size(), 1);
        QVERIFY(answers.shown()[0].lines.contains("( " + folder + "uninstall.exe )"));
        QCOMPARE(w->PageState, "UPDATEKORVANA");
        QCOMPARE(buttons(*w), "Aktualisieren next=1 back=1 abort=1");
    }

    // SendParams reaches the wizard itself. CAPTION_BTNEXT replaces the Next caption, which was
    // "Aktualisieren", and any other AKTION leaves the caption unchanged. Neither command puts an
    // answer into the wizard's OutParams.
    void nextCaptionFromTheUpdatePage() {
        auto w = pastLicence(installation());
        w->SendParams(StringList{"AKTION=CAPTION_BTNEXT", "CAPTION=Weiter"});
        QCOMPARE(w->btNext->text(), "Weiter");
        w->SendParams(StringList{"AKTION=OTHER", "CAPTION=Nein"});
        QCOMPARE(w->btNext->text(), "Weiter");
        QVERIFY(w->MoxAdvSet().OutParams.isEmpty());
    }

    // A non-empty TRASHED value adds three lines naming the Trash folder in parentheses, while an
    // empty TRASHED value adds none.
    void uninstallRun_data() {
        QTest::addColumn<QStringList>("answer");
        QTest::addColumn<bool>("finished");
        QTest::addColumn<QStringList>("trashNote");  // lines about the Datenbank folder
        QTest::newRow("succeeded")
            << QStringList{"ERROR=True", "TRASHED="} << true << QStringList{};
        QTest::newRow("succeeded, database in the Trash")
            << QStringList{"ERROR=True", "TRASHED=/home/u/.Trash-1000/files/Datenbank.2"} << true
            << QStringList{"Der Ordner Datenbank mit Ihren Daten liegt jetzt im Papierkorb:",
                           "(/home/u/.Trash-1000/files/Datenbank.2)", ""};
        QTest::newRow("failed") << QStringList{"ERROR=False"} << false << QStringList{};
        QTest::newRow("unreadable") << QStringList{} << false << QStringList{};
    }

    void uninstallRun() {
        QFETCH(QStringList, answer);
        QFETCH(bool, finished);
        QFETCH(QStringList, trashNote);
        ScriptedMessageAnswers answers;
        auto w = start("uninstall.exe", "INSTALL");
        uninstall_->answers["STARTUNINSTALL"] = answer;
        w->btNext->click();
        // During STARTUNINSTALL Next and Abort are disabled. Back keeps its enabled flag, since it
        // stays hidden throughout this job.
        QCOMPARE(log_, QStringList({"uninstall: SETUPART=KORVANA,MODUS=STARTUNINSTALL [next=0 "
                                    "back=1 abort=0 help=1]"}));
        QCOMPARE(w->Finished(), finished);
        if (finished) {
            QCOMPARE(answers.shown().size(), 1);
            // The closing lines name the uninstaller's own folder with a trailing '/', here dir_
            // itself, because the program was started as dir_/uninstall.exe.
            QCOMPARE(answers.shown()[0].lines,
                     QStringList({"Deinstallation erfolgreich beendet.", ""}) + trashNote +
                         QStringList({"Sie können das Verzeichnis", "(" + dir_->path() + "/)",
                                      "jetzt manuell löschen", "",
                                      "Deinstallationsprogramm wird verlassen"}));
            QCOMPARE(answers.shown()[0].params.value("MELDART"), "INFORMATION");
        } else {
            // The page has shown its own messages; the user may try again or abort.
            QVERIFY(answers.shown().isEmpty());
            QCOMPARE(buttons(*w), "Deinstallieren next=1 back=1 hidden abort=1");
        }
    }

    void failedUninstallRunThatRemovedSomethingCloses_data() {
        QTest::addColumn<QString>("trashed");
        QTest::addColumn<QStringList>("trashNote");
        QTest::newRow("database folder empty or kept") << "" << QStringList{};
        QTest::newRow("database in the Trash")
            << "/k/Trash/files/Datenbank"
            << QStringList{"Der Ordner Datenbank mit Ihren Daten liegt jetzt im Papierkorb:",
                           "(/k/Trash/files/Datenbank)", ""};
    }

    // ERROR=False together with REMOVED=True still closes, with a WARNING. NOTREMOVED is read as
    // comma text with quotes, so "\"/k/a, b\"" becomes the single entry "/k/a, b" and not two
    // entries.
    void failedUninstallRunThatRemovedSomethingCloses() {
        // The record and the registry entries are gone: a second run could only fail.
        QFETCH(QString, trashed);
        QFETCH(QStringList, trashNote);
        ScriptedMessageAnswers answers;
        auto w = start("uninstall.exe", "INSTALL");
        uninstall_->answers["STARTUNINSTALL"] = QStringList{
            "ERROR=False", "REMOVED=True", "NOTREMOVED=/k/etc/,\"/k/a, b\"", "TRASHED=" + trashed};
        w->btNext->click();
        QVERIFY(w->Finished());
        QCOMPARE(answers.shown().size(), 1);
        QCOMPARE(
            answers.shown()[0].lines,
            QStringList({"Deinstallation nicht vollständig beendet.", "",
                         "Folgendes konnte nicht entfernt werden:", "/k/etc/", "/k/a, b", ""}) +
                trashNote +
                QStringList({"Sie können das Verzeichnis", "(" + dir_->path() + "/)",
                             "jetzt manuell löschen", "",
                             "Deinstallationsprogramm wird verlassen"}));
        QCOMPARE(answers.shown()[0].params.value("MELDART"), "WARNING");
    }

    // Without TRASHED the lines are: the success line, an empty line, "Sie können das Verzeichnis"
    // and then the folder. Index 3 therefore holds "(dir/)", and the quote in the name has to stay
    // in it as written.
    void closingMessageKeepsAQuoteInTheDirectory() {
        const QString dir = dir_->file("Kor\"vana");
        QVERIFY(QDir().mkpath(dir));
        QVERIFY(WriteIniValue(dir + "/setup.inf", "INSTALL", "INSTALLART", "KORVANA"));
        ScriptedMessageAnswers answers;
        // This is built directly, because the program lies in a subfolder and not in dir_. No
        // ShellOpen is used on this path.
        Tfrmmain w(pages(), dir + "/uninstall.exe");
        uninstall_->answers["STARTUNINSTALL"] = QStringList{"ERROR=True"};
        w.btNext->click();
        QCOMPARE(answers.shown().size(), 1);
        QCOMPARE(answers.shown()[0].lines.value(3), "(" + dir + "/)");
    }

    // An empty answer stands for closing the question without pressing a button.
    void abortAsksFirst_data() {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("question");
        QTest::newRow("install, no") << "setup"
                                     << "NO"
                                     << "Installation wirklich abbrechen?";
        QTest::newRow("install, close box") << "setup"
                                            << ""
                                            << "Installation wirklich abbrechen?";
        QTest::newRow("install, yes") << "setup"
                                      << "YES"
                                      << "Installation wirklich abbrechen?";
        QTest::newRow("uninstall, yes") << "uninstall.exe"
                                        << "YES"
                                        << "Deinstallation wirklich abbrechen?";
    }

    // Abort asks first, with Ja and Nein and the focus on Nein. Only YES ends the wizard, and in
    // every case the buttons look as they did before the question.
    void abortAsksFirst() {
        QFETCH(QString, program);
        QFETCH(QString, answer);
        QFETCH(QString, question);
        // The scripted list gives the button pressed for each message in turn.
        ScriptedMessageAnswers answers({answer});
        auto w = start(program, program == "setup" ? "SYSTEM" : "INSTALL");
        const QString before = buttons(*w);
        w->btAbort->click();
        QCOMPARE(answers.shown().size(), 1);
        const StringList& p = answers.shown()[0].params;
        QCOMPARE(answers.shown()[0].lines, QStringList{question});
        QCOMPARE(p.value("MELDART"), "CONFIRMATION");
        QCOMPARE(p.value("ANZEIGEBUTTON"), "\"YES;Ja\",\"NO;Nein\"");
        QCOMPARE(p.value("FOCUSBUTTON"), "NO");
        QCOMPARE(w->Finished(), answer == "YES");
        QCOMPARE(buttons(*w), before);
    }

    // A close from outside goes through the same question. The first answer, NO, makes close()
    // return false and keeps the window visible, and the second answer, YES, lets it close.
    void closingFromOutsideGoesThroughAbort() {
        ScriptedMessageAnswers answers({"NO", "YES"});
        auto w = start("setup");
        w->show();
        QVERIFY(!w->close());
        QVERIFY(w->isVisible());
        QVERIFY(w->close());
        QCOMPARE(answers.shown().size(), 2);
        QVERIFY(w->Finished());
    }

    // The help file is copied next to the program, where the wizard looks for korvsetup.chm. The
    // help button opens a THelpViewer child on the topic for the current state, and the same
    // viewer follows the wizard to the install page.
    void helpShowsTheTopicOfTheState() {
        QVERIFY(QFile::copy(qEnvironmentVariable("KORV_BINARY_DIR") + "/app/korvsetup.chm",
                            dir_->file("korvsetup.chm")));
        auto w = start("setup");
        struct Step {
            int context;
            QString topic;
        };
        w->MoxBitBtn1->click();
        auto* viewer = w->findChild<THelpViewer*>();
        QVERIFY(viewer);
        QVERIFY(viewer->isVisible());
        QCOMPARE(viewer->CurrentTopic(), "/lizenz.htm");
        QVERIFY(
            viewer->Browser()->toPlainText().contains("Lizenzbedingungen gelesen und akzeptiert"));
        QCOMPARE(viewer->windowTitle(), "Lizenzvereinbarung");
        w->frameLizenz->chk_lizenz->setChecked(true);
        w->btNext->click();
        w->MoxBitBtn1->click();
        QCOMPARE(viewer->CurrentTopic(), "/installation.htm");
        QVERIFY(viewer->Browser()->toPlainText().contains("Installationsverzeichnis"));
        // The topics for the other states, straight from the file.
        THelpViewer direct(dir_->file("korvsetup.chm"));
        for (const Step& s : {Step{20, "/setup.htm"}, Step{100, "/aktualisierung.htm"},
                              Step{90, "/deinstallation.htm"}}) {
            QVERIFY(direct.ShowContext(s.context));
            QCOMPARE(direct.CurrentTopic(), s.topic);
        }
        QVERIFY(!direct.ShowContext(77));
        // Links between the topics work.
        emit direct.Browser()->anchorClicked(QUrl("lizenz.htm"));
        QCOMPARE(direct.CurrentTopic(), "/lizenz.htm");
    }

    // The visible page's own context comes first, for example 50 on the install page or 30 on the
    // licence page. When no page is visible, the form's own context 20 is used.
    void f1ShowsTheVisiblePagesContext() {
        auto w = pastLicence("");
        w->frameInstall->SetHelpContext(50);
        QCOMPARE(w->ContextOfVisiblePage(), 50);
        w->btBack->click();
        QCOMPARE(w->ContextOfVisiblePage(), 30);
        w->frameLizenz->hide();  // no page with a context: the form's own
        QCOMPARE(w->ContextOfVisiblePage(), 20);
    }

    // No help file is copied here, so the help button shows a message naming the expected path in
    // parentheses. The uninstall state's context is 90.
    void helpFileMissing() {
        ScriptedMessageAnswers answers;
        auto w = start("uninstall.exe", "INSTALL");
        w->MoxBitBtn1->click();
        QCOMPARE(answers.shown().size(), 1);
        QVERIFY(answers.shown()[0].lines.contains("(" + dir_->file("korvsetup.chm") + ")"));
        QCOMPARE(w->HelpContextOfState(), 90);
    }

    // Damaged help files (found by fuzzing: chmlib divides by zero or asks for gigabytes) are
    // refused; chmlib's fault ends its reading child, never the setup.
    void damagedHelpFileIsNotOpened() {
        // The damaged files are read from the source tree. The check that the list is not empty
        // keeps the loop from passing with nothing in it.
        const QDir damaged(qEnvironmentVariable("KORV_SOURCE_DIR") +
                           "/tests/app/support/damaged-help");
        const QStringList files = damaged.entryList({"*.chm"}, QDir::Files);
        QVERIFY(!files.isEmpty());
        for (const QString& name : files) {
            // Each file must fail twice, once when opened directly and once through the viewer,
            // and QVERIFY2 names the file that did not.
            QVERIFY2(!TChmFile(damaged.filePath(name)).isOpen(), qPrintable(name));
            THelpViewer viewer(damaged.filePath(name));
            QVERIFY2(!viewer.ShowContext(20), qPrintable(name));
        }
    }

    // The page's text starts with the title and two empty lines. Each numbered heading is found
    // after the previous one, because the search starts at the last index, and each is followed by
    // an empty line and then text.
    void licencePage() {
        TframeKorvanaLizenz page;
        QCOMPARE(page.HelpContext(), 30);
        QCOMPARE(page.Memo1->geometry(), QRect(8, 8, 393, 321));
        QCOMPARE(page.chk_lizenz->geometry(), QRect(8, 336, 385, 17));
        QCOMPARE(page.chk_lizenz->text(), "Lizenzbedingungen gelesen und akzeptiert");
        QVERIFY(page.Memo1->isReadOnly());
        const QStringList text = page.Memo1->toPlainText().split('\n');
        QCOMPARE(text.mid(0, 3), QStringList({"Lizenzvereinbarungen", "", ""}));
        int at = 3;
        for (const char* heading :
             {"1.) Nutzungserlaubnis", "2.) Reproduktion und Weitervertrieb",
              "3.) Beschränkte Gewährleistung", "4.) Sonstige Bestimmungen"}) {
            at = text.indexOf(QString::fromUtf8(heading), at);
            QVERIFY2(at > 0, heading);
            QCOMPARE(text.value(at + 1), "");
            QVERIFY(!text.value(at + 2).isEmpty());
        }
        page.SendParams(StringList{"MODUS=OTHER"});
        QVERIFY(page.MoxAdvSet().OutParams.isEmpty());
        page.chk_lizenz->setChecked(true);
        page.SendParams(StringList{"MODUS=GET_ACCEPT_LIZENZ"});
        QCOMPARE(page.MoxAdvSet().OutParams, StringList{"GET_ACCEPT_LIZENZ=True"});
        // The lower-case MODUS is not recognised, and the True answer from the command before is
        // gone. Each command therefore starts with an empty OutParams.
        page.SendParams(StringList{"MODUS=get_accept_lizenz"});
        QVERIFY(page.MoxAdvSet().OutParams.isEmpty());
    }
};

// QTEST_MAIN creates the application and runs every private slot. The moc include is needed
// because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(WizardTest)
#include "Wizard_guitest.moc"
