#include "platform/FileLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <sys/stat.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QThread>
#include <cerrno>

namespace platform {

ExclusiveLock::ExclusiveLock(const QString& path, bool createFile, int timeoutMs) {
    const QByteArray name = QFile::encodeName(path);
    fd_ = createFile ? ::open(name.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)
                     : ::open(name.constData(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) return;
    const QDeadlineTimer deadline(timeoutMs);
    while (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
        if ((errno != EWOULDBLOCK && errno != EINTR) || deadline.hasExpired()) {
            timedOut_ = errno == EWOULDBLOCK || errno == EINTR;
            ::close(fd_);
            fd_ = -1;
            return;
        }
        QThread::msleep(2);
    }
}

ExclusiveLock::~ExclusiveLock() {
    if (fd_ >= 0) ::close(fd_);  // closing the descriptor releases the lock
}

bool SyncToDisk(const QString& path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool synced = ::fsync(fd) == 0;
    return ::close(fd) == 0 && synced;
}

namespace {

// The name part that marks a work file of ReplaceFileContents: ".<name>.korvwork-XXXXXX".
QString WorkFilePrefix(const QFileInfo& target) {
    return QLatin1Char('.') + target.fileName() + QStringLiteral(".korvwork-");
}

// Six random letters and digits.
QString RandomSuffix() {
    static const char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QString suffix;
    for (int i = 0; i < 6; ++i)
        suffix += QLatin1Char(kChars[QRandomGenerator::global()->bounded(int(sizeof kChars - 1))]);
    return suffix;
}

// Writes all of bytes to fd; false on an error or a full disk.
[[nodiscard]] bool WriteAll(int fd, const QByteArray& bytes) {
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, data, static_cast<size_t>(left));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        left -= n;
    }
    return true;
}

// The work file beside target, created exclusively; fd -1 when none could be created.
struct WorkFile {
    QByteArray name;
    int fd = -1;
};

WorkFile CreateWorkFile(const QFileInfo& target, mode_t mode) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        WorkFile work;
        work.name = QFile::encodeName(target.absolutePath() + QLatin1Char('/') +
                                      WorkFilePrefix(target) + RandomSuffix());
        work.fd = ::open(work.name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (work.fd >= 0 || errno != EEXIST) return work;
    }
    return {};
}

}  // namespace

bool ReplaceFileContents(const QString& path, const QByteArray& bytes) {
    QFileInfo target(path);
    if (target.isSymLink()) {
        const QString resolved = target.symLinkTarget();
        if (resolved.isEmpty()) return false;
        target = QFileInfo(resolved);
    }
    struct stat existing {};
    const bool exists =
        ::stat(QFile::encodeName(target.absoluteFilePath()).constData(), &existing) == 0;
    const mode_t mode = exists ? (existing.st_mode & 07777) : 0666;
    WorkFile work = CreateWorkFile(target, mode);
    if (work.fd < 0) return false;
    // The mode given to open is reduced by the umask; an existing file's mode is kept as it was.
    bool ok = (!exists || ::fchmod(work.fd, mode) == 0) && WriteAll(work.fd, bytes) &&
              ::fsync(work.fd) == 0;
    ok = ::close(work.fd) == 0 && ok;
    ok = ok && ::rename(work.name.constData(),
                        QFile::encodeName(target.absoluteFilePath()).constData()) == 0;
    if (!ok) {
        ::unlink(work.name.constData());
        return false;
    }
    // The rename; the file is in place whatever this answers.
    (void)SyncToDisk(target.absolutePath());
    return true;
}

void RemoveStaleWorkFiles(const QString& path) {
    const QFileInfo target(path);
    const QString pattern = WorkFilePrefix(target) + QStringLiteral("??????");
    const QDir dir(target.absolutePath());
    for (const QString& name : dir.entryList({pattern}, QDir::Files | QDir::Hidden | QDir::System))
        QFile::remove(dir.filePath(name));
}

}  // namespace platform
