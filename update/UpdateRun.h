#pragma once
// The update run (MODUS=STARTUPDATE of the update page): checks the preconditions, settles the
// current fire brigade, offers a database backup, exports the data, saves the program files,
// replaces them from the package, rebuilds and refills the database, refreshes system data,
// initial data and version record, repairs the data for the new version, and at the end removes
// the saved program files, or puts them and the data back after a failure.
//
// What a failure leaves: nothing is changed before the program backup; after it, the program
// files are restored from it and the database is given its data back (Firebird: the old database
// file, which the schema step only moved aside; MySQL: the old schema script and the migration
// export). The program backup and the migration export are removed only when they are no longer
// needed; otherwise the user is told where they are.
//
// The run holds no page: it works on what the page collected (UpdateOptions), shows its progress
// on two displays (the overall one with the status text, and the bar of the current table or
// script), and asks every question through its ask sink by the string table's key.

#include <QList>
#include <QString>
#include <QStringList>

#include "db/ConnectionSetup.h"
#include "db/VersionRecord.h"
#include "sql/ZConnection.h"
#include "update/DataMigration.h"
#include "update/ProgramBackup.h"

class RunProgress;
class UpdateAsk;

// What the update page collected for a run.
struct UpdateOptions {
    // The installation directory, with its trailing separator.
    QString installDir;
    // The connection fields: server, database, user, password, server kind, SSL and its files.
    TConnectionParams params;
    // "Datenbank aktualisieren": the data are migrated into the new schema.
    bool databaseUpdate = false;
    // "Nur Datenbank aktualisieren": only the database scripts, VERSION.TXT and the shipped
    // bundles are written; uninstaller, links and registration stay as they are.
    bool onlyDatabase = false;
    // The folder of the package (setup.inf, setup.dat), with its trailing separator.
    QString packageDir;
    // The running setup program, copied into the installation as uninstall.exe.
    QString setupExecutable;
    // SETUPART of the wizard's command: the install type the links are made again for.
    QString setupArt;
};

// A connection field that a database update needs, in the order they are checked.
enum class UpdateField { None, Server, Database, User };

// What an update has begun to change, and what putting it back needs. A failed update puts back
// what is recorded here, in the order of TUpdateRun::PutBack.
class UpdateJournal {
  public:
    // The steps that change something, in the order the run begins them, and what puts each
    // back (TUpdateRun::PutBack does that in its own order):
    //   MigrationExport    the checks have passed, the migration folder may be written: it is
    //                      removed, or kept and named while it holds the only copy of the data;
    //   ProgramBackup      BACKUP has begun: its folder is copied back over the installation,
    //                      then removed, or kept and named when not every file came back;
    //   ProgramFiles       the program files step has begun: the files come back from the
    //                      program backup, the ones it added (addedFiles) are removed;
    //   FirebirdFileAside  the old Firebird database file lies at firebirdAside: it goes back;
    //   Schema             the schema step has begun: the data go back (the old Firebird file,
    //                      or the old schema and the migration export).
    enum Step { MigrationExport, ProgramBackup, ProgramFiles, FirebirdFileAside, Schema };

    // Notes that step has begun.
    void begin(Step step);
    // Notes that step has been put back.
    void end(Step step);
    // Whether step has begun and has not been put back.
    [[nodiscard]] bool has(Step step) const { return begun_.contains(step); }

    // The files the program files step added to the installation (full names).
    QStringList addedFiles;
    // Where the old Firebird database file was moved.
    QString firebirdAside;

  private:
    QList<Step> begun_;
};

class TUpdateRun {
  public:
    // A run on options that reports on overall and current and asks through ask.
    TUpdateRun(const UpdateOptions& options, RunProgress& overall, RunProgress& current,
               UpdateAsk& ask);
    // Runs the update; true when it succeeded.
    [[nodiscard]] bool Execute();
    // What a successful run no longer needed but could not remove (the program backup, the old
    // Firebird database file): full names, for the user to delete.
    const QStringList& NotRemoved() const { return notRemoved_; }
    // The database step has been carried out (a request for it in the install record is met).
    [[nodiscard]] bool DatabaseUpdated() const { return databaseUpdated_; }
    // The connection field whose emptiness stopped the run, for the page to focus; None when
    // none did.
    UpdateField EmptyField() const { return emptyField_; }

  private:
    [[nodiscard]] bool Confirmed();
    // The installation directory is one that no other account may change (the message is shown
    // otherwise).
    [[nodiscard]] bool InstallFolderIsSafe();
    [[nodiscard]] bool FieldsFilled();
    [[nodiscard]] bool ConnectionWorks();
    [[nodiscard]] bool ProgramNotRunning();
    [[nodiscard]] bool OfferUserBackup();
    [[nodiscard]] bool ExportData();
    void SettleMigrationExport(bool dataBack);
    // The database files of the installation's connection that the program backup leaves out.
    QStringList DatabaseFiles() const;
    [[nodiscard]] bool SaveProgramFiles();
    void SettleProgramBackup(bool saved, bool filesBack);
    [[nodiscard]] bool ReplaceProgramFiles();
    [[nodiscard]] bool PutProgramFilesBack(bool saved);
    [[nodiscard]] bool PlaceUninstaller();
    [[nodiscard]] bool RegisterInstallDir();
    [[nodiscard]] bool UpdateDatabase();
    [[nodiscard]] bool MoveOldFirebirdFileAside();
    [[nodiscard]] bool PutFirebirdFileBack();
    [[nodiscard]] bool PutDataBack(bool filesBack);
    void Finish(bool ok);
    void RemoveWhatIsNoLongerNeeded();
    void PutBack();

    const UpdateOptions options_;
    RunProgress& overall_;  // the status text and the overall bar
    RunProgress& current_;  // the bar of the current table or script
    UpdateAsk& ask_;
    TMoxZConnection connection_;  // the connection the migration's steps share
    MigrationContext context_;
    TVersionRecord versionBefore_;
    UpdateJournal journal_;
    SavedModes savedModes_;  // the modes the saved program files had, for the restore
    bool databaseUpdated_ = false;
    UpdateField emptyField_ = UpdateField::None;
    QStringList notRemoved_;
};
