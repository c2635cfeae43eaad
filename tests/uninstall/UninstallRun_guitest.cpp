// The uninstall run on installations made in a temporary folder: what it removes, what it
// leaves, its status and progress, its messages, and a tampered install record.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <stdexcept>

#include "support/Installation.h"
#include "ui/Ask.h"
#include "ui/FMoxMessageDlg.h"
#include "uninstall/UninstallRun.h"
#include "util/IniFile.h"

namespace {

// Records what a run reports; may throw at a chosen position.
class RecordingProgress : public RunProgress {
  public:
    void setStatus(const QString& text) override { statuses.append(text); }
    void setRange(int minimum, int maximum) override { ranges.append({minimum, maximum}); }
    // The position is recorded before the throw, so the position that throws still appears in
    // positions; with no error set it never throws.
    void setPosition(int position) override {
        positions.append(position);
        if (position == throwAt && throwError) throwError();
    }
    // Does nothing, so no events are handled while a recorded run goes on.
    void processMessages() override {}

    QStringList statuses;
    QList<QPair<int, int>> ranges;
    QList<int> positions;
    int throwAt = -1;
    std::function<void()> throwError;
};

// An ask sink that records what it is asked (key, kind, buttons key, args) and presses the focus
// button.
class RecordingAsk : public Ask {
  public:
    // Records kind as a number and the arguments joined with '|', as in "path|drei" below, and
    // answers as if the focus button were pressed, so the run goes on.
    int message(const char* key, const QStringList& args, int kind, const char* buttonsKey,
                const QString& focusButton) override {
        asked.append({key, QString::number(kind), buttonsKey, args.join('|')});
        return ButtonResultOf(focusButton);
    }
    // Records only the title key and answers an empty name, as when no file is chosen.
    QString chooseFileToWrite(const char* titleKey, const char*) override {
        asked.append({titleKey});
        return QString();
    }

    QList<QStringList> asked;
};

class UninstallRunTest : public ::testing::Test {
  protected:
    // Runs over the installation with setupArt; answers the run's result.
    bool runUninstall(const QString& setupArt = "KORVANA") {
        // The callback sets started; the tests expect it set after an accepted record and unset
        // after a refused one.
        UninstallRun run({inst.dir, setupArt, [this] { started = true; }}, progress, ask);
        const bool ok = run.run();
        // The results are read after run() returns; the tests compare these copies.
        removed = run.removedAnything();
        notRemoved = run.notRemoved();
        trashed = run.trashedDatabase();
        return ok;
    }

