#pragma once
// The uninstall run: removes what an installation left behind, as its install record setup.inf
// lists it, in this order: the listed files (uninstall.exe stays), the three links, the program
// group, the Datenbank folder (to the Trash when it is not empty), etc/settings.dat and etc, the
// install record, and last the product key's InstallExe and the removal entry "KORVANA".
//
// The record is read once (InstallRecord::listing): the FILE_ entries that are there are walked,
// up to FILECOUNT; a FILECOUNT that is no sound count (no whole number, or more than the entries
// the record holds) marks the record as damaged: every entry is walked, and at the end a message
// says so.
//
// Before anything is removed the run makes sure that this account may change the installation
// directory and its record (a folder of root's, a read-only mount); otherwise one message names
// the folder and the account, and nothing is removed.
//
// Several installations share the fixed places of the links and the registry: what another
// installation made stays, without a word. A link is removed only where its target lies inside
// this installation, the program group only when no link of another installation is left in it,
// InstallExe only where it names this directory, the removal entry only where its uninstall
// command names this directory's uninstall.exe.
//
// The install record lies in a folder the user can write, so it is not trusted:
// - a listed file is deleted only where it lies inside the installation directory (the record's
//   own directory); a path with a ".." step, or one whose folder is reached through a symbolic
//   link that leads elsewhere, counts as outside. A symbolic link inside is removed as the link,
//   never its target;
// - a link is deleted only where it is a real shell link (.lnk, readable as one) directly inside
//   a folder the links are made in: the desktop folders and the "Korvana" program groups of the
//   registry's shell folders (current user and all users); the program group is removed only
//   where it is one of those groups;
// - an empty or missing INSTALLART never matches, so a missing record removes nothing.
// What is refused is shown and left; it counts as not removed, like a failed deletion.
//
// Every message goes through the ask sink by the string table's key; a failed deletion in the
// file loop offers "Fortsezten", elsewhere "Schließen". Any error that escapes a step is reported
// (ReportException) and ends the run; what it did not reach is then named as not removed.

#include <QString>
#include <QStringList>
#include <functional>

#include "ui/RunProgress.h"
#include "util/Registry.h"

class Ask;
struct InstallRecordListing;

// What the uninstall page hands its run.
struct UninstallOptions {
    // The installation directory (a trailing '/' is added when missing).
    QString installDir;
    // The setup kind SETUPART, compared with INSTALLART of the install record.
    QString setupArt;
    // Called once the install record has been accepted and the rights checked, before anything
    // is removed (the page shows its status panel then); may be empty.
    std::function<void()> onStarted;
};

// Reports an error that escaped as no std::exception, with a message of its own. Never throws.
void ReportUnknownUninstallError();

// One uninstall run over the installation in one directory.
class UninstallRun {
  public:
    // A run as options says; status and progress go to progress, messages to ask.
    UninstallRun(UninstallOptions options, RunProgress& progress, Ask& ask);

    // Carries out the run. True when everything listed was removed; false after a foreign or
    // unreadable record, missing rights, a deletion that failed or was refused, or an error that
    // ended the run. Never throws.
    [[nodiscard]] bool run();

    // True when the run removed anything at all (a file, link, folder, the record or a registry
    // entry).
    [[nodiscard]] bool removedAnything() const { return removed_; }
    // What the run was asked to remove and left in place: failed and refused deletions, and what
    // an error that ended the run kept it from (the install record, InstallExe and the removal
    // entry of this installation).
    const QStringList& notRemoved() const { return notRemoved_; }
    // Where the Datenbank folder went in the Trash; empty when it was not moved there.
    const QString& trashedDatabase() const { return trashedDatabase_; }

  private:
    // How a failure is offered to the user.
    enum class Buttons { Close, Continue };

    [[nodiscard]] bool acceptRecord(const InstallRecordListing& record);
    [[nodiscard]] bool mayChangeInstallation();
    void deleteListedFiles(const InstallRecordListing& record);
    void deleteLinks(const InstallRecordListing& record);
    void removeProgramGroup(const InstallRecordListing& record);
    void removeDatabaseFolder();
    void deleteConnectionSettings();
    void deleteInstallRecord();
    void removeRegistryEntries();
    void noteRegistryDeletion(RegistryDeletion deletion, const QString& name);
    void reportDamagedRecord(const InstallRecordListing& record);
    void noteWhatWasNotReached();

    void status(const QString& text);
    [[nodiscard]] bool insideInstallDir(const QString& path) const;
    [[nodiscard]] bool namesThisDirectory(const QString& directory) const;
    [[nodiscard]] bool namesThisUninstaller(const QString& command) const;
    void deleteFileInside(const QString& path, Buttons buttons);
    void deleteFile(const QString& path, Buttons buttons);
    void removeDirectory(const QString& path);
    void fail(const char* key, const QString& path, Buttons buttons);
    void noteNotRemoved(const QString& what);

    UninstallOptions options_;
    QString dir_;
    QString canonicalDir_;
    // The install record of the directory.
    QString recordPath_;
    RunProgress& progress_;
    Ask& ask_;
    bool removed_ = false;
    bool failed_ = false;
    bool registryReached_ = false;
    QStringList notRemoved_;
    QString trashedDatabase_;
    // The canonical folders of links that another installation made and that stay.
    QStringList foreignLinkFolders_;
};
