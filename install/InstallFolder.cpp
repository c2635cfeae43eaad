/*
 * Turns platform::JudgeFolderForWriting's verdict into the message key and arguments of texts, or
 * an empty refusal for a safe directory.
 */
#include "install/InstallFolder.h"

#include "platform/FolderAccess.h"

FolderRefusal RefuseInstallFolder(const QString& installDir, const RefusedFolderTexts& texts) {
    const platform::FolderVerdict verdict = platform::JudgeFolderForWriting(installDir);
    switch (verdict.safety) {
        case platform::FolderSafety::Safe:
            return {};
        case platform::FolderSafety::NotOwned:
            return {texts.notOwned, {installDir, platform::ProcessAccountName()}};
        case platform::FolderSafety::OthersMayChange:
            break;
    }
    // The refusal names the folder the verdict found open to other accounts, which can be the
    // directory itself or a folder above it.
    return {texts.othersMayChange, {installDir, verdict.folder}};
}
