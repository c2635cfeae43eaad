#include "install/FilePhase.h"

#include <QFile>
#include <QFileInfo>

#include "install/BackgroundInflater.h"
#include "install/BackgroundWriter.h"
#include "install/Package.h"
#include "ui/Ask.h"
#include "ui/PageControls.h"
#include "ui/ReportException.h"
#include "util/Errors.h"
#include "util/Files.h"
#include "util/Messages.h"

namespace {

QString withSlash(const QString& dir) {
    return dir.endsWith('/') || dir.endsWith('\\') ? dir : dir + QLatin1Char('/');
}

// "Fehler beim Lesen der Setupinformationsdatei!"
void ShowPackageError() {
    ShowKeyedError("INSTALL_PACKAGE_ERROR");
}

// A record entry that cannot be written leaves files the uninstaller would not know: an error.
void RequireRecordWrite(bool written, const InstallRecord& record) {
    if (!written) throw Exception(Messages::format("PACKAGE_FILE_WRITE_ERROR", record.path()));
}

// Where the package file goes below the installation directory, and whether it is installed.
[[nodiscard]] bool PlaceOf(const PackageFile& file, const FilePhaseSettings& settings,
                           QString& relativePath) {
    relativePath = file.relativePath;
    if (IsPackageDatabaseFile(relativePath)) {
        if (settings.installDatabase) relativePath = DatabaseFilePath(relativePath);
        return settings.installDatabase;
    }
    if (settings.installDatabase && file.name().toUpper() == QLatin1String("VERSION.TXT"))
        return true;
    return settings.installProgramFiles;
}

// Enters the files that the writer has written into the install record, in their order, and
// makes the programs among them executable. Raises `Exception` when the writer failed on a file
// (the files before it are entered; the message names the file and tells a damaged stream from a
// file that cannot be written) or an entry cannot be written.
void RecordWrittenFiles(BackgroundWriter& writer, InstallRecord& record) {
    QStringList written;
    const bool ok = writer.takeWritten(written);
    for (const QString& target : written) {
        MakeProgramsExecutable(target);
        RequireRecordWrite(record.addFile(target), record);
    }
    if (ok) return;
    const char* key = writer.failure() == FileFault::Damaged ? "PACKAGE_FILE_DAMAGED"
                                                             : "PACKAGE_FILE_WRITE_ERROR";
    throw Exception(Messages::format(key, writer.failedFile()));
}

// Waits until every file queued is written and enters them into the record; raises like
// RecordWrittenFiles.
void FinishWriting(BackgroundInflater& inflater, BackgroundWriter& writer, InstallRecord& record) {
    inflater.waitAll();
    writer.waitAll();
    RecordWrittenFiles(writer, record);
}

// However the phase ends, the files queued before are written and entered into the record, so
// that the uninstaller knows every file the phase left. Never throws.
class RecordOnExit {
  public:
    RecordOnExit(BackgroundInflater& inflater, BackgroundWriter& writer, InstallRecord& record)
        : inflater_(inflater), writer_(writer), record_(record) {}
    ~RecordOnExit() {
        try {
            FinishWriting(inflater_, writer_, record_);
        } catch (...) {
            // The phase has already ended with its own message.
        }
    }
    RecordOnExit(const RecordOnExit&) = delete;
    RecordOnExit& operator=(const RecordOnExit&) = delete;

  private:
    BackgroundInflater& inflater_;
    BackgroundWriter& writer_;
    InstallRecord& record_;
};

}  // namespace

bool ShowFolderNotCreated(const QString& folder) {
    ShowKeyedError("INSTALL_DIR_NOT_CREATED", {folder});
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

        // Reading, inflating and writing run side by side, each in the order of the package.
        BackgroundWriter writer;
        BackgroundInflater inflater(writer);
        const RecordOnExit recordOnExit(inflater, writer, record);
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
                package.extract(file, target, inflater);
                RecordWrittenFiles(writer, record);
            } else {
                package.skip(file);
            }
            progress.setPosition(i);
            progress.processMessages();
        }

        FinishWriting(inflater, writer, record);

        // The uninstaller, entered only when it is there.
        const QString uninstaller =
            withSlash(settings.installDir) + QStringLiteral("uninstall.exe");
        if (!CopyFileShared(settings.setupExecutable, uninstaller))
            throw Exception(Messages::format("PACKAGE_FILE_WRITE_ERROR", uninstaller));
        RequireRecordWrite(record.addFile(uninstaller), record);
        return true;
    } catch (const std::exception& e) {
        ReportException(e);
        return false;
    }
}

bool CompleteInstallRecord(InstallRecord& record, const QString& setupArt,
                           const QString& installDir) {
    if (record.writeFileCountAndInstallArt(setupArt)) return true;
    ShowKeyedError("INSTALL_RECORD_NOT_WRITTEN", {record.path(), installDir});
    return false;
}
