#include "install/FilePhase.h"

#include <QFile>
#include <QFileInfo>

#include "app/FMoxMessageDlg.h"
#include "app/PageControls.h"
#include "app/ReportException.h"
#include "install/Package.h"
#include "util/Errors.h"
#include "util/Files.h"
#include "util/Messages.h"

namespace {

QString withSlash(const QString& dir) {
    return dir.endsWith('/') || dir.endsWith('\\') ? dir : dir + QLatin1Char('/');
}

// "Fehler beim Lesen der Setupinformationsdatei!"
void ShowPackageError() {
    ShowSystemMessage(MainForm(), Messages::text("INSTALL_PACKAGE_ERROR"), mkError,
                      Messages::text("BUTTONS_CLOSE"), QStringLiteral("CLOSE"));
}

// A record entry that cannot be written leaves files the uninstaller would not know: an error.
void RequireRecordWrite(bool written, const InstallRecord& record) {
    if (!written) throw Exception(Messages::format("PACKAGE_FILE_WRITE_ERROR", record.path()));
}

// Where the package file goes below the installation directory, and whether it is installed.
bool PlaceOf(const PackageFile& file, const FilePhaseSettings& settings, QString& relativePath) {
    relativePath = file.relativePath;
    if (IsPackageDatabaseFile(relativePath)) {
        if (settings.installDatabase) relativePath = DatabaseFilePath(relativePath);
        return settings.installDatabase;
    }
    if (settings.installDatabase && file.name().toUpper() == QLatin1String("VERSION.TXT"))
        return true;
    return settings.installProgramFiles;
}

}  // namespace

bool ShowFolderNotCreated(const QString& folder) {
    ShowSystemMessage(MainForm(), Messages::format("INSTALL_DIR_NOT_CREATED", folder), mkError,
                      Messages::text("BUTTONS_CLOSE"), QStringLiteral("CLOSE"));
    return false;
}

bool RunFilePhase(const FilePhaseSettings& settings, InstallRecord& record, RunProgress& progress) {
    try {
        Package package(Package::indexPath(settings.packageDir),
                        Package::dataPath(settings.packageDir));
        package.open();
        progress.setStatus(Caption(Messages::text("INSTALL_STATUS_PREPARING")));
        progress.processMessages();
        const int count = package.fileCount();
        progress.setRange(0, count);
        progress.setPosition(0);

        if (!EnsureFileDirectory(record.path()))
            return ShowFolderNotCreated(QFileInfo(record.path()).absolutePath());
        RequireRecordWrite(record.writeInstallDb(settings.installDatabase), record);

        for (int i = 1; i <= count; ++i) {
            PackageFile file;
            if (!package.file(i, file)) {
                ShowPackageError();
                return false;
            }
            QString relativePath;
            if (PlaceOf(file, settings, relativePath)) {
                const QString name = relativePath.section(QLatin1Char('/'), -1);
                progress.setStatus(Caption(Messages::format("INSTALL_STATUS_COPY", name)));
                const QString target = settings.installDir + relativePath;
                if (!EnsureFileDirectory(target))
                    return ShowFolderNotCreated(QFileInfo(target).absolutePath());
                package.extract(file, target);  // a stream that does not unpack stays as read
                MakeProgramsExecutable(target);
                RequireRecordWrite(record.addFile(target), record);
            } else {
                package.skip(file);
            }
            progress.setPosition(i);
            progress.processMessages();
        }

        // The uninstaller: a failed copy does not stop the installation.
        const QString uninstaller =
            withSlash(settings.installDir) + QStringLiteral("uninstall.exe");
        CopyFileShared(settings.setupExecutable, uninstaller);
        RequireRecordWrite(record.addFile(uninstaller), record);
        return true;
    } catch (const std::exception& e) {
        ReportException(e);
        return false;
    }
}
