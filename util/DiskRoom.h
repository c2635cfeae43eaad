#pragma once
// The room that files being written may still take on the disks of their folders, so that data
// unpacked from outside (package streams, bundle entries) never fill a disk: the free space the
// file system reports for an ordinary user, less a margin that stays free for the system and the
// database server. Never shows a message or lets an error escape.

#include <QHash>
#include <QString>

class DiskRoom {
  public:
    // What stays free on a file system: 64 MiB, or 5 % of a smaller one (a small test file
    // system, a memory stick).
    static qint64 marginOf(qint64 fileSystemSize);

    // Takes size bytes for the file path (its folder must exist); false when they do not fit into
    // the room of its disk, and then nothing is taken. The file system is asked once per folder
    // and again only when what was taken since reaches what it said: the room of a disk is
    // shared by all its folders. Where it cannot be asked, the bytes count as fitting (writing
    // them fails then if the disk is really full).
    [[nodiscard]] bool take(const QString& path, qint64 size);

  private:
    // One file system: the bytes that may be taken before it is asked again.
    struct Disk {
        qint64 left = 0;
    };
    // Asks the file system of folder how much room it has, into disk; false when it cannot.
    [[nodiscard]] static bool measure(const QString& folder, Disk& disk);

    QHash<QString, quint64> deviceOfFolder_;
    QHash<quint64, Disk> disks_;
    // The folder asked last and its device: most files follow the one before into its folder.
    QString lastFolder_;
    quint64 lastDevice_ = 0;
};
