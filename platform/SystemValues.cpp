/*
 * Answers a fixed set of registry lookups from the machine's folders instead of from a hive.
 * systemRegistryValue scans kSystemValues for an entry whose root, key path and value name match,
 * ignoring case. It maps that entry's Folder tag to a SpecialFolders call or to the Firebird
 * search. That search probes installed files below SpecialFolders::systemRoot, so moving the root
 * changes its answer.
 */
#include "platform/SystemValues.h"

#include <QCollator>
#include <QDir>
#include <QFileInfo>

#include "platform/RegistryHive.h"
#include "platform/SpecialFolders.h"

namespace platform {
namespace {

enum class Folder { Desktop, Applications, Firebird };

// One value that Windows provides: its root, key, name and where the answer comes from.
struct SystemValue {
    RootKey root;
    const char* key;
    const char* name;
    Folder folder;
};

const char* const kShellFolders =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
const char* const kFirebirdInstances = "SOFTWARE\\Firebird Project\\Firebird Server\\Instances";

const SystemValue kSystemValues[] = {
    {HKEY_CURRENT_USER, kShellFolders, "Desktop", Folder::Desktop},
    {HKEY_CURRENT_USER, kShellFolders, "Programs", Folder::Applications},
    {HKEY_LOCAL_MACHINE, kShellFolders, "Common Desktop", Folder::Desktop},
    {HKEY_LOCAL_MACHINE, kShellFolders, "Common Programs", Folder::Applications},
    {HKEY_LOCAL_MACHINE, kFirebirdInstances, "DefaultInstance", Folder::Firebird},
};

// Key paths are compared part by part after RegistryHive::splitPath, ignoring case, so paths that
// split into the same parts match. A different number of parts never matches.
[[nodiscard]] bool samePath(const QString& a, const QString& b) {
    const QStringList pa = RegistryHive::splitPath(a);
    const QStringList pb = RegistryHive::splitPath(b);
    if (pa.size() != pb.size()) return false;
    for (qsizetype i = 0; i < pa.size(); ++i)
        if (pa[i].compare(pb[i], Qt::CaseInsensitive) != 0) return false;
    return true;
}

QString folderValue(Folder folder) {
    switch (folder) {
        case Folder::Desktop:
            return SpecialFolders::desktop();
        case Folder::Applications:
            return SpecialFolders::applications();
        case Folder::Firebird:
            return installedFirebirdDirectory();
    }
    // Reached only for a Folder value other than the three handled above.
    return QString();
}

[[nodiscard]] bool isFile(const QString& path) {
    return QFileInfo(path).isFile();
}

// Subfolders of dir, newest version first ("3.0" before "2.5", "10" before "9").
QStringList foldersNewestFirst(const QString& dir, const QStringList& filter = {}) {
    // QCollator in numeric mode compares digit runs as numbers. The descending sort therefore
    // gives "10" before "9", where plain text order would put "9" first.
    QStringList names = QDir(dir).entryList(filter, QDir::Dirs | QDir::NoDotAndDotDot);
    QCollator collator;
    collator.setNumericMode(true);
    std::sort(names.begin(), names.end(),
              [&](const QString& a, const QString& b) { return collator.compare(a, b) > 0; });
    return names;
}

}  // namespace

std::optional<QString> systemRegistryValue(RootKey root, const QString& keyPath,
                                           const QString& name) {
    // The first table entry matching root, path and name wins. A match yields a value even when
    // the folder lookup comes back empty, so callers get an empty string rather than nothing.
    for (const SystemValue& v : kSystemValues) {
        if (v.root == root && samePath(keyPath, QLatin1String(v.key)) &&
            name.compare(QLatin1String(v.name), Qt::CaseInsensitive) == 0)
            return folderValue(v.folder);
    }
    return std::nullopt;
}

QString installedFirebirdDirectory() {
    const QString root = SpecialFolders::systemRoot();
    // Firebird's own installer puts everything below /opt/firebird.
    const QString own = QDir::cleanPath(root + QStringLiteral("/opt/firebird"));
    // Any one of these server programs in bin/ marks the /opt installation; the answer then
    // carries a trailing '/'.
    for (const char* server : {"firebird", "fbguard", "fbserver", "fb_smp_server"})
        if (isFile(own + QStringLiteral("/bin/") + QLatin1String(server))) return own + '/';
    // Distribution packages: the server in /usr/sbin, its folder with firebird.msg below /usr/lib.
    const QString sbin = QDir::cleanPath(root + QStringLiteral("/usr/sbin"));
    // Without a server program in sbin there is no distribution install either, so the /usr/lib
    // search is skipped.
    if (!isFile(sbin + QStringLiteral("/firebird")) && !isFile(sbin + QStringLiteral("/fbserver")))
        return QString();
    const QString lib = QDir::cleanPath(root + QStringLiteral("/usr/lib"));
    QStringList bases{lib + QStringLiteral("/firebird")};
    // Candidate bases are /usr/lib/firebird first, then each multi-arch folder such as
    // x86_64-linux-gnu. Bases are tried in that order, and within a base the newest version folder
    // holding firebird.msg wins.
    for (const QString& arch : QDir(lib).entryList({QStringLiteral("*-linux-*")}, QDir::Dirs))
        bases.append(lib + '/' + arch + QStringLiteral("/firebird"));
    for (const QString& base : bases)
        for (const QString& version : foldersNewestFirst(base))
            if (isFile(base + '/' + version + QStringLiteral("/firebird.msg")))
                return base + '/' + version + '/';
    return QString();
}

}  // namespace platform
