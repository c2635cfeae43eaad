#pragma once
// The update run of the update page (MODUS=STARTUPDATE): checks the preconditions, settles the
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

#include <QString>

#include "db/ConnectionSetup.h"
#include "db/VersionRecord.h"
#include "ui/RunProgress.h"
#include "update/DataMigration.h"
#include "update/ProgramBackup.h"

class TframeUpdateKorvana;

class TUpdateRun {
  public:
    // A run on the page's fields as they are now.
    explicit TUpdateRun(TframeUpdateKorvana& page);
    // Runs the update; true when it succeeded.
    [[nodiscard]] bool Execute();
    // What a successful run no longer needed but could not remove (the program backup, the old
    // Firebird database file): full names, for the user to delete.
    const QStringList& NotRemoved() const { return notRemoved_; }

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
    // The database files of the installation's connection that the program backup leaves out.
    QStringList DatabaseFiles() const;
    [[nodiscard]] bool ReplaceProgramFiles();
    [[nodiscard]] bool PlaceUninstaller();
    [[nodiscard]] bool RegisterInstallDir();
    [[nodiscard]] bool UpdateDatabase();
    [[nodiscard]] bool MoveOldFirebirdFileAside();
    void Finish(bool ok);
    void RemoveWhatIsNoLongerNeeded();
    // RECOVER: the program files and the data put back, the program backup removed; answers
    // whether the data are back.
    [[nodiscard]] bool Recover();
    [[nodiscard]] bool PutDataBack();

    TframeUpdateKorvana& page_;
    LabelBarProgress overall_;  // status text and pgbGesStatus
    LabelBarProgress current_;  // status text and pgbAktStatus
    QString installDir_;
    TConnectionParams params_;
    MigrationContext context_;
    bool databaseUpdate_ = false;
    bool checksPassed_ = false;
    bool dataExported_ = false;
    bool databaseTouched_ = false;  // the schema step has begun
    bool filesTouched_ = false;     // the program files step has begun
    QString firebirdAside_;         // where the old Firebird database file was moved
    TVersionRecord versionBefore_;
    QStringList addedFiles_;  // files the program files step added to the installation
    SavedModes savedModes_;   // the modes the saved program files had, for the restore
    QStringList notRemoved_;
};
