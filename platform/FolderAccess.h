#pragma once
// Folder rights of another account: which account a server of this machine runs as, whether
// that account may use a folder, and granting it access through a POSIX ACL entry, so that a
// server running under its own account can create files in a folder of the user without the
// folder becoming writable for everybody.
// And the other way round: whether another account may change a folder the setup writes into
// (the installation directory), so that it cannot put links where the setup's files go.

#include <sys/types.h>
#include <QString>
#include <optional>
#include <vector>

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

// What a folder on the way to a folder the setup writes into is like (lstat and the account and
// group databases).
struct FolderFacts {
    QString path;
    uid_t owner = 0;
    mode_t mode = 0;
    // A symbolic link (to the folder below it on the way): only its owner may point it elsewhere.
    bool symlink = false;
    // The folder's group is its owner's own (named like the owner, the owner's primary group, no
    // other members): its write right lets nobody else in.
    bool ownersGroup = false;
    // The folder has ACL entries for named users or groups, which the group bits then bound.
    bool extendedAcl = false;
};

// Whether a folder may take the files of the setup, and the folder on the way that decides it.
enum class FolderSafety {
    Safe,
    // Another account may change the folder or one on its way (its write right, without the sticky
    // bit that keeps others from renaming entries not theirs; or the folder is its own).
    OthersMayChange,
    // The folder is not the user's own (only asked of an ordinary user, not of root).
    NotOwned,
};
struct FolderVerdict {
    FolderSafety safety = FolderSafety::Safe;
    QString folder;
};

// Judges a way of folders for user: chain holds the folder first (when firstIsTarget; else the
// nearest folder that exists above a folder still to be created by the user) and then every
// folder above it. Every folder must belong to user or root and be writable by nobody else
// (the folder below a sticky folder is kept by that bit); an ordinary user must own the target.
// The way is judged up to the first folder above the target that belongs to root and that no
// other account may write.
[[nodiscard]] FolderVerdict JudgeFolderChain(uid_t user, const std::vector<FolderFacts>& chain,
                                             bool firstIsTarget);

// Judges folder for this process's account as JudgeFolderChain does: on the way as written
// (symbolic links included) and on the way of the folders it leads to. A folder that does not
// exist yet is judged by the nearest one above it that does. A folder whose facts cannot be read
// is one that others may change.
[[nodiscard]] FolderVerdict JudgeFolderForWriting(const QString& folder);

// The name of the account this process runs as; its number when it has no name.
QString ProcessAccountName();

}  // namespace platform
