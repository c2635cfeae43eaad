#include "platform/FolderAccess.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <acl/libacl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/acl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/ProcessTable.h"

namespace platform {
namespace {

// The first user id of ordinary (login) accounts, as /etc/login.defs gives it; 1000 when it does
// not say.
uid_t firstOrdinaryUid() {
    QFile defs(QStringLiteral("/etc/login.defs"));
    if (defs.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : defs.readAll().split('\n')) {
            const QList<QByteArray> words = line.simplified().split(' ');
            bool ok = false;
            const uint uid = words.value(1).toUInt(&ok);
            if (words.size() >= 2 && words[0] == "UID_MIN" && ok) return uid;
        }
    }
    return 1000;
}

// True when uid may be the account of a server: root, a system account, or our own.
[[nodiscard]] bool mayBeServerAccount(uid_t uid) {
    return uid < firstOrdinaryUid() || uid == ::geteuid();
}

std::optional<Account> accountOf(const passwd* pw) {
    if (!pw) return std::nullopt;
    return Account{pw->pw_uid, pw->pw_gid, QString::fromLocal8Bit(pw->pw_name)};
}

// The groups of account: its primary group and every group it is a member of.
std::vector<gid_t> groupsOf(const Account& account) {
    const QByteArray name = account.name.toLocal8Bit();
    int count = 32;
    std::vector<gid_t> groups(count);
    if (getgrouplist(name.constData(), account.gid, groups.data(), &count) < 0) {
        groups.resize(count);
        if (getgrouplist(name.constData(), account.gid, groups.data(), &count) < 0) count = 0;
    }
    groups.resize(count);
    if (groups.empty()) groups.push_back(account.gid);
    return groups;
}

int permsOf(acl_entry_t entry) {
    acl_permset_t set = nullptr;
    if (acl_get_permset(entry, &set) != 0) return 0;
    return (acl_get_perm(set, ACL_READ) == 1 ? kRead : 0) |
           (acl_get_perm(set, ACL_WRITE) == 1 ? kWrite : 0) |
           (acl_get_perm(set, ACL_EXECUTE) == 1 ? kSearch : 0);
}

// The id that a named user or group entry is about.
id_t qualifierOf(acl_entry_t entry) {
    void* q = acl_get_qualifier(entry);
    if (!q) return static_cast<id_t>(-1);
    const id_t id = *static_cast<id_t*>(q);
    acl_free(q);
    return id;
}

[[nodiscard]] bool has(int granted, int rights) {
    return (granted & rights) == rights;
}

// True when accounts other than the folder's owner may write into it.
[[nodiscard]] bool othersMayWrite(const FolderFacts& f) {
    if (f.mode & S_IWOTH) return true;
    return (f.mode & S_IWGRP) && (f.extendedAcl || !f.ownersGroup);
}

// True when group gid is owner's own group: named like the owner, its primary group, and no
// other account is a member.
[[nodiscard]] bool isOwnersGroup(uid_t owner, gid_t gid) {
    const passwd* pw = ::getpwuid(owner);
    if (!pw || pw->pw_gid != gid) return false;
    const QByteArray name(pw->pw_name);
    const group* gr = ::getgrgid(gid);
    if (!gr || name != gr->gr_name) return false;
    for (char** member = gr->gr_mem; member && *member; ++member)
        if (name != *member) return false;
    return true;
}

// The facts of the entry at path, itself when it is a symbolic link; nothing when it cannot be
// examined.
std::optional<FolderFacts> factsOf(const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    struct stat st {};
    if (::lstat(native.constData(), &st) != 0) return std::nullopt;
    FolderFacts f;
    f.path = path;
    f.owner = st.st_uid;
    f.mode = st.st_mode;
    f.symlink = S_ISLNK(st.st_mode);
    if (f.symlink) return f;
    f.ownersGroup = isOwnersGroup(st.st_uid, st.st_gid);
    f.extendedAcl = acl_extended_file(native.constData()) == 1;
    return f;
}

// The facts of path and of every folder above it; nothing when one cannot be examined.
std::optional<std::vector<FolderFacts>> chainOf(const QString& path) {
    std::vector<FolderFacts> chain;
    for (QString at = path;;) {
        const auto facts = factsOf(at);
        if (!facts) return std::nullopt;
        chain.push_back(*facts);
        const QString parent = QFileInfo(at).path();
        if (parent == at) return chain;
        at = parent;
    }
}

}  // namespace

FolderVerdict JudgeFolderChain(uid_t user, const std::vector<FolderFacts>& chain,
                               bool firstIsTarget) {
    for (std::size_t i = 0; i < chain.size(); ++i) {
        const FolderFacts& f = chain[i];
        const bool target = i == 0 && firstIsTarget;
        if (target && user != 0 && f.owner != user) return {FolderSafety::NotOwned, f.path};
        if (f.owner != user && f.owner != 0) return {FolderSafety::OthersMayChange, f.path};
        if (f.symlink) continue;
        const bool open = othersMayWrite(f);
        // Others may put entries into a sticky folder, but not rename or remove ours; into the
        // target itself they could put what the setup then writes through.
        if (open && (target || !(f.mode & S_ISVTX))) return {FolderSafety::OthersMayChange, f.path};
        if (!target && f.owner == 0 && !open) break;
    }
    return {};
}

