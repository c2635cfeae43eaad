#pragma once
// What the small files that several processes write share: an exclusive lock between processes
// (flock, released by the system when its holder dies, also by SIGKILL) and the sync that makes
// a rename into a folder durable.

#include <QByteArray>
#include <QString>

namespace platform {

// An exclusive flock on a file or a folder, held for the lifetime of the object.
class ExclusiveLock {
  public:
    // Locks path, waiting up to timeoutMs while another process holds it. A missing lock file is
    // created (mode 0600) when createFile is true; a folder is locked as itself.
    ExclusiveLock(const QString& path, bool createFile, int timeoutMs);
    // Releases the lock.
    ~ExclusiveLock();
    ExclusiveLock(const ExclusiveLock&) = delete;
    ExclusiveLock& operator=(const ExclusiveLock&) = delete;

    // True when the lock is held.
    [[nodiscard]] bool held() const { return fd_ >= 0; }
    // True when path could be opened but another holder kept the lock past the timeout.
    [[nodiscard]] bool timedOut() const { return timedOut_; }

  private:
    int fd_ = -1;
    bool timedOut_ = false;
};

// Replaces the file path by one that holds bytes: written to a hidden work file beside it, synced,
// renamed over it, the folder synced. An existing file keeps its permissions; a new one gets 0666
// less the umask; a symbolic link stays and its target is replaced. False when a step failed:
// path is then as before and the work file is gone.
[[nodiscard]] bool ReplaceFileContents(const QString& path, const QByteArray& bytes);

// Removes the work files of ReplaceFileContents for path that writers killed in the middle of a
// write left behind. Call it only under a lock that every writer of path takes.
void RemoveStaleWorkFiles(const QString& path);

// Brings the file or folder path to the disk (for a folder: its entries, so that a file just
// renamed into it stays there after a power failure). False when it cannot be opened or synced.
[[nodiscard]] bool SyncToDisk(const QString& path);

}  // namespace platform
