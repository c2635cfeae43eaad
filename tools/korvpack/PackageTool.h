#pragma once
// The package commands of korvpack: build, list, verify and extract an installation package
// (setup.inf + setup.dat, see install/Package.h).

#include <QString>
#include <QStringList>
#include <QTextStream>

namespace korvpack {

// Builds the package of every file below sourceDir into targetDir: files in the byte order of
// their relative paths, FILENAME with '\' separators, each file one zlib stream at level 9,
// INSTALLART=KORVANA. The same input gives the same bytes. With setupExe the setup executable
// is copied beside the package. Raises `Exception` on any error; nothing is left half-written
// under the package names.
void BuildPackage(const QString& sourceDir, const QString& targetDir, const QString& setupExe);

// Every problem of the package in dir, one text each; empty when the package is sound:
// INSTALLART, numbers, names (safe, unique), every stream complete and inflating exactly to its
// end, setup.dat exactly as long as the DATA values together. lines gets one line per file.
QStringList VerifyPackage(const QString& dir, QStringList* lines = nullptr);

// Extracts every file of the package in dir below targetDir, as its FILENAME says. Raises
// `Exception` when the package is damaged.
void ExtractPackage(const QString& dir, const QString& targetDir);

}  // namespace korvpack
