#pragma once
// Access to the setup's INI files (package index, install record, connection settings, bundle
// indexes) with the Windows private-profile conventions, which the installed application relies
// on as well:
// - files are Windows-1252 text made of lines; "[name]" opens a section, "key=value" gives a key
//   its value (the text after the first '='); names and values are trimmed of blanks;
// - section and key names match without regard to letter case; the first matching section and
//   the first matching key in it count; lines starting with ';' are comments; a line without
//   '=' is a key without a value;
// - reading removes one pair of enclosing double or single quotes and cuts the value at 2047
//   characters; an empty value reads as the caller's default;
// - writing replaces an existing key's line in place, puts a new key after the last non-blank
//   line of its section, appends a missing section ("[S]" and "k=v", CRLF) at the end of the file
//   and creates a missing file, but never a missing directory. Lines the call does not change keep
//   their bytes.
// Each call opens the file, does its one action and lets go of it; nothing is cached. A write
// replaces the file atomically (new file, synced, renamed over the old one), so a crash never
// leaves a truncated file where a good one was; writes of several processes to the files of one
// folder take turns (a lock on the folder), so none undoes another's. No operation shows a
// message or lets an error escape.

#include <QFile>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

// The longest value that ReadIniValue hands back; longer values are cut.
inline constexpr int kIniValueMaxLength = 2047;

// Writes value under section and key of the INI file fileName. False when the file cannot be
// read or written, its directory is missing, another writer holds the folder's lock for more
// than ten seconds, or a name or the value cannot be stored (a line break anywhere, '=' in the
// key, a key starting with ';' or '[', a character without a Windows-1252 code, an empty name);
// the file is then left as it was.
[[nodiscard]] bool WriteIniValue(const QString& fileName, const QString& section,
                                 const QString& key, const QString& value);

// The value of key in section of the INI file fileName; def when the file, section or key is
// missing, the value is empty, or the file cannot be read.
QString ReadIniValue(const QString& fileName, const QString& section, const QString& key,
                     const QString& def);

// Removes every section of that name with its keys; comment lines inside it stay. True also when
// the file or section does not exist (nothing is created); false when the directory is missing,
// the file cannot be read or written, or another writer holds the folder's lock too long.
[[nodiscard]] bool EraseIniSection(const QString& fileName, const QString& section);

// The keys of an INI file read once, for a file that does not change while it is used (the
// installation package's index, thousands of keys): value() answers exactly as ReadIniValue
// would have answered when the snapshot was taken, without reading the file again.
class IniFileSnapshot {
  public:
    // Reads fileName; a file that is missing or cannot be read gives a snapshot without keys.
    explicit IniFileSnapshot(const QString& fileName);
    // The value of key in section, as ReadIniValue; def when missing or empty.
    QString value(const QString& section, const QString& key, const QString& def) const;
    // The names of the keys of section (its first occurrence), case-folded, in no order.
    QStringList keys(const QString& section) const;

  private:
    // Case-folded section name -> case-folded key name -> value as written (first ones only).
    QHash<QString, QHash<QString, QString>> sections_;
};

// Writes many keys into one INI file (the install record, one key for each file of a package):
// each write leaves the file as WriteIniValue would, under the same lock on the folder, but a
// new key that belongs at the very end of the file (a key not yet in the file's last section) is
// appended with one write instead of the whole file being read, rewritten and synced, so
// thousands of keys cost no more than their own bytes. The lines before an appended key are never
// touched: a crash can lose the last keys appended, never the ones before. Every other write goes
// through WriteIniValue. Never lets an error escape.
class IniAppender {
  public:
    // The writer of the INI file fileName.
    explicit IniAppender(QString fileName);
    // As WriteIniValue.
    [[nodiscard]] bool write(const QString& section, const QString& key, const QString& value);
    // Makes the keys appended so far durable (keys written through WriteIniValue already are).
    [[nodiscard]] bool sync();

  private:
    // Learns the file's end: its last section, that section's keys and how the file ends.
    [[nodiscard]] bool load();
    // True when the file is still as this writer left it.
    [[nodiscard]] bool unchanged() const;

    QString fileName_;
    QFile file_;              // open for appending while the file's end is known
    QString lastSection_;     // case-folded; empty when keys cannot be appended
    QSet<QString> lastKeys_;  // case-folded keys of that section
    bool endsWithLineBreak_ = true;
    qint64 size_ = -1;  // size and file id after this writer's last write
    quint64 inode_ = 0;
};
