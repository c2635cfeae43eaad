#include "platform/Trash.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUrl>

namespace platform {
namespace {

[[nodiscard]] bool present(const QString& path) {
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

// The info record of a trashed entry: info/NAME.trashinfo beside the trash's files/ folder.
QString infoFileOf(const QString& trashedPath) {
    const QFileInfo entry(trashedPath);
    QDir trash = entry.dir();
    trash.cdUp();
    return trash.filePath(QStringLiteral("info/") + entry.fileName() +
                          QStringLiteral(".trashinfo"));
}

// True when trashedPath is an entry of a trash's files/ folder that has its info record: in the
// home trash or in a volume's .Trash/<uid> or .Trash-<uid>.
[[nodiscard]] bool landedInTrash(const QString& trashedPath) {
    if (!QDir::isAbsolutePath(trashedPath) || !present(trashedPath)) return false;
    const QFileInfo entry(trashedPath);
    const QDir files = entry.dir();
    if (files.dirName() != QLatin1String("files")) return false;
    QDir trash = files;
    if (!trash.cdUp()) return false;
    const QString uid = QString::number(::getuid());
    const bool homeTrash = QFileInfo(trash.path()).canonicalFilePath() ==
                           QFileInfo(Trash::homeTrash()).canonicalFilePath();
    const bool volumeTrash = trash.dirName() == QLatin1String(".Trash-") + uid ||
                             (trash.dirName() == uid &&
                              QFileInfo(trash.path()).dir().dirName() == QLatin1String(".Trash"));
    if (!homeTrash && !volumeTrash) return false;
    return QFileInfo(infoFileOf(trashedPath)).isFile();
}

// Puts a tree that went somewhere else than a trash back where it was, with its stray record.
void putBack(const QString& movedTo, const QString& original) {
    if (movedTo.isEmpty() || !present(movedTo) || present(original)) return;
    if (::rename(QFile::encodeName(movedTo).constData(), QFile::encodeName(original).constData()) !=
        0)
        return;
    QFile::remove(infoFileOf(movedTo));
    QDir base = QFileInfo(movedTo).dir();
    base.cdUp();
    base.rmdir(QStringLiteral("info"));  // only removed when empty
    base.rmdir(QStringLiteral("files"));
}

// Writes the original path into the info record URL-escaped, as the Trash standard asks (Qt 6.4
// writes it unescaped, which file managers misread for names with '%').
void escapeRecordedPath(const QString& trashedPath, const QString& original) {
    QFile in(infoFileOf(trashedPath));
    if (!in.open(QIODevice::ReadOnly)) return;
    QList<QByteArray> lines = in.readAll().split('\n');
    in.close();
    bool changed = false;
    for (QByteArray& line : lines) {
        if (!line.startsWith("Path=")) continue;
        const QByteArray escaped =
            "Path=" + QUrl::toPercentEncoding(QFile::encodeName(original), "/");
        changed = line != escaped;
        line = escaped;
        break;
    }
    if (!changed) return;
    QSaveFile out(in.fileName());
    if (!out.open(QIODevice::WriteOnly)) return;
    const QByteArray text = lines.join('\n');
    // A record the disk did not take stays as it was (flushed first: commit does not tell).
    if (out.write(text) != text.size() || !out.flush()) return;
    (void)out.commit();  // the old record is as good as before when this fails
}

}  // namespace

QString Trash::homeTrash() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/Trash");
}

bool Trash::moveToTrash(const QString& path, QString* trashedPath) {
    if (path.isEmpty()) return false;
    QString source = QFileInfo(path).absoluteFilePath();
    while (source.size() > 1 && source.endsWith('/')) source.chop(1);
    if (!present(source) || source == QLatin1String("/")) return false;
    // The guard: Qt finds no trash (and moves the tree to the working directory) while the
    // base folder of the home trash is missing, so make sure it is there.
    const QString dataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (dataHome.isEmpty() || !QDir().mkpath(dataHome)) return false;
    QString movedTo;
    const bool moved = QFile::moveToTrash(source, &movedTo);
    if (!moved) return false;
    const QString absoluteMovedTo = QFileInfo(movedTo).absoluteFilePath();
    if (present(source) || !landedInTrash(absoluteMovedTo)) {
        putBack(absoluteMovedTo, source);
        return false;
    }
    escapeRecordedPath(absoluteMovedTo, source);
    if (trashedPath) *trashedPath = absoluteMovedTo;
    return true;
}

}  // namespace platform
