#include "install/InstallFolder.h"

#include <QStringList>

#include "platform/FolderAccess.h"
#include "util/Messages.h"

QString RefusedInstallFolderText(const QString& installDir, const RefusedFolderTexts& texts) {
    const platform::FolderVerdict verdict = platform::JudgeFolderForWriting(installDir);
    switch (verdict.safety) {
        case platform::FolderSafety::Safe:
            return QString();
        case platform::FolderSafety::NotOwned:
            return Messages::format(texts.notOwned,
                                    QStringList{installDir, platform::ProcessAccountName()});
        case platform::FolderSafety::OthersMayChange:
            break;
    }
    return Messages::format(texts.othersMayChange, QStringList{installDir, verdict.folder});
}
