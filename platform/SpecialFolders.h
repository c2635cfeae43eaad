#pragma once
// The folders that Windows names through its shell, as they are on this machine: programs,
// desktop, applications (the program menu), temporary files. Tests may move the file system root
// that the machine-wide folders are looked up in.

#include <QString>

namespace platform {

class SpecialFolders {
  public:
    // The root below which machine-wide folders (/opt, /usr) are looked up: "/" unless moved.
    static QString systemRoot();
    // Looks machine-wide folders up below root from now on; an empty text returns to "/".
    static void setSystemRoot(const QString& root);

    // The folder of installed programs: <root>/opt when the user may write there, else
    // ~/.local/opt, created on demand. Empty when neither can be had. No trailing '/'.
    static QString programFiles();
    // The user's desktop folder (XDG_DESKTOP_DIR of user-dirs.dirs, default ~/Desktop).
    static QString desktop();
    // The user's applications folder, where menu entries live ($XDG_DATA_HOME/applications).
    static QString applications();
    // The folder for this program's temporary files: a folder of this account alone (mode 0700),
    // made with a fresh name ("korvana-" and six random characters) in the user's temporary
    // directory ($TMPDIR, default /tmp) when first asked for, and made anew when it has gone or is
    // no longer private. Removed at the program's end when it is empty. Empty text when none can
    // be made. No trailing '/'.
    static QString temp();
};

}  // namespace platform
