/*
 * Answers the machine's program, desktop, applications and temporary folders, looking the
 * machine-wide ones up below a root that setSystemRoot can move. The root lives in a
 * function-local static guarded by its own mutex, so any thread reads it whole. temp keeps one
 * private folder per temporary directory in a static map, checks it on each call and makes a new
 * one when it is missing or no longer private. The map's destructor tries to remove each folder at
 * exit.
 */
#include "platform/SpecialFolders.h"

#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QStandardPaths>

#include "platform/PrivateFiles.h"

namespace platform {
namespace {

QMutex& rootMutex() {
    static QMutex mutex;
    return mutex;
}

QString& chosenRoot() {
    static QString root;
    return root;
}

// A folder counts only when it exists and this process may both create entries in it (write) and
// enter it (execute); a plain file at the path gives false.
[[nodiscard]] bool writableDirectory(const QString& path) {
    return QFileInfo(path).isDir() &&
           ::access(QFile::encodeName(path).constData(), W_OK | X_OK) == 0;
}

// Keeps a lone "/" intact: "/tmp//" becomes "/tmp", and "/" stays "/".
QString withoutTrailingSlash(QString path) {
    while (path.size() > 1 && path.endsWith('/')) path.chop(1);
    return path;
}

// The private temporary folders this process made, by the temporary directory they lie in (it
// follows $TMPDIR); the empty ones go when the program ends.
struct TempFolders {
    QMutex mutex;
    QHash<QString, QString> byDirectory;
    ~TempFolders() {
        // A folder that still holds files keeps them, private; one that is gone needs nothing.
        for (const QString& folder : std::as_const(byDirectory))
            (void)::rmdir(QFile::encodeName(folder).constData());
    }
};

TempFolders& tempFolders() {
    static TempFolders folders;
    return folders;
}

}  // namespace

QString SpecialFolders::systemRoot() {
    QMutexLocker locker(&rootMutex());
    return chosenRoot().isEmpty() ? QStringLiteral("/") : chosenRoot();
}

void SpecialFolders::setSystemRoot(const QString& root) {
    QMutexLocker locker(&rootMutex());
    chosenRoot() = root;
}

QString SpecialFolders::programFiles() {
    const QString opt = QDir::cleanPath(systemRoot() + QStringLiteral("/opt"));
    if (writableDirectory(opt)) return opt;
    const QString own = QDir::homePath() + QStringLiteral("/.local/opt");
    if (!QDir().mkpath(own) || !writableDirectory(own)) return QString();
    return own;
}

QString SpecialFolders::desktop() {
    return withoutTrailingSlash(QStandardPaths::writableLocation(QStandardPaths::DesktopLocation));
}

QString SpecialFolders::applications() {
    return withoutTrailingSlash(
        QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation));
}

QString SpecialFolders::temp() {
    const QString directory = withoutTrailingSlash(QDir::tempPath());
    TempFolders& folders = tempFolders();
    QMutexLocker locker(&folders.mutex);
    // Keyed by the directory without trailing slashes, so "/tmp" and "/tmp/" share one folder.
    // operator[] inserts an empty entry on first use, and the check below then fills it.
    QString& folder = folders.byDirectory[directory];
    if (folder.isEmpty() || !IsPrivateFolder(folder))
        folder = MakeFreshPrivateFolder(directory, QStringLiteral("korvana-"));
    return folder;
}

}  // namespace platform