    Installation inst;
    ScriptedMessageAnswers answers;
    // Declared after answers, so it is destroyed first; what it shows is read back from answers.
    DialogAsk ask;
    RecordingProgress progress;
    bool started = false;
    bool removed = false;
    QStringList notRemoved;
    QString trashed;
};

// How the run names the registry entries it could not remove.
const QString kInstallExeShown = "HKEY_LOCAL_MACHINE\\Software\\Korvana\\InstallExe";
// The removal entry of the setup kind KORVANA, named with its full key.
const QString kRemovalEntryShown =
    "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\KORVANA";

TEST_F(UninstallRunTest, RemovesEverythingTheInstallationLeftAndKeepsTheUninstaller) {
    inst.makeComplete();
    writeFile(inst.dir + "Eigene Notizen.txt", "vom Benutzer");

    ASSERT_TRUE(runUninstall());
    EXPECT_TRUE(answers.shown().isEmpty()) << answers.texts().join('\n').toStdString();
    EXPECT_TRUE(removed && started);
    // Only the user's own file and the uninstaller stay in the installation folder.
    EXPECT_EQ(inst.remaining(), QStringList({"Eigene Notizen.txt", "uninstall.exe"}));
    EXPECT_FALSE(QFileInfo::exists(inst.desktop + "/Korvana.lnk"));
    EXPECT_FALSE(QFileInfo::exists(inst.group));
    // The database folder held a file, so it was moved to the Trash with its content rather than
    // deleted.
    EXPECT_EQ(readFile(inst.trashed("Datenbank/KORVANA.FDB")), "db");
    EXPECT_EQ(trashed, inst.trashed("Datenbank"));
    EXPECT_TRUE(Installation::installExe().isEmpty());
    EXPECT_TRUE(Installation::removalEntry().isEmpty());

    // FILECOUNT=3 with uninstall.exe second: positions 1 and 3, then 1 for the record.
    EXPECT_EQ(progress.ranges, (QList<QPair<int, int>>{{0, 3}}));
    // The first 0 comes before any file is deleted.
    EXPECT_EQ(progress.positions, QList<int>({0, 1, 3, 1}));
    const QString d = inst.dir;
    // The order the run follows: listed files by name, the desktop, start menu and uninstall
    // links, the program group, the database folder, etc with its settings file, and the record
    // last; directory statuses carry the full path.
    EXPECT_EQ(
        progress.statuses,
        QStringList({"Deinstallation wird vorbereitet...", "Lösche Datei (korvana.exe)...",
                     "Lösche Datei (VERSION.TXT)...", "Lösche Datei (Korvana.lnk)...",
                     "Lösche Datei (Korvana.lnk)...", "Lösche Datei (Uninstall.lnk)...",
                     "Lösche Verzeichnis (" + inst.group + ")...",
                     "Lösche Verzeichnis (" + d + "Datenbank)...",
                     "Lösche Datei (" + d + "etc/settings.dat)...",
                     "Lösche Verzeichnis (" + d + "etc/)...", "Lösche Datei (setup.inf)..."}));
}

TEST_F(UninstallRunTest, WithoutLinksAnEmptyDatabaseFolderAMissingFileAndAStaleEntry) {
    inst.addFile("korvana.exe");
    // Listed but never written, so the file is missing; the run shows no message for it.
    inst.listPath(inst.dir + "gibt-es-nicht.dll");
    QDir().mkpath(inst.dir + "Datenbank");
    inst.finish();
    // An entry above FILECOUNT, left by an earlier installation with more files, is not read.
    writeFile(inst.dir + "alt.dll", "alt");
    ASSERT_TRUE(WriteIniValue(inst.record.path(), "INSTALL", "FILE_3", inst.dir + "alt.dll"));

    ASSERT_TRUE(runUninstall());
    EXPECT_TRUE(answers.shown().isEmpty());
    // alt.dll stays, which shows that FILE_3 above FILECOUNT was not read.
    EXPECT_EQ(inst.remaining(), QStringList({"alt.dll"}));
    // An empty folder is removed, not trashed.
    EXPECT_FALSE(QFileInfo::exists(inst.trashed("Datenbank")));
    EXPECT_TRUE(trashed.isEmpty());
    // The link steps show their status and remove nothing.
    EXPECT_EQ(progress.statuses.count("Lösche Datei ()..."), 3);
    // With no start menu link the program group step still shows its status with an empty name.
    EXPECT_TRUE(progress.statuses.contains("Lösche Verzeichnis ()..."));
}

TEST_F(UninstallRunTest, AForeignOrMissingRecordRemovesNothing) {
    struct Case {
        const char* name;
        QString installArt;  // empty: no record at all
        QString setupArt;
    };
    for (const Case& c :
         {Case{"other kind", "KORVANA", "ANDERS"}, Case{"letter case", "korvana", "KORVANA"},
          Case{"no record, no kind", "", ""}}) {
        SCOPED_TRACE(c.name);
        Installation other;
        writeFile(other.dir + "korvana.exe", "x");
        writeFile(other.dir + "Datenbank/KORVANA.FDB", "db");
        if (!c.installArt.isEmpty()) {
            ASSERT_TRUE(other.record.addFile(other.dir + "korvana.exe"));
            other.finish(c.installArt);
        } else {
            Installation::registerInstallation(other.dir);
        }
        answers.clearShown();
        RecordingProgress p;
        bool shown = false;
        // The callback sets shown; it stays unset because the record is refused before the run
        // starts its work.
        UninstallRun run({other.dir, c.setupArt, [&] { shown = true; }}, p, ask);
        EXPECT_FALSE(run.run());
        // Every case gives the same single message, whatever the cause.
        EXPECT_EQ(answers.texts(),
                  QStringList({"\"Fehler beim Lesen der Setupinformationsdatei!\""}));
        EXPECT_FALSE(run.removedAnything() || shown);
        // Not even the preparing status is reported, so the refusal comes first.
        EXPECT_TRUE(p.statuses.isEmpty());
        EXPECT_EQ(readFile(other.dir + "korvana.exe"), "x");
        EXPECT_EQ(readFile(other.dir + "Datenbank/KORVANA.FDB"), "db");
        // The registration of the refused installation stays as well.
        EXPECT_FALSE(Installation::installExe().isEmpty());
    }
}

TEST_F(UninstallRunTest, FailedDeletionsAreShownAndTheRunGoesOn) {
    // A "file" that is a folder with content cannot be deleted as a file; etc holds a file of
    // the user besides settings.dat.
    inst.addFile("korvana.exe");
    writeFile(inst.dir + "plugins/a.dll", "x");
    // plugins holds a file and is listed as a file, so deleting it as a file fails.
    inst.listPath(inst.dir + "plugins");
    inst.addFile("VERSION.TXT");
    writeFile(inst.dir + "etc/settings.dat", "s");
    writeFile(inst.dir + "etc/eigene.ini", "u");
    inst.finish();

    // The run answers false when any deletion failed, even though it went on.
    EXPECT_FALSE(runUninstall());
    ASSERT_EQ(answers.shown().size(), 2);
    // A failed file deletion offers a button to continue, a failed folder deletion a button to
    // close.
    EXPECT_EQ(answers.shown()[0].lines,
              QStringList({"Fehler beim Löschen der Datei", "", "( " + inst.dir + "plugins )"}));
    EXPECT_EQ(answers.shown()[0].params.value("ANZEIGEBUTTON"), "\"CLOSE;Fortsezten\"");
    EXPECT_EQ(answers.shown()[1].lines, QStringList({"Fehler beim Löschen des Verzeichnisses", "",
                                                     "( " + inst.dir + "etc/ )"}));
    EXPECT_EQ(answers.shown()[1].params.value("ANZEIGEBUTTON"), "\"CLOSE;Schließen\"");
    EXPECT_EQ(answers.shown()[1].params.value("MELDART"), "ERROR");
    // The loop went on, the record and the registry entries are gone all the same.
    EXPECT_EQ(inst.remaining(), QStringList({"etc", "plugins"}));
    EXPECT_EQ(readFile(inst.dir + "etc/eigene.ini"), "u");
    EXPECT_TRUE(Installation::installExe().isEmpty());
    EXPECT_TRUE(Installation::removalEntry().isEmpty());
    EXPECT_TRUE(removed);
    // The order follows the attempts: the listed file first, then the etc folder with its trailing
    // slash.
    EXPECT_EQ(notRemoved, QStringList({inst.dir + "plugins", inst.dir + "etc/"}));
}

TEST_F(UninstallRunTest, EveryMessageGoesToTheAskSinkByKey) {
    // A folder listed as a file, a desktop link that is none, a file of the user's in etc, and a
    // FILECOUNT that is no number.
    inst.addFile("korvana.exe");
    writeFile(inst.dir + "plugins/a.dll", "x");
    inst.listPath(inst.dir + "plugins");
    writeFile(inst.desktop + "/Falsch.lnk", "keine Verknüpfung");
    ASSERT_TRUE(inst.record.writeDesktopLink(inst.desktop + "/Falsch.lnk"));
    writeFile(inst.dir + "etc/eigene.ini", "u");
    inst.finish();
    // A FILECOUNT that is no number is only warned about; the entries present are still read.
    ASSERT_TRUE(WriteIniValue(inst.record.path(), "INSTALL", "FILECOUNT", "drei"));

    RecordingAsk sink;
    // An empty callback is allowed.
    UninstallRun run({inst.dir, "KORVANA", {}}, progress, sink);
    EXPECT_FALSE(run.run());
    const QString error = QString::number(mkError);
    // The bad FILECOUNT warning comes last, after the deletions, and carries the record path and
    // the value read.
    EXPECT_EQ(sink.asked,
              (QList<QStringList>{
                  {"UNINSTALL_FILE_NOT_DELETED", error, "UNINSTALL_BUTTONS_CONTINUE",
                   inst.dir + "plugins"},
                  {"UNINSTALL_LINK_REFUSED", error, "BUTTONS_CLOSE", inst.desktop + "/Falsch.lnk"},
                  {"UNINSTALL_DIRECTORY_NOT_DELETED", error, "BUTTONS_CLOSE", inst.dir + "etc/"},
                  {"UNINSTALL_BAD_FILECOUNT", QString::number(mkWarning), "BUTTONS_CLOSE",
                   inst.record.path() + "|drei"}}));

    // A record of another kind.
    Installation other;
    ASSERT_TRUE(other.record.addFile(other.dir + "korvana.exe"));
    other.finish("ANDERS");
    sink.asked.clear();
    UninstallRun foreign({other.dir, "KORVANA", {}}, progress, sink);
    EXPECT_FALSE(foreign.run());
    EXPECT_EQ(sink.asked,
              (QList<QStringList>{{"UNINSTALL_RECORD_UNREADABLE", error, "BUTTONS_CLOSE", ""}}));
    // No dialog of its own.
    EXPECT_TRUE(answers.shown().isEmpty()) << answers.texts().join('\n').toStdString();
}

TEST_F(UninstallRunTest, ATamperedRecordDeletesNothingOutsideTheInstallation) {
    const QString secret = inst.outside("Dokumente/Bewerbung.odt");
    writeFile(secret, "geheim");
    // A real shell link in an empty folder of the user's, named as the program group.
    const QString outsideLink = Installation::makeLink(inst.outside("leer/Korvana.lnk"), secret);
    writeFile(inst.outside("Fremd/KORVANA.FDB"), "fremd");
    writeFile(inst.outside("FremdEtc/settings.dat"), "fremd");
    writeFile(inst.desktop + "/Notizen.txt", "notiz");
    writeFile(inst.desktop + "/Falsch.lnk", "keine Verknüpfung");

    inst.addFile("korvana.exe");
    inst.listPath(secret);                                        // plainly outside
    inst.listPath(inst.dir + "../Dokumente/Bewerbung.odt");       // climbs out
    // A symbolic link inside the folder that leads to the folder of the document.
    QFile::link(inst.outside("Dokumente"), inst.dir + "Ablage");  // a folder leading out
    inst.listPath(inst.dir + "Ablage/Bewerbung.odt");
    QFile::link(secret, inst.dir + "Verweis.odt");  // a link inside: only the link goes
    inst.listPath(inst.dir + "Verweis.odt");
    QFile::link(inst.outside("Fremd"), inst.dir + "Datenbank");  // the database folder leads out
    QFile::link(inst.outside("FremdEtc"), inst.dir + "etc");     // so does etc
    ASSERT_TRUE(inst.record.writeDesktopLink(inst.desktop + "/Notizen.txt"));  // not a link file
    ASSERT_TRUE(inst.record.writeStartMenuLink(outsideLink));  // a link, but in no group
    ASSERT_TRUE(inst.record.writeUninstallLink(inst.desktop + "/Falsch.lnk"));  // no shell link
    inst.finish();

    // The run answers false because paths were refused, yet the listed file inside and the record
    // are gone.
    EXPECT_FALSE(runUninstall());
    EXPECT_EQ(readFile(secret), "geheim");
    EXPECT_TRUE(QFileInfo(outsideLink).isFile());
    EXPECT_EQ(readFile(inst.outside("Fremd/KORVANA.FDB")), "fremd");
    EXPECT_EQ(readFile(inst.outside("FremdEtc/settings.dat")), "fremd");
    EXPECT_EQ(readFile(inst.desktop + "/Notizen.txt"), "notiz");
    EXPECT_EQ(readFile(inst.desktop + "/Falsch.lnk"), "keine Verknüpfung");
    // The symbolic link itself is gone while its target keeps its content.
    EXPECT_FALSE(QFileInfo(inst.dir + "Verweis.odt").isSymLink());
    EXPECT_FALSE(QFileInfo::exists(inst.dir + "korvana.exe"));
    EXPECT_FALSE(QFileInfo::exists(inst.record.path()));

    // The order: listed paths as listed, the desktop, start menu and uninstall links, the folder
    // of the start menu link taken as program group, then the database folder and etc with its
    // file.
    const QStringList refused = {secret,
                                 inst.dir + "../Dokumente/Bewerbung.odt",
                                 inst.dir + "Ablage/Bewerbung.odt",
                                 inst.desktop + "/Notizen.txt",
                                 outsideLink,
                                 inst.desktop + "/Falsch.lnk",
                                 inst.outside("leer"),
                                 inst.dir + "Datenbank",
                                 inst.dir + "etc/settings.dat",
                                 inst.dir + "etc/"};
    EXPECT_EQ(notRemoved, refused);
    // One message per refused path, in the same order.
    ASSERT_EQ(answers.shown().size(), refused.size());
    EXPECT_EQ(answers.shown()[0].lines,
              QStringList({"Die Datei liegt nicht im Installationsverzeichnis",
                           "und wird nicht gelöscht:", "", "( " + secret + " )"}));
    EXPECT_EQ(answers.shown()[0].params.value("ANZEIGEBUTTON"), "\"CLOSE;Fortsezten\"");
    EXPECT_EQ(answers.shown()[3].lines.value(0),
              "Die Datei ist keine Verknüpfung in einem Verknüpfungsordner");
    EXPECT_EQ(answers.shown()[6].lines.value(0), "Das Verzeichnis ist keine Programmgruppe");
    // Index 7 is the database folder, a symbolic link leading out.
    EXPECT_EQ(answers.shown()[7].lines.value(0),
              "Das Verzeichnis liegt nicht im Installationsverzeichnis");
}

TEST_F(UninstallRunTest, LinksOfAllUsersAreTakenFromTheirShellFolders) {
    const QString common = inst.outside("common-desktop");
    const QString commonPrograms = inst.outside("common-programs");
    // The run reads the folders of all users from these values, so links in them count as link
    // files in link folders.
    const char* key = "\\Software\\MicroSoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
    RegistryAccess("WRITE", HKEY_LOCAL_MACHINE, key, "Common Desktop", common);
    RegistryAccess("WRITE", HKEY_LOCAL_MACHINE, key, "Common Programs", commonPrograms);
    inst.addFile("korvana.exe");
    ASSERT_TRUE(inst.record.writeDesktopLink(
        Installation::makeLink(common + "/Korvana.lnk", inst.dir + "korvana.exe")));
    ASSERT_TRUE(inst.record.writeStartMenuLink(
        Installation::makeLink(commonPrograms + "/Korvana/Korvana.lnk", inst.dir + "korvana.exe")));
    inst.finish();

    ASSERT_TRUE(runUninstall()) << answers.texts().join('\n').toStdString();
    EXPECT_FALSE(QFileInfo::exists(common + "/Korvana.lnk"));
    EXPECT_FALSE(QFileInfo::exists(commonPrograms + "/Korvana"));
    // The program group is removed, but the common programs folder above it stays.
    EXPECT_TRUE(QFileInfo(commonPrograms).isDir());
}

TEST_F(UninstallRunTest, AnErrorEndsTheRunAndNamesWhatWasNotReached) {
    struct Case {
        const char* name;
        std::function<void()> error;  // thrown at position 1 of the file loop
        QStringList lines;
    };
    const auto foreignError = [] { throw std::runtime_error("kaputt"); };
    const auto unknown = [] { throw 42; };
    for (const Case& c :
         {Case{"error of another kind", foreignError, {"'kaputt'"}},
          Case{"no error object at all",
               unknown,
               {"'Bei der Deinstallation ist ein unerwarteter Fehler aufgetreten.'"}}}) {
        SCOPED_TRACE(c.name);
        Installation other;
        other.makeComplete();
        answers.clearShown();
        RecordingProgress p;
        // Position 1 is the first file of the loop.
        p.throwAt = 1;
        p.throwError = c.error;
        UninstallRun run({other.dir, "KORVANA", {}}, p, ask);
        EXPECT_FALSE(run.run());
        ASSERT_EQ(answers.shown().size(), 1);
        // The message of an exception is shown in quotes; a thrown value that is no exception gets
        // a fixed text.
        EXPECT_EQ(answers.shown()[0].lines, c.lines);
        // The record and both registry entries of this installation stay, and are named.
        EXPECT_EQ(run.notRemoved(),
                  QStringList({other.record.path(), kInstallExeShown, kRemovalEntryShown}));
        // korvana.exe keeps its content, so the error at position 1 came before that file was
        // deleted.
        EXPECT_EQ(readFile(other.dir + "korvana.exe"), "x");
        EXPECT_EQ(Installation::installExe(), other.dir);
    }
}

TEST_F(UninstallRunTest, ADamagedFileCountRemovesWhatTheEntriesList) {
    struct Case {
        const char* name;
        QString fileCount;  // empty: the key is missing
    };
    for (const Case& c :
         {Case{"largest whole number", "2147483647"}, Case{"more than listed", "3"},
          Case{"no number", "drei"}, Case{"below zero", "-1"}, Case{"missing", ""}}) {
        SCOPED_TRACE(c.name);
        Installation other;
        other.addFile("korvana.exe");
        other.addFile("hilfe/korvana.chm");
        if (!c.fileCount.isEmpty()) {
            ASSERT_TRUE(WriteIniValue(other.record.path(), "INSTALL", "FILECOUNT", c.fileCount));
        }
        // INSTALLART is written by hand, since finish() is not called for these records.
        ASSERT_TRUE(WriteIniValue(other.record.path(), "INSTALL", "INSTALLART", "KORVANA"));
        Installation::registerInstallation(other.dir);
        answers.clearShown();
        RecordingProgress p;
        UninstallRun run({other.dir, "KORVANA", {}}, p, ask);
        // A damaged count is only a warning, so the run still answers true.
        EXPECT_TRUE(run.run()) << answers.texts().join('\n').toStdString();
        // Both listed files are gone; the hilfe folder stays, empty.
        EXPECT_EQ(other.remaining(), QStringList({"hilfe"}));
        EXPECT_EQ(QDir(other.dir + "hilfe").entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
                  QStringList());
        // The range comes from the two FILE_ entries found, whatever FILECOUNT says; with "3", it
        // is still 0 to 2.
        EXPECT_EQ(p.ranges, (QList<QPair<int, int>>{{0, 2}}));
        ASSERT_EQ(answers.shown().size(), 1);
        EXPECT_EQ(answers.shown()[0].lines,
                  QStringList({"Die Setupinformationsdatei", "( " + other.record.path() + " )",
                               "war beschädigt: FILECOUNT ( " + c.fileCount +
                                   " ) ist keine gültige Anzahl.",
                               "", "Entfernt wurden die Dateien, die sie aufführt."}));
        EXPECT_EQ(answers.shown()[0].params.value("MELDART"), "WARNING");
        EXPECT_TRUE(Installation::installExe().isEmpty());
    }
}

TEST_F(UninstallRunTest, AnotherInstallationsLinksAndRegistrationStay) {
    inst.makeComplete();
    const QString other = inst.outside("Zweite") + '/';
    // A second installation in another folder, registered after this one.
    inst.makeLaterInstallation(other);
    const QList<QByteArray> linksBefore = inst.linkFiles();

    ASSERT_TRUE(runUninstall()) << answers.texts().join('\n').toStdString();
    EXPECT_TRUE(answers.shown().isEmpty()) << answers.texts().join('\n').toStdString();
    EXPECT_TRUE(notRemoved.isEmpty());
    EXPECT_EQ(inst.remaining(), QStringList({"uninstall.exe"}));
    // The link files are compared byte for byte, so the run neither removed nor rewrote them.
    EXPECT_EQ(inst.linkFiles(), linksBefore);
    // The registration now points at the second installation and is kept.
    Installation::expectRegistered(other);
    EXPECT_EQ(readFile(other + "korvana.exe"), "b");
}

TEST_F(UninstallRunTest, RegistryEntriesThatCannotBeDeletedAreReported) {
    inst.makeComplete();
    // A line the registry cannot read: the hive is never rewritten, so nothing can be deleted.
    const QString hive = platform::RegistryStore::hiveFile(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(writeFile(hive, readFile(hive) + "\n[kaputt\n"));

    EXPECT_FALSE(runUninstall());
    // Both entries are named with their full keys, in the order the run tries them.
    EXPECT_EQ(notRemoved, QStringList({kInstallExeShown, kRemovalEntryShown}));
    ASSERT_EQ(answers.shown().size(), 2);
    EXPECT_EQ(answers.shown()[0].lines,
              QStringList({"Fehler beim Löschen des Registrierungseintrags", "",
                           "( " + kInstallExeShown + " )"}));
    // InstallExe still names this installation's folder, since the entry could not be deleted.
    EXPECT_EQ(Installation::installExe(), inst.dir);
    // The files were removed all the same, so the run reports that it removed something.
    EXPECT_TRUE(removed);
}

}  // namespace
