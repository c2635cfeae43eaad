/*
 * Tracks the room left on each file system. Folders map to device numbers through stat. Each
 * device's room is measured with statvfs, less a margin. take subtracts each request and
 * re-measures only when a request would not fit. The last folder and its device are cached, so
 * consecutive files in one folder skip the hash lookup.
 */
#include "util/DiskRoom.h"

#include <sys/stat.h>
#include <sys/statvfs.h>

#include <QFile>

namespace {

constexpr qint64 kMargin = qint64(64) * 1024 * 1024;

// The folder part of path ("." for a bare name).
QString folderOf(const QString& path) {
    const qsizetype cut = path.lastIndexOf(QLatin1Char('/'));
    if (cut < 0) return QStringLiteral(".");
    return cut == 0 ? QStringLiteral("/") : path.left(cut);
}

}  // namespace

qint64 DiskRoom::marginOf(qint64 fileSystemSize) {
    // A 1024 MiB file system gets 1024 / 20 = 51.2 MiB, below the 64 MiB cap.
    return qMin(kMargin, fileSystemSize / 20);
}

bool DiskRoom::measure(const QString& folder, Disk& disk) {
    struct statvfs fs {};
    if (::statvfs(QFile::encodeName(folder).constData(), &fs) != 0) return false;
    // Block counts are in f_frsize units; f_bsize is the fallback when f_frsize reports zero.
    const qint64 unit = qint64(fs.f_frsize ? fs.f_frsize : fs.f_bsize);
    // left goes negative when the margin exceeds the available space, and then every positive size
    // is refused.
    disk.left = qint64(fs.f_bavail) * unit - marginOf(qint64(fs.f_blocks) * unit);
    return true;
}

bool DiskRoom::take(const QString& path, qint64 size) {
    try {
        if (size <= 0) return true;
        const QString folder = folderOf(path);
        if (folder != lastFolder_) {
            auto known = deviceOfFolder_.constFind(folder);
            if (known == deviceOfFolder_.constEnd()) {
                struct stat st {};
                // A folder that stat cannot read is not cached, so the next call asks again.
                if (::stat(QFile::encodeName(folder).constData(), &st) != 0) return true;
                known = deviceOfFolder_.insert(folder, quint64(st.st_dev));
            }
            lastFolder_ = folder;
            lastDevice_ = known.value();
        }
        auto disk = disks_.find(lastDevice_);
        if (disk == disks_.end()) {
            Disk measured;
            if (!measure(folder, measured)) return true;
            disk = disks_.insert(lastDevice_, measured);
        }
        // What was taken since the last look may have been written elsewhere or freed again:
        // the file system is asked before a refusal.
        if (size > disk->left && !measure(folder, *disk)) return true;
        // This check runs against the fresh measurement.
        if (size > disk->left) return false;
        disk->left -= size;
        return true;
    } catch (...) {
        return true;
    }
}
