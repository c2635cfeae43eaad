#pragma once
// Paths, directories and file operations. None of these operations shows a message or lets an
// error escape: each answers true/false or a path (empty on failure).

#include <QString>
#include <optional>

// Shell folder number of the root of the shell's name space; as the root of the folder chooser:
// the file system root.
inline constexpr int CSIDL_DESKTOP = 0;
// Shell folder number of the computer's drives; as the root of the folder chooser: the
// file system root.
inline constexpr int CSIDL_DRIVES = 17;
// Shell folder number of the user's home folder.
inline constexpr int CSIDL_PERSONAL = 5;
// Shell folder number of the desktop folder.
inline constexpr int CSIDL_DESKTOPDIRECTORY = 16;
// Shell folder number of the folder of installed programs.
inline constexpr int CSIDL_PROGRAM_FILES = 38;

// The path of the folder named folderName: "CSIDL_PROGRAM_FILES" (the folder of installed
// programs: /opt where the user may write there, else ~/.local/opt), "CSIDL_DESKTOPDIRECTORY",
// "CSIDL_PROGRAMS" (the applications folder) or "CSIDL_PERSONAL" (home). Empty text for any
// other name or when the folder cannot be had. Without a trailing separator.
QString GetSpecialFolder(const QString& folderName);

// Creates the directory of the file fileName with all missing parents. True when it exists
// afterwards or fileName is empty; false when it cannot be created or fileName has no directory.
[[nodiscard]] bool EnsureFileDirectory(const QString& fileName);

// Moves the directory tree (or file) to the trash, without asking and without progress. True when
// it is in the trash (trashedPath, when given, then receives where it went); false otherwise, and
// then it is where it was.
[[nodiscard]] bool DeleteDirectoryTree(const QString& directory, QString* trashedPath = nullptr);

// Copies the whole file, creating or replacing the target. The target has its mode before the
// first byte is written: mode where given, else the source's. A new target is created exclusively
// with it (a dangling symbolic link there fails the copy and is not written through); an existing
// one is given it and then overwritten in place. Other processes may use the source meanwhile.
// True when the whole file was copied with its mode; a partly written target may remain after a
// failure. Copying a file onto itself answers false and leaves the file alone.
[[nodiscard]] bool CopyFileShared(const QString& source, const QString& target,
                                  std::optional<unsigned> mode = std::nullopt);

// As CopyFileShared, but fails while another process holds the source open, runs it or has it
// mapped into memory (for example the installed application while it runs).
[[nodiscard]] bool CopyFileExclusive(const QString& source, const QString& target,
                                     std::optional<unsigned> mode = std::nullopt);

// Creates a new empty file in the folder of target to work in before it takes target's place: a
// hidden name made of target's name, ".korvtmp-" and six random characters, claimed exclusively,
// so that it is never a file that was there (a user's file, another run's work file). Answers its
// full name, empty when none could be created. The caller renames or removes it.
QString CreateWorkFile(const QString& target);

// A fresh name in the temporary folder (SpecialFolders::temp: a folder of this account alone): the
// first three characters of prefix, a hexadecimal number and ".tmp". The file is created to claim
// the name and deleted again at once. True when a name was produced (it is then in name); otherwise
// name keeps what the caller gave.
[[nodiscard]] bool MakeTempFileName(QString& name, const QString& prefix);
