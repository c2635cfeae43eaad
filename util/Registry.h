#pragma once
// Registry access and the removal entry. None of these operations shows a message or lets an
// error escape: the general operation answers a text (empty after any error), the removal-entry
// operations a boolean.

#include <QString>
#include <functional>

#include "platform/RegistryStore.h"

using platform::HKEY_CURRENT_USER;
using platform::HKEY_LOCAL_MACHINE;

// The key below the local-machine root that holds the removal entries of installed programs.
inline const char* const UNINSTALL_KEY =
    "\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";

// Carries out one registry operation, selected by its name in any letter case: WRITE,
// WRITEINTEGER, WRITEFLOAT (write Value, creating the key, and answer the value read back),
// READ, READINTEGER, READFLOAT (answer the value; the key is never created) or DELETE (delete the
// value, not the key; answers empty). Integers travel as decimal text, floating-point numbers in
// the locale's number format. Any other name, a key that cannot be opened, a missing or
// wrong-typed value, or a Value that is not a number answer empty text.
QString RegistryAccess(const QString& operation, platform::RootKey rootKey, const QString& keyPath,
                       const QString& valueName, const QString& value = QString());

// Writes the removal entry keyName below UNINSTALL_KEY of the local-machine root, creating the
// key: DisplayIcon, DisplayName, DisplayVersion, Publisher and UninstallString, all as strings.
// False only when the entry could not be written.
[[nodiscard]] bool RegisterUninstall(const QString& keyName, const QString& displayName,
                                     const QString& displayIcon, const QString& displayVersion,
                                     const QString& publisher, const QString& uninstallCommand);

// Deletes the removal entry keyName with everything in it. False only when the registry could not
// be written; an entry that is not there counts as deleted.
[[nodiscard]] bool UnregisterUninstall(const QString& keyName);

// What a deletion that first asks whose the value is found.
enum class RegistryDeletion {
    Deleted,  // it was there, accepted, and is deleted
    Absent,   // there was nothing to delete
    Foreign,  // it names something else and stays
    Failed,   // it was accepted but could not be deleted (rights, lock, a damaged hive)
};

// Deletes the string value valueName of keyPath below rootKey (not the key) when ours accepts its
// text. The question and the deletion hold the hive's lock together, so a value that another
// program writes in between is never deleted on the word of the old one. A value of another kind
// counts as foreign.
[[nodiscard]] RegistryDeletion DeleteRegistryValueIf(
    platform::RootKey rootKey, const QString& keyPath, const QString& valueName,
    const std::function<bool(const QString& value)>& ours);

// Deletes the removal entry keyName with everything in it when ours accepts its UninstallString;
// as DeleteRegistryValueIf. An entry without UninstallString counts as foreign.
[[nodiscard]] RegistryDeletion UnregisterUninstallIf(
    const QString& keyName, const std::function<bool(const QString& uninstallCommand)>& ours);
