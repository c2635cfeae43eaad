#pragma once
// The processes of this machine, read from /proc: which exist, which program each runs, and
// which of them use a given file. Processes that may not be inspected are passed over.

#include <sys/types.h>

#include <QList>
#include <QString>
#include <optional>

namespace platform {

class ProcessTable {
  public:
    // The ids of all processes, in ascending order.
    static QList<qint64> processIds();
    // The path of the program a process runs (a program deleted since it started is named by its
    // old path); empty when the process is gone or may not be inspected.
    static QString executablePath(qint64 pid);
    // The account (effective user id) a process runs as; nothing when the process is gone.
    static std::optional<uid_t> accountId(qint64 pid);
    // True when the process runs a program that only root can have put there: the file belongs
    // to root and no other account may change it, nor any folder on its path. False when the
    // process is gone or may not be inspected (another account's process, for anyone but root).
    [[nodiscard]] static bool runsSystemProgram(qint64 pid);
    // The ids of the other processes (not this one) that hold the file open, run it or have it
    // mapped into memory. The file is recognised by its identity, not by its name.
    static QList<qint64> processesUsingFile(const QString& path);
};

}  // namespace platform
