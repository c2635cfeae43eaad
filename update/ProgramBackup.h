#pragma once
// The program backup of an update: before any program file is replaced, the whole installation
// directory is copied into the sibling folder "<installation directory>.$$$/"; a failed update
// copies it back, and at the end the folder goes to the Trash. The migration export in
// "SetupImpExp/" of the installation directory is removed at the end of the run as well.
//
// The backup holds the connection settings with their password: it is the account's own from the
// start, every folder of it mode 0700 and every file its owner's bits only (0600, or 0700 for a
// program), whatever the umask. The modes the files had are kept for RECOVER.
//
// Each operation shows its own messages and answers true or false; none lets an error escape.
// installDir is the installation directory with its trailing '/'.

#include <QHash>
#include <QString>
#include <QStringList>

class RunProgress;

// The program backup folder beside the installation directory: the directory without its
// trailing separator, then ".$$$/" ("/opt/Korvana/" gives "/opt/Korvana.$$$/").
QString ProgramBackupDirectory(const QString& installDir);

// Lists into files every file below directory (trailing '/'), hidden ones included, depth first
// in the order the file system lists them; directories themselves are not listed. A symbolic
// link must lead to a place inside directory: a linked folder is walked once, after the real
// folders, and only where no real folder led there already (so a loop ends), a linked file is
// listed under its link's name. A folder that cannot be read, or a link that leads out of the
// tree (the update would replace files there that it cannot restore), is named in a message and
// answers false: a backup that misses files is none.
[[nodiscard]] bool ListFilesBelow(const QString& directory, QStringList& files);

// Walks the installation as BACKUP will, before anything is changed: false, after the message
// of ListFilesBelow, when its files could not all be saved.
[[nodiscard]] bool ProgramFilesCanBeSaved(const QString& installDir);

// Refuses to start an update while the program backup of an earlier update is still there: it
// may be the only copy of the program files that update could not put back. An empty folder is
// removed. Shows where it is and answers false; true when there is none.
[[nodiscard]] bool NoProgramBackupLeft(const QString& installDir);

// Refuses to start an update while the migration export of an earlier update is still there: an
// update that was ended (killed, or the computer went down) after the schema step had begun left
// the data in it, and a new export would overwrite that copy with what the database holds now.
// Shows where it is, and the old Firebird database files moved aside beside firebirdFile (empty
// for MySQL), and answers false. An empty folder is removed; true when there is none.
[[nodiscard]] bool NoMigrationExportLeft(const QString& installDir, const QString& firebirdFile);

// The modes (permission bits) the saved program files had, by their path below the installation
// directory.
using SavedModes = QHash<QString, unsigned>;

// BACKUP: copies every file of the installation directory into the program backup folder with
// CopyFileExclusive, so a file held open or run by another process fails it. Every file is
// tried; a file that could not be saved leaves no partial copy behind and is named in a message.
// The files of leftOut (full names) are no program files and are not copied: the Firebird
// database file that the server keeps in the installation belongs to the server's account, and
// the update keeps it safe its own way (it is moved aside, never replaced). The folder and its
// files are private (see above); modes, when given, receives the modes the files had.
[[nodiscard]] bool BackupProgramFiles(const QString& installDir, RunProgress& progress,
                                      const QStringList& leftOut = QStringList(),
                                      SavedModes* modes = nullptr);

// RECOVER, program files: shows the restore message, then copies every file of the program
// backup folder back over the installation directory, and removes the files the failed update
// added (added: their full names), so the directory holds what it held before. Each file is
// given, before its first byte, the mode of modes (what BACKUP saw); a file modes does not name
// keeps the mode of the file it replaces, or, where none is there, gets the saved copy's. Answers
// whether every file was put back.
[[nodiscard]] bool RestoreProgramFiles(const QString& installDir, RunProgress& progress,
                                       const QStringList& added = QStringList(),
                                       const SavedModes& modes = SavedModes());

// REMOVE: moves the program backup folder to the Trash.
[[nodiscard]] bool RemoveProgramBackup(const QString& installDir, RunProgress& progress);

// Tells the user that the program backup folder was kept because the program files could not
// all be put back.
void ReportProgramBackupKept(const QString& installDir);

// Moves the migration export folder to the Trash. A folder that is not there counts as removed;
// one that cannot be removed is named in a message and answers false.
[[nodiscard]] bool RemoveMigrationDirectory(const QString& installDir);

// Tells the user that the migration export was kept because the data could not be put back
// into the database.
void ReportMigrationDirectoryKept(const QString& installDir);
