#pragma once
// The file phase of an installation: from "Installation wird vorbereitet..." through the copy of
// the setup program as the uninstaller. It creates the installation directory, writes DB/INSTALLDB
// into the install record, extracts the package's files in package order (program files only
// with the program option; the six database files only with the database option, into a folder
// "Datenbank" of their own folder; VERSION.TXT also with the database option alone), notes each
// written file in the record and places uninstall.exe last. setup.dat is read once from front to
// back; files that are not installed are read past. Extracted programs ("*.exe") are made
// executable for whoever may read them, since the package keeps no file modes.

#include <QString>

#include "install/InstallRecord.h"
#include "ui/RunProgress.h"

// What the file phase installs, and from where to where.
struct FilePhaseSettings {
    QString packageDir;  // folder of setup.inf/setup.dat, trailing '/'
    QString installDir;  // installation directory text, trailing '/'
    bool installProgramFiles = true;
    bool installDatabase = true;
    QString setupExecutable;  // copied as uninstall.exe
};

// Shows the error that folder could not be created (lines "Das Verzeichnis", "( folder )",
// "konnte nicht erstellt werden!"); answers false.
[[nodiscard]] bool ShowFolderNotCreated(const QString& folder);

// Runs the file phase, reporting status and progress (bar 0 to the package's file count). Shows
// its own messages: a damaged package entry, a folder that cannot be created, and through
// ReportException a stream that does not unpack, a file (the uninstaller too) that cannot be
// written and any error of reading; each names the file. True when every file and the uninstaller
// were placed; after a failure the files and record entries written so far stay.
[[nodiscard]] bool RunFilePhase(const FilePhaseSettings& settings, InstallRecord& record,
                                RunProgress& progress);

// Completes the record's file list after the file phase: INSTALL/FILECOUNT and INSTALL/INSTALLART =
// setupArt, brought to the disk with the FILE_ entries. Written before anything points to the
// uninstaller (links, removal entry), which ends silently beside a record without INSTALLART.
// False after a message that names the record and the installation directory installDir and
// tells what is left there.
[[nodiscard]] bool CompleteInstallRecord(InstallRecord& record, const QString& setupArt,
                                         const QString& installDir);
