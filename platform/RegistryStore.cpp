#include "platform/RegistryStore.h"

#include "platform/FileLock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QStringDecoder>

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
    const ExclusiveLock lock(path + QStringLiteral(".lock"), true, kLockTimeoutMs);
    if (!lock.held()) return false;
    RemoveStaleWorkFiles(path);
    RegistryHive hive(rootName(root));
    if (!load(root, hive)) return false;
    if (!change(hive)) return false;
    return ReplaceFileContents(path, hive.toText().toUtf8());
}

}  // namespace platform
