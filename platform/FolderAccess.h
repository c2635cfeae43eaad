#pragma once
// Folder rights of another account: which account a server of this machine runs as, whether
// that account may use a folder, and granting it access through a POSIX ACL entry, so that a
// server running under its own account can create files in a folder of the user without the
// folder becoming writable for everybody.

#include <sys/types.h>
#include <QString>
#include <optional>

namespace platform {

// An account of this machine.
struct Account {
    uid_t uid = 0;
    gid_t gid = 0;
    QString name;
};

// The account of a running server: a process whose program file is named one of programNames,
// lies where only root may have put it (see ProcessTable::runsSystemProgram) and runs as root, a
// system account or this process's own account. Without such a process (also when the processes
// of other accounts may not be inspected), the account named fallbackName, which the server's
// package creates; nothing when neither exists. Never the account of another person.
std::optional<Account> serverAccount(const QStringList& programNames, const QString& fallbackName);

// Rights as in access(): 4 read, 2 write, 1 search/execute, or-ed together.
inline constexpr int kRead = 4, kWrite = 2, kSearch = 1;

// True when account has all of rights on path, decided as the kernel decides it: owner entry,
// named user entries, owning and named group entries (through the mask), others. False when
// path cannot be examined.
[[nodiscard]] bool AccountMay(const Account& account, const QString& path, int rights);

// Gives account read, write and search rights on folder through a named user entry of its access
// ACL; the other entries stay and the mask is recalculated. False when the file system or our
// rights do not allow it; error then holds the system's reason.
[[nodiscard]] bool GrantFolderAccess(const QString& folder, const Account& account, QString& error);

}  // namespace platform
