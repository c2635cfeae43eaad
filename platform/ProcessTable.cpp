#include "platform/ProcessTable.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>

namespace platform {
namespace {

const char* const kProc = "/proc";

// The identity of a file: its device and inode.
struct FileId {
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const FileId&) const = default;
};

[[nodiscard]] bool fileIdOf(const QByteArray& path, FileId& id) {
    struct stat st {};
    if (::stat(path.constData(), &st) != 0) return false;
    id = FileId{st.st_dev, st.st_ino};
    return true;
}

QString procPath(qint64 pid, const char* entry) {
    return QStringLiteral("%1/%2/%3").arg(QLatin1String(kProc)).arg(pid).arg(QLatin1String(entry));
}

// The target of a /proc link, without the " (deleted)" that marks a file removed since.
QString linkTarget(const QString& link) {
    char buffer[4096];
    const ssize_t n = ::readlink(QFile::encodeName(link).constData(), buffer, sizeof buffer);
    if (n <= 0 || n >= ssize_t(sizeof buffer)) return QString();
    QString target = QFile::decodeName(QByteArray(buffer, n));
    if (target.endsWith(QLatin1String(" (deleted)"))) target.chop(10);
    return target;
}

// True when one of the process's open files is the file.
[[nodiscard]] bool holdsOpen(qint64 pid, const FileId& file) {
    const QString fdDir = procPath(pid, "fd");
    const QStringList fds =
        QDir(fdDir).entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& fd : fds) {
        FileId id;
        if (fileIdOf(QFile::encodeName(fdDir + '/' + fd), id) && id == file) return true;
    }
    return false;
}

// True when the process has the file mapped into memory (its program and libraries included).
// Mappings are matched by device and inode, and by path where a layered file system shows other
// numbers in the map than stat() gives.
[[nodiscard]] bool mapsFile(qint64 pid, const FileId& file, const QString& canonicalPath) {
    QFile maps(procPath(pid, "maps"));
    if (!maps.open(QIODevice::ReadOnly)) return false;
    const QByteArray content = maps.readAll();
    for (const QByteArray& line : content.split('\n')) {
        // address perms offset major:minor inode path
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 6) continue;
        const QList<QByteArray> dev = fields[3].split(':');
        bool okMajor = false, okMinor = false, okInode = false;
        const uint major = dev.value(0).toUInt(&okMajor, 16);
        const uint minor = dev.value(1).toUInt(&okMinor, 16);
        const qulonglong inode = fields[4].toULongLong(&okInode);
        if (okMajor && okMinor && okInode && inode == file.inode &&
            makedev(major, minor) == file.device)
            return true;
        QString mapped = QFile::decodeName(line.mid(line.indexOf('/')));
        if (mapped.endsWith(QLatin1String(" (deleted)"))) mapped.chop(10);
        if (line.contains('/') && mapped == canonicalPath) return true;
    }
    return false;
}

// True when no account but root may change the file or folder: it belongs to root, and only
// root, or root's own group, may write to it.
[[nodiscard]] bool onlyRootMayChange(const struct stat& st) {
    if (st.st_uid != 0 || (st.st_mode & S_IWOTH)) return false;
    return !(st.st_mode & S_IWGRP) || st.st_gid == 0;
}

}  // namespace

QList<qint64> ProcessTable::processIds() {
    QList<qint64> ids;
    const QStringList entries =
        QDir(QLatin1String(kProc)).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool ok = false;
        const qint64 pid = entry.toLongLong(&ok);
        if (ok && pid > 0) ids.append(pid);
    }
    std::sort(ids.begin(), ids.end());
    return ids;
}

QString ProcessTable::executablePath(qint64 pid) {
    return linkTarget(procPath(pid, "exe"));
}

std::optional<uid_t> ProcessTable::accountId(qint64 pid) {
    QFile status(procPath(pid, "status"));
    if (!status.open(QIODevice::ReadOnly)) return std::nullopt;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (!line.startsWith("Uid:")) continue;
        // real, effective, saved, file system
        const QList<QByteArray> ids = line.mid(4).simplified().split(' ');
        bool ok = false;
        const uint uid = ids.value(1).toUInt(&ok);
        if (ok) return uid;
    }
    return std::nullopt;
}

bool ProcessTable::runsSystemProgram(qint64 pid) {
    // The running file itself (also when it was replaced or deleted since), and the folders of
    // the path it was started from.
    const QString program = executablePath(pid);
    struct stat st {};
    if (program.isEmpty() ||
        ::stat(QFile::encodeName(procPath(pid, "exe")).constData(), &st) != 0 ||
        !S_ISREG(st.st_mode) || !onlyRootMayChange(st))
        return false;
    for (QDir folder = QFileInfo(program).dir();;) {
        if (::lstat(QFile::encodeName(folder.absolutePath()).constData(), &st) != 0 ||
            !S_ISDIR(st.st_mode) || !onlyRootMayChange(st))
            return false;
        if (folder.isRoot() || !folder.cdUp()) return true;
    }
}

QList<qint64> ProcessTable::processesUsingFile(const QString& path) {
    QList<qint64> users;
    FileId file;
    if (!fileIdOf(QFile::encodeName(path), file)) return users;
    const QString canonicalPath = QFileInfo(path).canonicalFilePath();
    const qint64 self = ::getpid();
    for (const qint64 pid : processIds()) {
        if (pid == self) continue;
        FileId program;
        const bool runsIt =
            fileIdOf(QFile::encodeName(procPath(pid, "exe")), program) && program == file;
        if (runsIt || holdsOpen(pid, file) || mapsFile(pid, file, canonicalPath)) users.append(pid);
    }
    return users;
}

}  // namespace platform
