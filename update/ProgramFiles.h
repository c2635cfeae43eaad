#pragma once
// The program files step of an update: the files of the new installation package replace those
// of the installation. Database scripts and shipped bundles land in the folder "Datenbank/" beside
// their package path; the database client libraries are written only where the installation has
// none yet; with "Nur Datenbank aktualisieren" only the database scripts, VERSION.TXT and the
// shipped bundles are written. Files not written are read past, so the next file starts right.

#include <QString>
#include <QStringList>

class RunProgress;

// What the program files step works on.
struct ProgramFilesSettings {
    // Folder of setup.inf and setup.dat, with its trailing '/'.
    QString packageDir;
    // Installation directory, with its trailing '/'.
    QString installDir;
    // "Nur Datenbank aktualisieren": only the database files are written.
    bool onlyDatabase = false;
    // When given, receives every file the step wrote that the installation did not have before.
    QStringList* added = nullptr;
};

// True when the package file named name (its file name, any letter case) is written by an update
// into installDir (trailing '/'): with onlyDatabase only the database scripts, VERSION.TXT and the
// shipped bundles; otherwise every file except a database client library that installDir
// already holds.
[[nodiscard]] bool UpdateWritesFile(const QString& name, const QString& installDir,
                                    bool onlyDatabase);

// Writes the package's files into the installation directory (status "Kopiere Datei (...)",
// progress over the files). Stops at the first error with its message: a damaged package entry,
// a folder that cannot be created, a file that cannot be written or unpacked. Never throws.
[[nodiscard]] bool ExtractUpdateFiles(const ProgramFilesSettings& settings, RunProgress& progress);
