#include "util/Files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include "platform/ProcessTable.h"
#include "platform/SpecialFolders.h"
#include "platform/Trash.h"

using platform::SpecialFolders;

namespace {

struct NamedFolder {
    const char* name;
    QString (*path)();
};

constexpr NamedFolder kNamedFolders[] = {
    {"CSIDL_PROGRAM_FILES", &SpecialFolders::programFiles},
    {"CSIDL_DESKTOPDIRECTORY", &SpecialFolders::desktop},
    {"CSIDL_PROGRAMS", &SpecialFolders::applications},
    {"CSIDL_PERSONAL", &QDir::homePath},
};

[[nodiscard]] bool sameFile(const QString& a, const QString& b) {
    struct stat sa {
    }, sb{};
    return ::stat(QFile::encodeName(a).constData(), &sa) == 0 &&
           ::stat(QFile::encodeName(b).constData(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

// Copies the whole content of source over target. The target's old content would be lost before
// a single byte is read when both are the same file, so that is refused.
[[nodiscard]] bool copyWholeFile(const QString& source, const QString& target) {
    if (source.isEmpty() || target.isEmpty() || sameFile(source, target)) return false;
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) return false;
    QFile out(target);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    QByteArray buffer(1 << 16, '\0');
    for (;;) {
        const qint64 n = in.read(buffer.data(), buffer.size());
        if (n < 0) return false;
        if (n == 0) break;
        if (out.write(buffer.constData(), n) != n) return false;
    }
    if (!out.flush()) return false;
    out.close();
    if (out.error() != QFileDevice::NoError) return false;
    out.setPermissions(in.permissions());  // keeps programs executable; a failure is not fatal
    return true;
}

}  // namespace

QString GetSpecialFolder(const QString& folderName) {
    try {
        for (const NamedFolder& folder : kNamedFolders)
            if (folderName == QLatin1String(folder.name)) return folder.path();
    } catch (...) {
    }
    return QString();
}

bool EnsureFileDirectory(const QString& fileName) {
    try {
        if (fileName.isEmpty()) return true;
        const qsizetype slash = fileName.lastIndexOf('/');
        if (slash < 0) return false;
        const QString directory = fileName.left(slash + 1);
        if (QFileInfo(directory).isDir()) return true;
        QDir().mkpath(directory);
        return QFileInfo(directory).isDir();
    } catch (...) {
        return false;
    }
}

bool DeleteDirectoryTree(const QString& directory, QString* trashedPath) {
    try {
        return platform::Trash::moveToTrash(directory, trashedPath);
    } catch (...) {
        return false;
    }
}

bool CopyFileShared(const QString& source, const QString& target) {
    try {
        return copyWholeFile(source, target);
    } catch (...) {
        return false;
    }
}

bool CopyFileExclusive(const QString& source, const QString& target) {
    try {
        if (!platform::ProcessTable::processesUsingFile(source).isEmpty()) return false;
        if (!copyWholeFile(source, target)) return false;
        // A process that opened the source while it was copied may have changed it meanwhile.
        return platform::ProcessTable::processesUsingFile(source).isEmpty();
    } catch (...) {
        return false;
    }
}

QString CreateWorkFile(const QString& target) {
    try {
        const QFileInfo info(target);
        // The target's name is shortened so that the work name stays within a name's length.
        const QString stem = info.absolutePath() + QStringLiteral("/.") + info.fileName().left(64) +
                             QStringLiteral(".korvtmp-");
        static const char kChars[] =
            "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
        for (int attempt = 0; attempt < 100; ++attempt) {
            QString name = stem;
            for (int i = 0; i < 6; ++i)
                name += QLatin1Char(
                    kChars[QRandomGenerator::global()->bounded(int(sizeof kChars - 1))]);
            const QByteArray encoded = QFile::encodeName(name);
            // Mode 0666 less the umask, as any new file of the folder.
            const int fd =
                ::open(encoded.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd >= 0) {
                ::close(fd);
                return name;
            }
            if (errno != EEXIST) return QString();
        }
    } catch (...) {
    }
    return QString();
}

bool MakeTempFileName(QString& name, const QString& prefix) {
    try {
        const QString start = prefix.left(3);
        if (start.contains('/') || start.contains(QChar(0))) return false;
        const QString folder = SpecialFolders::temp();
        if (folder.isEmpty()) return false;
        // Like the Windows function: a number of up to four hexadecimal digits, tried from a
        // random start until a name is free.
        const quint32 first = QRandomGenerator::global()->bounded(1u, 0x10000u);
        for (quint32 i = 0; i < 0xFFFFu; ++i) {
            const quint32 number = (first + i - 1) % 0xFFFFu + 1;
            const QString candidate = folder + '/' + start + QString::number(number, 16).toUpper() +
                                      QStringLiteral(".tmp");
            const QByteArray encoded = QFile::encodeName(candidate);
            const int fd =
                ::open(encoded.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            if (fd < 0) {
                if (errno == EEXIST) continue;
                return false;
            }
            ::close(fd);
            if (::unlink(encoded.constData()) != 0) return false;
            name = candidate;
            return true;
        }
    } catch (...) {
    }
    return false;
}
