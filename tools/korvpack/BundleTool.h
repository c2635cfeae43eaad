#pragma once
// The bundle commands of korvpack: build, list, verify and extract a packed table bundle
// (<name>.exp + <name>.dat, see db/TableBundle.h).

#include <QString>
#include <QStringList>

namespace korvpack {

// The container path of the bundle index exp: the same path ending in ".dat" (".DAT" when the
// index ends in ".EXP").
QString ContainerPathOf(const QString& exp);

// Builds the packed bundle exp from the inputs in their order: snapshot files (*.xml, taken
// byte for byte after a check that they load) and readable table sources (any other file, see
// TableSource.h). Raises `Exception` on any error; the container is then not written.
void BuildBundle(const QString& exp, const QStringList& inputs);

// Every problem of the bundle exp, one text each; empty when sound: numbers, names, every
// stream complete and inflating exactly to its end into a data packet that loads, the container
// exactly as long as the DATA values together. lines gets one line per entry.
QStringList VerifyBundle(const QString& exp, QStringList* lines = nullptr);

// Restores every snapshot of the bundle exp into targetDir under its file name. Raises
// `Exception` when the bundle is damaged.
void ExtractBundle(const QString& exp, const QString& targetDir);

}  // namespace korvpack
