#pragma once
// Files and folders of this account alone. What holds the brigade's data or a password (table
// snapshots, the program backup with the connection settings, temporary images) is created with
// these modes from its first byte, so another account of the same computer never gets to read
// it, not even for a moment, and what a killed setup leaves behind stays private.

#include <QFile>
#include <QString>

namespace platform {

// The mode of a private file: read and write for its owner.
inline constexpr unsigned kPrivateFileMode = 0600;
// The mode of a private folder: its owner alone may list, enter and change it.
inline constexpr unsigned kPrivateFolderMode = 0700;

// Opens file (its name set) for writing as a new file with mode 0600 from its first byte. It is
// created exclusively: a file or a symbolic link that is there fails it and is never written
// through. With anew, what an earlier writer left under the name is removed first (a link itself,
// not what it leads to). extra adds open flags (Unbuffered). False when it cannot be created.
[[nodiscard]] bool CreatePrivateFile(QFile& file, bool anew,
                                     QIODevice::OpenMode extra = QIODevice::NotOpen);

// Makes path a folder of this account alone (0700); missing folders above it are made the same
// way. A folder that is there must be a real folder (no link) of this account and is given mode
// 0700; folders above it that are there stay as they are. False when that cannot be had.
[[nodiscard]] bool MakePrivateFolder(const QString& path);

// True when path is a real folder (no link) of this account with mode 0700.
[[nodiscard]] bool IsPrivateFolder(const QString& path);

// Makes a new private folder in parent, named prefix followed by six random characters (mkdtemp),
// and answers its path; empty when none can be made.
QString MakeFreshPrivateFolder(const QString& parent, const QString& prefix);

}  // namespace platform
