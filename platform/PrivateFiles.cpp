#include "platform/PrivateFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdlib>

#include <QDir>
#include <QFileInfo>

namespace platform {
namespace {

// Gives the folder path, a real folder of this account, mode 0700: opened without following a
// link, so the mode goes to the folder that was looked at.
[[nodiscard]] bool RestrictFolder(const QByteArray& path) {
    const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid();
    // mkdir's mode is reduced by the umask, and a folder of an older setup may be open to all.
    if (ok && (st.st_mode & 07777) != kPrivateFolderMode)
        ok = ::fchmod(fd, kPrivateFolderMode) == 0;
    return ::close(fd) == 0 && ok;
}

}  // namespace

bool CreatePrivateFile(QFile& file, bool anew, QIODevice::OpenMode extra) {
    const QByteArray name = QFile::encodeName(file.fileName());
    if (name.isEmpty()) return false;
    // unlink removes a link itself; whatever cannot be removed fails the exclusive create below.
    if (anew && ::unlink(name.constData()) != 0 && errno != ENOENT) return false;
    return file.open(QIODevice::WriteOnly | QIODevice::NewOnly | extra,
                     QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

bool MakePrivateFolder(const QString& path) {
    if (path.isEmpty()) return false;
    const QString folder = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    const QByteArray name = QFile::encodeName(folder);
    struct stat st {};
    if (::lstat(name.constData(), &st) != 0) {
        if (errno != ENOENT) return false;
        const QString parent = QFileInfo(folder).path();
        if (parent != folder && !QFileInfo::exists(parent) && !MakePrivateFolder(parent))
            return false;
        if (::mkdir(name.constData(), kPrivateFolderMode) != 0 && errno != EEXIST) return false;
    }
    return RestrictFolder(name);
}

bool IsPrivateFolder(const QString& path) {
    struct stat st {};
    return !path.isEmpty() && ::lstat(QFile::encodeName(path).constData(), &st) == 0 &&
           S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
           (st.st_mode & 07777) == kPrivateFolderMode;
}

QString MakeFreshPrivateFolder(const QString& parent, const QString& prefix) {
    if (parent.isEmpty() || prefix.contains(QLatin1Char('/'))) return QString();
    QByteArray name = QFile::encodeName(parent + QLatin1Char('/') + prefix) + "XXXXXX";
    if (!::mkdtemp(name.data())) return QString();
    if (!RestrictFolder(name)) {
        (void)::rmdir(name.constData());  // the empty folder just made; nothing is lost with it
        return QString();
    }
    return QFile::decodeName(name);
}

}  // namespace platform
