#include "platform/RegistryStore.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSaveFile>
#include <QStringDecoder>
#include <QThread>

namespace platform {
namespace {

// A process that holds a hive's lock longer than this is taken to hang; the write then fails.
constexpr int kLockTimeoutMs = 10000;

QMutex& directoryMutex() {
    static QMutex mutex;
    return mutex;
}

QString& chosenDirectory() {
    static QString dir;
    return dir;
}

// The exclusive lock of one hive, held for the lifetime of the object.
class HiveLock {
  public:
    explicit HiveLock(const QString& lockPath) {
        fd_ = ::open(QFile::encodeName(lockPath).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd_ < 0) return;
        const QDeadlineTimer deadline(kLockTimeoutMs);
        while (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
            if ((errno != EWOULDBLOCK && errno != EINTR) || deadline.hasExpired()) {
                ::close(fd_);
                fd_ = -1;
                return;
            }
            QThread::msleep(5);
        }
    }
    ~HiveLock() {
        if (fd_ >= 0) ::close(fd_);  // closing the descriptor releases the lock
    }
    HiveLock(const HiveLock&) = delete;
    HiveLock& operator=(const HiveLock&) = delete;
    // True when the lock is held.
    bool held() const { return fd_ >= 0; }

  private:
    int fd_ = -1;
};

// Makes the rename of a replaced hive durable: the folder's entry is on disk too, so that a
// power failure right after a change cannot bring back the old file or leave none.
void syncDirectory(const QString& dir) {
    const int fd = ::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

QString RegistryStore::defaultDirectory() {
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (config.isEmpty() || !QDir::isAbsolutePath(config))
        config = QDir::homePath() + QStringLiteral("/.config");
    return config + QStringLiteral("/korvana-registry");
}

QString RegistryStore::directory() {
    QMutexLocker locker(&directoryMutex());
    return chosenDirectory().isEmpty() ? defaultDirectory() : chosenDirectory();
}

void RegistryStore::setDirectory(const QString& dir) {
    QMutexLocker locker(&directoryMutex());
    chosenDirectory() = dir;
}

QString RegistryStore::rootName(RootKey root) {
    switch (root) {
        case HKEY_LOCAL_MACHINE:
            return QStringLiteral("HKEY_LOCAL_MACHINE");
        case HKEY_CURRENT_USER:
            return QStringLiteral("HKEY_CURRENT_USER");
        default:
            return QString();
    }
}

QString RegistryStore::hiveFile(RootKey root) {
    const QString name = rootName(root);
    if (name.isEmpty()) return QString();
    return directory() + '/' + name + QStringLiteral(".reg");
}

bool RegistryStore::load(RootKey root, RegistryHive& hive) {
    const QString path = hiveFile(root);
    if (path.isEmpty()) return false;
    QFile file(path);
    if (!file.exists()) return true;
    if (!file.open(QIODevice::ReadOnly)) return false;
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) return false;
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder(bytes);
    bool ok = hive.parse(text);
    if (decoder.hasError()) {
        hive.setError(QStringLiteral("the file is not UTF-8 text"));
        ok = false;
    }
    return ok;
}

bool RegistryStore::update(RootKey root, const std::function<bool(RegistryHive&)>& change) {
    const QString path = hiveFile(root);
    if (path.isEmpty()) return false;
    if (!QDir().mkpath(QFileInfo(path).path())) return false;
    const HiveLock lock(path + QStringLiteral(".lock"));
    if (!lock.held()) return false;
    RegistryHive hive(rootName(root));
    if (!load(root, hive)) return false;
    if (!change(hive)) return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    const QByteArray bytes = hive.toText().toUtf8();
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) return false;
    syncDirectory(QFileInfo(path).path());
    return true;
}

}  // namespace platform
