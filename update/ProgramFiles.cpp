/*
 * Writes the entries of the update package into the installation directory. ExtractUpdateFiles
 * opens the package in the package folder and walks its entries by index. It sends database files
 * to their database path and asks UpdateWritesFile whether each entry is written. A written entry
 * goes through WriteFile; any other is skipped, so the package moves on to the next entry. Any
 * failure stops the walk with a message, and exceptions are reported and answered as false.
 */
#include "update/ProgramFiles.h"

#include <QDir>
#include <QFileInfo>

#include "install/Package.h"
#include "ui/Ask.h"
#include "ui/ReportException.h"
#include "ui/RunProgress.h"
#include "util/Files.h"
#include "util/Messages.h"

namespace {

// The database client libraries: an installation keeps the ones it has.
constexpr const char* kClientLibraries[] = {"FBCLIENT15.DLL", "LIBMYSQL50.DLL", "LIBMYSQLD50.DLL",
                                            "MSVCP60.DLL"};
// The files "Nur Datenbank aktualisieren" writes.
constexpr const char* kDatabaseOnlyFiles[] = {
    "FB_KORVANA.SQL", "MYSQL_KORVANA.SQL",  "VERSION.TXT",       "SYSSUCHE.EXP",
    "SYSSUCHE.DAT",   "LGRDRUCKLAYOUT.EXP", "LGRDRUCKLAYOUT.DAT"};

// Exact comparison against a table of upper-case names, so callers must pass the name already
// upper-cased (UpdateWritesFile does).
template <typename Names>
[[nodiscard]] bool Lists(const Names& names, const QString& upperName) {
    for (const char* n : names)
        if (upperName == QLatin1String(n)) return true;
    return false;
}

// True when a file of that name (letter case ignored) lies directly in directory.
[[nodiscard]] bool HasFileNamed(const QString& directory, const QString& name) {
    // The name is used as a name filter without QDir::CaseSensitive, so "fbclient15.dll" on disk
    // matches "FBCLIENT15.DLL" from the package.
    QDir dir(directory);
    dir.setNameFilters({name});
    dir.setFilter(QDir::Files | QDir::Hidden | QDir::System);
    return !dir.entryList().isEmpty();
}

// Writes one package file into the installation directory; shows what went wrong.
[[nodiscard]] bool WriteFile(Package& package, const PackageFile& file, const QString& relativePath,
                             const QString& installDir, RunProgress& progress) {
    progress.setStatus(Messages::format("UPDATE_STATUS_COPY", file.name()));
    progress.processMessages();
    const QString target = installDir + relativePath;
    if (!EnsureFileDirectory(target)) {
        ShowKeyedError("UPDATE_DIR_NOT_CREATED", {QFileInfo(target).path()});
        return false;
    }
    // extract can throw; the exception is reported and the file named, so the user sees which
    // entry broke the step.
    bool unpacked = false;
    try {
        unpacked = package.extract(file, target);
    } catch (const std::exception& e) {
        ReportException(e);
        ShowKeyedError("UPDATE_FILE_NOT_COPIED", {relativePath});
        return false;
    }
    // A file left packed is no program file; the backup puts the old one back.
    if (!unpacked) {
        ShowKeyedError("UPDATE_FILE_NOT_UNPACKED", {relativePath});
        return false;
    }
    MakeProgramsExecutable(target);
    return true;
}

}  // namespace

bool UpdateWritesFile(const QString& name, const QString& installDir, bool onlyDatabase) {
    const QString upper = name.toUpper();
    if (onlyDatabase) return Lists(kDatabaseOnlyFiles, upper);
    // Example: "libmysql50.dll" upper-cases to a listed client library, so it is written only when
    // no file of that name is in installDir. An unlisted name is always written.
    return !Lists(kClientLibraries, upper) || !HasFileNamed(installDir, name);
}

bool ExtractUpdateFiles(const ProgramFilesSettings& settings, RunProgress& progress) {
    try {
        Package package(Package::indexPath(settings.packageDir),
                        Package::dataPath(settings.packageDir));
        package.open();
        progress.setStatus(Messages::text("UPDATE_STATUS_PREPARE"));
        progress.processMessages();
        const int count = package.fileCount();
        progress.setRange(0, count);
        // Entries are numbered from 1 to fileCount, and setPosition(i) moves the bar to count
        // after the last one.
        for (int i = 1; i <= count; ++i) {
            PackageFile file;
            if (!package.file(i, file)) {
                ShowKeyedError("UPDATE_SETUP_INF_ERROR");
                return false;
            }
            const QString relativePath = IsPackageDatabaseFile(file.relativePath)
                                             ? DatabaseFilePath(file.relativePath)
                                             : file.relativePath;
            if (UpdateWritesFile(file.name(), settings.installDir, settings.onlyDatabase)) {
                const QString target = settings.installDir + relativePath;
                // Recorded before writing, so a file that fails halfway is still in added and is
                // removed again when the program files are restored.
                if (settings.added && !QFileInfo::exists(target)) settings.added->append(target);
                if (!WriteFile(package, file, relativePath, settings.installDir, progress))
                    return false;
            } else {
                package.skip(file);
            }
            progress.setPosition(i);
            progress.processMessages();
        }
        return true;
    } catch (const std::exception& e) {
        ReportException(e);
        return false;
    }
}
