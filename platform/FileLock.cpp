#include "platform/FileLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QDeadlineTimer>
#include <QFile>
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

void SyncDirectory(const QString& dir) {
    const int fd = ::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace platform
