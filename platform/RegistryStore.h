#pragma once
// Where our registry lives: one .reg text file per root key ("hive") in a folder of the user's
// configuration directory, $XDG_CONFIG_HOME/korvana-registry (default ~/.config/...). The
// local-machine root is a per-user hive as well. Several processes may use the hives at the
// same time: every read-modify-write holds the hive's lock file, and a hive file is always
// replaced as a whole, so a reader sees either the old or the new file, never a half-written one.

#include <QString>
#include <functional>

#include "platform/RegistryHive.h"

namespace platform {

// A predefined root key handle, numbered as Windows numbers them.
using RootKey = quint32;
// The root of classes (not kept: nothing can be opened below it).
inline constexpr RootKey HKEY_CLASSES_ROOT = 0x80000000u;
// The current user's root.
inline constexpr RootKey HKEY_CURRENT_USER = 0x80000001u;
// The local-machine root.
inline constexpr RootKey HKEY_LOCAL_MACHINE = 0x80000002u;
// The root of all users (not kept: nothing can be opened below it).
inline constexpr RootKey HKEY_USERS = 0x80000003u;

class RegistryStore {
  public:
    // The folder of the hive files: the one set by setDirectory(), else the default folder.
    static QString directory();
    // The default folder: $XDG_CONFIG_HOME/korvana-registry, XDG_CONFIG_HOME defaulting to
    // ~/.config.
    static QString defaultDirectory();
    // Uses dir for the hive files from now on; an empty text returns to the default folder.
    static void setDirectory(const QString& dir);

    // The name of the root ("HKEY_LOCAL_MACHINE", "HKEY_CURRENT_USER"), empty for roots we keep no
    // hive for.
    static QString rootName(RootKey root);
    // The path of the root's hive file, empty for roots we keep no hive for.
    static QString hiveFile(RootKey root);

    // Reads the root's hive into hive. A missing file is an empty hive. False when the root has
    // no hive or the file cannot be read; a file with lines that cannot be understood is read as
    // far as possible and answers false too.
    [[nodiscard]] static bool load(RootKey root, RegistryHive& hive);

    // Read-modify-write of the root's hive under its lock: reads the hive, calls change, and when
    // change answers true writes the hive back atomically. False when the hive could not be locked,
    // read completely or written, or change answered false; the file is then left as it was.
    // A hive file with lines that cannot be understood is never rewritten, so nothing is lost.
    [[nodiscard]] static bool update(RootKey root,
                                     const std::function<bool(RegistryHive&)>& change);
};

}  // namespace platform
