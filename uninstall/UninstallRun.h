#pragma once
// The uninstall run: removes what an installation left behind, as its install record setup.inf
// lists it, in this order: the listed files (uninstall.exe stays), the three links, the program
// group, the Datenbank folder (to the Trash when it is not empty), etc/settings.dat and etc, the
// install record, and last the product key's InstallExe and the removal entry "KORVANA".
//
// The install record lies in a folder the user can write, so it is not trusted:
// - a listed file is deleted only where it lies inside the installation directory (the record's
//   own directory); a path with a ".." step, or one whose folder is reached through a symbolic
//   link that leads elsewhere, counts as outside. A symbolic link inside is removed as the link,
//   never its target;
// - a link is deleted only where it is a real shell link (.lnk, with the shell link header)
//   directly inside a folder the links are made in: the desktop folders and the "Korvana"
//   program groups of the registry's shell folders (current user and all users); the program
//   group is removed only where it is one of those groups;
// - an empty or missing INSTALLART never matches, so a missing record removes nothing.
// What is refused is shown and left; it counts as not removed, like a failed deletion.
//
// Every message goes through the message dialog with the owner given; a failed deletion in the
// file loop offers "Fortsezten", elsewhere "Schließen". Any error that escapes a step (a
// FILECOUNT that is no whole number, or an error of any other kind) is reported and ends the run.

#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>

#include "app/RunProgress.h"

// Reports an error that escaped as no std::exception, with a message of its own. Never throws.
void ReportUnknownUninstallError();

// One uninstall run over the installation in one directory.
class UninstallRun {
  public:
    // A run over the installation directory installDir (a trailing '/' is added when missing);
    // messages are owned by owner, status and progress go to progress.
    UninstallRun(QWidget* owner, const QString& installDir, RunProgress& progress);

    // Called once the install record has been accepted, before anything is removed (the page
    // shows its status panel then).
    std::function<void()> onStarted;

    // Carries out the run for the setup kind setupArt (compared with INSTALLART of the record).
    // True when everything listed was removed; false after a foreign or unreadable record, a
    // deletion that failed or was refused, or an error that ended the run. Never throws.
    [[nodiscard]] bool run(const QString& setupArt);

    // True when the run removed anything at all (a file, link, folder, the record or a registry
    // entry).
    [[nodiscard]] bool removedAnything() const { return removed_; }
    // What the run was asked to remove and left in place: failed and refused deletions, and the
    // install record when an error ended the run before it was removed.
    const QStringList& notRemoved() const { return notRemoved_; }

  private:
    // How a failure is offered to the user.
    enum class Buttons { Close, Continue };

    [[nodiscard]] bool acceptRecord(const QString& setupArt);
    int readFileCount() const;
    void deleteListedFiles(int count);
    void deleteLinks();
    void removeProgramGroup();
    void removeDatabaseFolder();
    void deleteConnectionSettings();
    void deleteInstallRecord();
    void removeRegistryEntries();

    void status(const QString& text);
    [[nodiscard]] bool insideInstallDir(const QString& path) const;
    void deleteFileInside(const QString& path, Buttons buttons);
    void deleteFile(const QString& path, Buttons buttons);
    void removeDirectory(const QString& path);
    void fail(const char* key, const QString& path, Buttons buttons);
    QString recordValue(const char* section, const char* key, const QString& def = QString()) const;

    QWidget* owner_;
    QString dir_;
    QString canonicalDir_;
    RunProgress& progress_;
    bool removed_ = false;
    bool failed_ = false;
    QStringList notRemoved_;
};
