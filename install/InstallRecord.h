#pragma once
// The install record: the file setup.inf that an installation writes into its directory. It
// lists every file the run placed there and the links it made, for the uninstaller and the
// update. Every key goes to disk at once through the INI access, in this order:
//   [DB]       INSTALLDB=True|False                      first
//   [INSTALL]  FILE_1..FILE_m = full path of each written file, the uninstaller last
//              FILECOUNT=m, INSTALLART=<setup kind>       before the links: nothing points to the
//                                                         uninstaller before it can run
//   [SHORTCUT] InstallDesktop, DESKTOPLNK (only when made), InstallPrgGruppe, STARTMENULNK and
//              UNINSTALLLNK (only when the group is made), InstallAllVisible
// Another program may ask for a database update at the next update:
//   [ONLINEUPDATE] INSTALLDB=True                          until an update has done its
//                                                         database step
// Booleans are written "True"/"False" and read leniently. Keys a new run does not write keep
// their old values. The setup, the update, the uninstaller and the wizard read and write the
// record through this class alone; FILECOUNT is read by one rule, that of listing(). A FILE_ entry
// that belongs at the end of the record is appended rather than the whole record rewritten
// (IniAppender), so a package of thousands of files costs no more than the entries themselves; the
// entries are made durable together with FILECOUNT.

#include <QList>
#include <QString>
#include <memory>
#include <utility>

class IniAppender;

// What the uninstaller needs of a record, read from the file in one go: thousands of FILE_
// entries cost one reading, not one reading each.
struct InstallRecordListing {
    // INSTALL/INSTALLART; empty when missing.
    QString installArt;
    // INSTALL/FILECOUNT as written; empty when missing.
    QString fileCountText;
    // True when FILECOUNT is no whole number from 0 to the number of FILE_ entries the record
    // holds (also when it is missing while there are entries): the record was not left so by an
    // installation, and every entry counts.
    bool fileCountDamaged = false;
    // The entries to remove, as (number, full path) in the order of their numbers: FILE_1 to
    // FILE_FILECOUNT that are there and not empty (entries above it are left over from an earlier
    // installation with more files), or every entry when FILECOUNT is damaged.
    QList<std::pair<int, QString>> files;
    // The highest number the entries run to: FILECOUNT, or the highest entry's number when
    // FILECOUNT is damaged.
    int lastNumber = 0;
    // SHORTCUT/DESKTOPLNK, STARTMENULNK and UNINSTALLLNK; empty when missing.
    QString desktopLink;
    QString startMenuLink;
    QString uninstallLink;
};

class InstallRecord {
  public:
    // The record of the installation directory installDir (a trailing separator is added when
    // missing).
    explicit InstallRecord(const QString& installDir);
    // The record's file: the directory with a trailing separator, then "setup.inf".
    static QString pathFor(const QString& installDir);
    // The record's file.
    const QString& path() const { return path_; }

    // DB/INSTALLDB.
    [[nodiscard]] bool writeInstallDb(bool installDb);
    // Counts one more written file and writes INSTALL/FILE_m = fullPath.
    [[nodiscard]] bool addFile(const QString& fullPath);
    // Number of FILE_ entries written by this object.
    int filesWritten() const { return files_; }
    // INSTALL/FILECOUNT = the number of files written, then INSTALL/INSTALLART = setupArt.
    [[nodiscard]] bool writeFileCountAndInstallArt(const QString& setupArt);
    // SHORTCUT/InstallDesktop.
    [[nodiscard]] bool writeInstallDesktop(bool value);
    // SHORTCUT/DESKTOPLNK.
    [[nodiscard]] bool writeDesktopLink(const QString& linkPath);
    // SHORTCUT/InstallPrgGruppe.
    [[nodiscard]] bool writeInstallProgramGroup(bool value);
    // SHORTCUT/STARTMENULNK.
    [[nodiscard]] bool writeStartMenuLink(const QString& linkPath);
    // SHORTCUT/UNINSTALLLNK.
    [[nodiscard]] bool writeUninstallLink(const QString& linkPath);
    // SHORTCUT/InstallAllVisible.
    [[nodiscard]] bool writeInstallAllVisible(bool value);
    // Brings the keys appended since FILECOUNT to the disk.
    [[nodiscard]] bool sync();

    // DB/INSTALLDB read leniently; def when missing or unreadable.
    [[nodiscard]] bool installDb(bool def = false) const;
    // INSTALL/INSTALLART; empty when missing.
    QString installArt() const;
    // A SHORTCUT value; def when missing or empty.
    QString shortcutValue(const QString& key, const QString& def = QString()) const;
    // ONLINEUPDATE/INSTALLDB read leniently: another program asks for a database update.
    [[nodiscard]] bool databaseUpdateRequested() const;
    // Withdraws that request: removes the section ONLINEUPDATE, or where that fails writes
    // INSTALLDB=False into it. False when neither could be done.
    [[nodiscard]] bool withdrawDatabaseUpdateRequest();
    // The kind, the file entries and the links, from one reading of the file; a missing or
    // unreadable file gives an empty listing.
    InstallRecordListing listing() const;

  private:
    [[nodiscard]] bool write(const QString& section, const QString& key, const QString& value);

    QString path_;
    int files_ = 0;
    // Writes the keys; shared by copies of this record.
    std::shared_ptr<IniAppender> writer_;
};
