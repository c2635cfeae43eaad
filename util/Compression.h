#pragma once
// Compression of whole files as single zlib streams (RFC 1950): the program files inside the
// installation package and the table snapshots inside packed table bundles are stored this way.
// Neither operation shows a message or lets an error escape.

#include <QString>

// Level names understood by CompressFile, compared with letter case.
namespace CompressionLevel {
// No compression: the file is not touched and its own name is handed back.
inline constexpr char kNone[] = "CLNONE";
// zlib level 1.
inline constexpr char kFastest[] = "CLFASTEST";
// zlib's default level.
inline constexpr char kDefault[] = "CLDEFAULT";
// zlib level 9; the level the setup itself uses.
inline constexpr char kMax[] = "CLMAX";
}  // namespace CompressionLevel

// The zlib level of a level name other than "CLNONE"; any unknown text gives zlib's default.
int ZlibLevelOf(const QString& levelName);

// Writes the zlib image of fileName at the named level into a fresh temporary file ("PSQ"
// prefix, temp directory) and answers true; fileName then holds that file's full name and the
// source stays untouched. "CLNONE" answers true and leaves fileName alone. After an error no
// temporary file is left, the answer is false and fileName must not be used.
bool CompressFile(QString& fileName, const QString& levelName);

// Turns the zlib image stored under fileName into the plain file of the same name, using the
// work file tmp.tmp in the same directory. False when the work name is taken (the file is then
// left as it was) or when the image cannot be decompressed (the image is then put back under
// its own name, so nothing is lost).
bool DecompressFileInPlace(const QString& fileName);
