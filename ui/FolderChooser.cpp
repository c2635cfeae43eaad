/*
 * Shows a directories-only chooser that starts at the folder a shell folder number maps to, and
 * writes the chosen folder into the caller's path. An unknown number, a missing folder, cancelling
 * or any exception leaves path as it was.
 */
#include "ui/FolderChooser.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

#include "platform/SpecialFolders.h"
#include "util/Files.h"

using platform::SpecialFolders;

namespace {

// The folder a chooser rooted at the shell folder number starts in; empty for unknown numbers.
QString chooserRoot(int rootFolder) {
    switch (rootFolder) {
        case CSIDL_DESKTOP:
        case CSIDL_DRIVES:
            return QStringLiteral("/");
        case CSIDL_PERSONAL:
            return QDir::homePath();
        case CSIDL_DESKTOPDIRECTORY:
            return SpecialFolders::desktop();
        case CSIDL_PROGRAM_FILES:
            return SpecialFolders::programFiles();
        default:
            return QString();
    }
}

}  // namespace

void BrowseForFolder(int rootFolder, const QString& title, QString& path) {
    try {
        const QString root = chooserRoot(rootFolder);
        // An unmapped number gives an empty root, and a mapped folder may not exist; in either
        // case no dialog is shown.
        if (root.isEmpty() || !QFileInfo(root).isDir()) return;
        QFileDialog dialog(QApplication::activeWindow(), title, root);
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOptions(QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
        if (dialog.exec() != QDialog::Accepted) return;
        const QStringList chosen = dialog.selectedFiles();
        // Only the first selection counts, and an empty one does not overwrite path.
        if (!chosen.isEmpty() && !chosen.first().isEmpty()) path = chosen.first();
    } catch (...) {
    }
}
