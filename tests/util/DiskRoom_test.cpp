// The room of a disk for files being unpacked, on a small disk of the test's own.
#include <gtest/gtest.h>
#include <sys/statvfs.h>

#include <QDir>
#include <QFile>

#include "support/SmallDisk.h"
#include "support/TempDir.h"
#include "util/DiskRoom.h"

namespace {

// Files written piece by piece into two folders of one disk, each piece taken from the room
// before it is written, stop while the disk still has its margin free: it never runs full, and
// what the folders take is counted together. The room is used up to the margin, not less.
TEST(DiskRoom, WritesStopWhileTheDiskKeepsItsMargin) {
    TempDir dir;
    const int result = RunOnSmallDisk(dir.path(), 16 * 1024 * 1024, [](const QString& folder) {
        if (!QDir().mkpath(folder + "/a") || !QDir().mkpath(folder + "/b"))
            return SmallDiskFailure(1, "no folders");
        DiskRoom room;
        const QByteArray piece(256 * 1024, 'x');
        for (int i = 0;; ++i) {
            const QString file = folder + (i % 2 ? "/a/" : "/b/") + QString::number(i);
            if (!room.take(file, piece.size())) break;
            QFile out(file);
            if (!out.open(QIODevice::WriteOnly) || out.write(piece) != piece.size() || !out.flush())
                return SmallDiskFailure(2, "the disk ran full at " + file);
        }
        struct statvfs fs {};
        if (::statvfs(QFile::encodeName(folder).constData(), &fs) != 0)
            return SmallDiskFailure(3, "no statvfs");
        const qint64 free = qint64(fs.f_bavail) * qint64(fs.f_frsize);
        const qint64 margin = DiskRoom::marginOf(qint64(fs.f_blocks) * qint64(fs.f_frsize));
        if (margin != 16 * 1024 * 1024 / 20)
            return SmallDiskFailure(4, "margin " + QString::number(margin));
        if (free < margin) return SmallDiskFailure(5, "below the margin: " + QString::number(free));
        if (free >= margin + piece.size())
            return SmallDiskFailure(6, "stopped early: " + QString::number(free));
        return 0;
    });
    EXPECT_EQ(result, 0);
    // A large disk keeps 64 MiB.
    EXPECT_EQ(DiskRoom::marginOf(qint64(500) << 30), qint64(64) << 20);
}

}  // namespace
