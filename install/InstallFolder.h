#pragma once
// Whether the installation directory may take the setup's files: only a folder that no other
// account may change (see platform::JudgeFolderForWriting), so that nobody else can put a
// symbolic link where the setup writes, nor swap the files the installation holds. The install
// options page asks before its run, the installation and the update at their start.

#include <QString>
#include <QStringList>

// The string table's texts of a refused installation directory, with the directory and the
// deciding folder (othersMayChange) or the directory and the account (notOwned).
struct RefusedFolderTexts {
    const char* othersMayChange;
    const char* notOwned;
};

// The installation's texts.
inline constexpr RefusedFolderTexts kInstallFolderTexts{"INSTALL_DIR_OPEN_TO_OTHERS",
                                                        "INSTALL_DIR_NOT_OWNED"};
// The update's texts.
inline constexpr RefusedFolderTexts kUpdateFolderTexts{"UPDATE_DIR_OPEN_TO_OTHERS",
                                                       "UPDATE_DIR_NOT_OWNED"};

// Why a directory is refused: the string table's key of the message and its arguments.
struct FolderRefusal {
    // The key of texts that applies; null when the directory is safe.
    const char* key = nullptr;
    // The message's arguments.
    QStringList args;
};

// Why installDir is refused (texts name the messages); no key when the directory (or, while it
// does not exist, the folder it will be created in) is safe.
FolderRefusal RefuseInstallFolder(const QString& installDir, const RefusedFolderTexts& texts);
