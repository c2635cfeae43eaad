/*
 * Reads and writes the install record setup.inf through the INI helpers. Writes go through one
 * shared IniAppender and reach the disk only at a sync, while reads open the file afresh on each
 * call and so see only what is on the disk. listing() reads the file once and applies the
 * FILECOUNT rule, so the uninstaller removes just the entries of the last installation.
 */
#include "install/InstallRecord.h"

#include <algorithm>

#include "util/Digits.h"
#include "util/IniFile.h"
#include "util/StringList.h"

namespace {
const QString kDb = QStringLiteral("DB");
const QString kInstall = QStringLiteral("INSTALL");
const QString kShortcut = QStringLiteral("SHORTCUT");
const QString kOnlineUpdate = QStringLiteral("ONLINEUPDATE");

// The number of a key FILE_<n> (case-folded, as the snapshot gives keys), n written as the record
// writes it: decimal, no leading zero, at least 1; 0 for any other key.
int FileEntryNumber(const QString& key) {
    static const QString prefix = QStringLiteral("file_");
    if (!key.startsWith(prefix)) return 0;
    const QStringView digits = QStringView(key).mid(prefix.size());
    // At most nine digits keep the number within int, and a leading zero or an empty tail is
    // refused, so "file_01" and "file_" give 0.
    if (digits.isEmpty() || digits.size() > 9 || digits.front() == QLatin1Char('0')) return 0;
    // A negative result from DigitsAt counts as 0, that is, as no file entry.
    return std::max(DigitsAt(digits, 0, int(digits.size())), 0);
}
}  // namespace

// path_ is declared before writer_, so the appender is built with the path already set.
InstallRecord::InstallRecord(const QString& installDir)
    : path_(pathFor(installDir)), writer_(std::make_shared<IniAppender>(path_)) {}

QString InstallRecord::pathFor(const QString& installDir) {
    const bool slash = installDir.endsWith('/') || installDir.endsWith('\\');
    return installDir + (slash ? QString() : QStringLiteral("/")) + QStringLiteral("setup.inf");
}

bool InstallRecord::write(const QString& section, const QString& key, const QString& value) {
    return writer_->write(section, key, value);
}

bool InstallRecord::writeInstallDb(bool installDb) {
    return write(kDb, QStringLiteral("INSTALLDB"), BoolToStr(installDb));
}

bool InstallRecord::addFile(const QString& fullPath) {
    // The counter advances before the write, so a write that fails still uses up its number and
    // the next entry takes the one after it.
    ++files_;
    return write(kInstall, QStringLiteral("FILE_") + QString::number(files_), fullPath);
}

bool InstallRecord::writeFileCountAndInstallArt(const QString& setupArt) {
    // Both keys are written even when the first one fails, and sync is called before the results
    // are checked, so it always runs.
    const bool count = write(kInstall, QStringLiteral("FILECOUNT"), QString::number(files_));
    const bool art = write(kInstall, QStringLiteral("INSTALLART"), setupArt);
    // The file list is complete: from here on the uninstaller relies on it, so it goes to disk
    // now rather than with every entry.
    return writer_->sync() && art && count;
}

bool InstallRecord::writeInstallDesktop(bool value) {
    return write(kShortcut, QStringLiteral("InstallDesktop"), BoolToStr(value));
}

bool InstallRecord::writeDesktopLink(const QString& linkPath) {
    return write(kShortcut, QStringLiteral("DESKTOPLNK"), linkPath);
}

bool InstallRecord::writeInstallProgramGroup(bool value) {
    return write(kShortcut, QStringLiteral("InstallPrgGruppe"), BoolToStr(value));
}

bool InstallRecord::writeStartMenuLink(const QString& linkPath) {
    return write(kShortcut, QStringLiteral("STARTMENULNK"), linkPath);
}

bool InstallRecord::writeUninstallLink(const QString& linkPath) {
    return write(kShortcut, QStringLiteral("UNINSTALLLNK"), linkPath);
}

bool InstallRecord::writeInstallAllVisible(bool value) {
    return write(kShortcut, QStringLiteral("InstallAllVisible"), BoolToStr(value));
}

bool InstallRecord::sync() {
    return writer_->sync();
}

bool InstallRecord::installDb(bool def) const {
    return StrToBoolDef(ReadIniValue(path_, kDb, QStringLiteral("INSTALLDB"), QString()), def);
}

QString InstallRecord::installArt() const {
    return ReadIniValue(path_, kInstall, QStringLiteral("INSTALLART"), QString());
}

QString InstallRecord::shortcutValue(const QString& key, const QString& def) const {
    return ReadIniValue(path_, kShortcut, key, def);
}

bool InstallRecord::databaseUpdateRequested() const {
    return StrToBoolDef(ReadIniValue(path_, kOnlineUpdate, QStringLiteral("INSTALLDB"), QString()),
                        false);
}

bool InstallRecord::withdrawDatabaseUpdateRequest() {
    // The fallback write is tried only when the section cannot be erased.
    return EraseIniSection(path_, kOnlineUpdate) ||
           WriteIniValue(path_, kOnlineUpdate, QStringLiteral("INSTALLDB"), BoolToStr(false));
}

InstallRecordListing InstallRecord::listing() const {
    const IniFileSnapshot record(path_);
    InstallRecordListing l;
    l.installArt = record.value(kInstall, QStringLiteral("INSTALLART"), QString());
    l.fileCountText = record.value(kInstall, QStringLiteral("FILECOUNT"), QString());
    l.desktopLink = record.value(kShortcut, QStringLiteral("DESKTOPLNK"), QString());
    l.startMenuLink = record.value(kShortcut, QStringLiteral("STARTMENULNK"), QString());
    l.uninstallLink = record.value(kShortcut, QStringLiteral("UNINSTALLLNK"), QString());

    QList<std::pair<int, QString>> entries;
    for (const QString& key : record.keys(kInstall)) {
        const int number = FileEntryNumber(key);
        // Keys that are not FILE_ entries, and entries with an empty path, are skipped.
        const QString path = number > 0 ? record.value(kInstall, key, QString()) : QString();
        if (!path.isEmpty()) entries.append({number, path});
    }
    // Sorting the pairs puts the entries in the order of their numbers, whatever order the file
    // keeps them in.
    std::sort(entries.begin(), entries.end());

    // A missing FILECOUNT is sound only while there are no entries either.
    bool ok = l.fileCountText.isEmpty();
    // When FILECOUNT is empty, ok stays true and count is 0; otherwise toInt decides ok.
    const int count = ok ? 0 : l.fileCountText.trimmed().toInt(&ok);
    // With entries 1, 2, 3 and 5 and FILECOUNT "3", count 3 is no more than the four entries, so
    // files holds 1 to 3 and lastNumber is 3. A FILECOUNT of "5" with those entries is damaged;
    // files then holds all four and lastNumber is 5.
    l.fileCountDamaged = !ok || count < 0 || count > entries.size() ||
                         (l.fileCountText.isEmpty() && !entries.isEmpty());
    if (l.fileCountDamaged) {
        l.files = entries;
        l.lastNumber = entries.isEmpty() ? 0 : entries.back().first;
        return l;
    }
    for (const auto& entry : entries)
        if (entry.first <= count) l.files.append(entry);
    l.lastNumber = count;
    return l;
}
