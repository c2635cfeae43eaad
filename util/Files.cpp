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

// A descriptor closed when it goes out of scope.
class Descriptor {
  public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    // Closes it now; false when closing reports an error (a write the disk refused at last).
    [[nodiscard]] bool close() {
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }

  private:
    int fd_;
};

// Opens target for writing with the mode mode before a byte is in it. A new file is created
// exclusively with that mode (the umask may only take bits away, which are given back); an
// existing file (also one a link inside the installation leads to) is given the mode first and
// then emptied. -1 when it cannot be opened or the mode cannot be set.
int openCopyTarget(const QByteArray& target, mode_t mode) {
    int fd = ::open(target.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0 && errno == EEXIST) fd = ::open(target.constData(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    // Only the owner may change a mode, so a file that has it already is left as it is.
    struct stat st {};
    if (::fstat(fd, &st) != 0 || ((st.st_mode & 07777) != mode && ::fchmod(fd, mode) != 0) ||
        ::ftruncate(fd, 0) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Writes all size bytes of data to fd; false on an error or a full disk.
[[nodiscard]] bool writeAll(int fd, const char* data, ssize_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size_t(size));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= n;
    }
    return true;
}

// Copies the whole content of source over target, which gets mode (the source's when none is
// given; permission bits only, never set-user-ID and the like) before its first byte. The target's
// old content would be lost before a single byte is read when both are the same file, so that is
// refused.
[[nodiscard]] bool copyWholeFile(const QString& source, const QString& target,
                                 std::optional<unsigned> mode) {
    if (source.isEmpty() || target.isEmpty() || sameFile(source, target)) return false;
    Descriptor in(::open(QFile::encodeName(source).constData(), O_RDONLY | O_CLOEXEC));
    struct stat st {};
    if (in.get() < 0 || ::fstat(in.get(), &st) != 0) return false;
    Descriptor out(
        openCopyTarget(QFile::encodeName(target), (mode ? mode_t(*mode) : st.st_mode) & 0777));
    if (out.get() < 0) return false;
    QByteArray buffer(1 << 16, '\0');
    for (;;) {
        const ssize_t n = ::read(in.get(), buffer.data(), size_t(buffer.size()));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) break;
        if (!writeAll(out.get(), buffer.constData(), n)) return false;
    }
    return out.close();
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

bool CopyFileShared(const QString& source, const QString& target, std::optional<unsigned> mode) {
    try {
        return copyWholeFile(source, target, mode);
    } catch (...) {
        return false;
    }
}

bool CopyFileExclusive(const QString& source, const QString& target, std::optional<unsigned> mode) {
    try {
        if (!platform::ProcessTable::processesUsingFile(source).isEmpty()) return false;
        if (!copyWholeFile(source, target, mode)) return false;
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