FolderVerdict JudgeFolderForWriting(const QString& folder) {
    QString existing = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    bool target = true;
    while (!QFileInfo::exists(existing)) {
        const QString parent = QFileInfo(existing).path();
        if (parent == existing) break;
        existing = parent;
        target = false;
    }
    const uid_t user = ::geteuid();
    for (const QString& way : {existing, QFileInfo(existing).canonicalFilePath()}) {
        const auto chain = chainOf(way);
        if (!chain) return {FolderSafety::OthersMayChange, way};
        const FolderVerdict verdict = JudgeFolderChain(user, *chain, target);
        if (verdict.safety != FolderSafety::Safe) return verdict;
    }
    return {};
}

QString ProcessAccountName() {
    const uid_t uid = ::geteuid();
    if (const passwd* account = ::getpwuid(uid)) return QString::fromLocal8Bit(account->pw_name);
    return QString::number(uid);
}

std::optional<Account> serverAccount(const QStringList& programNames, const QString& fallbackName) {
    // A program of that name counts only when root put it in place and it runs under an account
    // that is not another person's: anyone can start a copy of some program under any name.
    for (const qint64 pid : ProcessTable::processIds()) {
        const QString program = ProcessTable::executablePath(pid);
        if (program.isEmpty() || !programNames.contains(QFileInfo(program).fileName())) continue;
        const auto uid = ProcessTable::accountId(pid);
        if (!uid || !mayBeServerAccount(*uid) || !ProcessTable::runsSystemProgram(pid)) continue;
        if (auto account = accountOf(getpwuid(*uid))) return account;
        return Account{*uid, static_cast<gid_t>(-1), QString::number(*uid)};
    }
    return accountOf(getpwnam(fallbackName.toLocal8Bit().constData()));
}

bool AccountMay(const Account& account, const QString& path, int rights) {
    const QByteArray native = QFile::encodeName(path);
    struct stat st {};
    if (::stat(native.constData(), &st) != 0) return false;
    if (account.uid == 0) return !(rights & kSearch) || S_ISDIR(st.st_mode) || (st.st_mode & 0111);

    acl_t acl = acl_get_file(native.constData(), ACL_TYPE_ACCESS);
    if (!acl) acl = acl_from_mode(st.st_mode);
    if (!acl) return false;
    int owner = 0, owningGroup = 0, other = 0, mask = kRead | kWrite | kSearch;
    std::optional<int> namedUser;
    std::vector<std::pair<gid_t, int>> namedGroups;
    acl_entry_t entry = nullptr;
    for (int which = ACL_FIRST_ENTRY; acl_get_entry(acl, which, &entry) == 1;
         which = ACL_NEXT_ENTRY) {
        acl_tag_t tag = ACL_UNDEFINED_TAG;
        acl_get_tag_type(entry, &tag);
        switch (tag) {
            case ACL_USER_OBJ:
                owner = permsOf(entry);
                break;
            case ACL_USER:
                if (qualifierOf(entry) == account.uid) namedUser = permsOf(entry);
                break;
            case ACL_GROUP_OBJ:
                owningGroup = permsOf(entry);
                break;
            case ACL_GROUP:
                namedGroups.emplace_back(qualifierOf(entry), permsOf(entry));
                break;
            case ACL_MASK:
                mask = permsOf(entry);
                break;
            case ACL_OTHER:
                other = permsOf(entry);
                break;
            default:
                break;
        }
    }
    acl_free(acl);

    if (account.uid == st.st_uid) return has(owner, rights);
    if (namedUser) return has(*namedUser & mask, rights);
    const std::vector<gid_t> groups = groupsOf(account);
    auto member = [&](gid_t gid) {
        return std::find(groups.begin(), groups.end(), gid) != groups.end();
    };
    bool matched = false;
    if (member(st.st_gid)) {
        matched = true;
        if (has(owningGroup & mask, rights)) return true;
    }
    for (const auto& [gid, perms] : namedGroups) {
        if (!member(gid)) continue;
        matched = true;
        if (has(perms & mask, rights)) return true;
    }
    return !matched && has(other, rights);
}

bool GrantFolderAccess(const QString& folder, const Account& account, QString& error) {
    const QByteArray native = QFile::encodeName(folder);
    acl_t acl = acl_get_file(native.constData(), ACL_TYPE_ACCESS);
    if (!acl) {
        error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    acl_entry_t entry = nullptr, found = nullptr;
    for (int which = ACL_FIRST_ENTRY; acl_get_entry(acl, which, &entry) == 1;
         which = ACL_NEXT_ENTRY) {
        acl_tag_t tag = ACL_UNDEFINED_TAG;
        acl_get_tag_type(entry, &tag);
        if (tag == ACL_USER && qualifierOf(entry) == account.uid) found = entry;
    }
    bool ok = true;
    if (!found) {
        ok = acl_create_entry(&acl, &found) == 0 && acl_set_tag_type(found, ACL_USER) == 0 &&
             acl_set_qualifier(found, &account.uid) == 0;
    }
    acl_permset_t set = nullptr;
    ok = ok && acl_get_permset(found, &set) == 0 && acl_clear_perms(set) == 0 &&
         acl_add_perm(set, ACL_READ) == 0 && acl_add_perm(set, ACL_WRITE) == 0 &&
         acl_add_perm(set, ACL_EXECUTE) == 0 && acl_set_permset(found, set) == 0 &&
         acl_calc_mask(&acl) == 0 && acl_set_file(native.constData(), ACL_TYPE_ACCESS, acl) == 0;
    if (!ok) error = QString::fromLocal8Bit(std::strerror(errno));
    acl_free(acl);
    return ok;
}

}  // namespace platform
