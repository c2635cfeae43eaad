#pragma once
// Table bundles: the rows of a set of tables carried from one database into another as table
// snapshots (XML data packets), listed in a bundle index (an INI file).
//
// Packed bundle: index <name>.exp and container <name>.dat holding the snapshots as zlib streams
// back to back.
//   [SYSTEM] IDENT=KRVEXPDATEI, KOMPACK=True, ANZ_EXPDAT=n
//   [FILENAME] 1..n = snapshot file name      [DATA] 1..n = length of its stream in the container
//   [FILESIZE] 1..n = length of the snapshot once unpacked (bundles of older writers lack it)
// Loose bundle: index imtexp.dat and the snapshot files beside it.
//   [SYSTEM] IDENT=KRVEXPDATEI, KOMPACK=False, ANZ_EXPDAT=n      [DATA] EXPDAT1..EXPDATn = file
//   name
//
// The target table of an entry is its file name up to the first '.', in upper case. The name
// ends up in SQL text, so only plain SQL identifiers are accepted; snapshot file names must be
// plain file names without a folder. The writers and readers raise `Exception` with a message
// from the string table that names the bundle and the entry.

#include <QByteArray>
#include <QFile>
#include <QSaveFile>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

#include "cds/ClientDataSet.h"

class DiskRoom;
class ImageDecompressor;
class TDataSet;
class TZConnection;

// The table name of a snapshot file name: the part before the first '.', in upper case. Empty
// when that is not a plain SQL identifier (letters A-Z, digits, '_' and '$', not starting with a
// digit or '$', at most 63 characters) or the name holds a folder.
QString TableNameFromFileName(const QString& fileName);

// Fills snapshot with the columns and rows of the open dataset rows, from its first row on, with
// the column mapping of table bundles: text columns (CHAR, VARCHAR) become string columns of
// WIDTH = declared length + 1, 64-bit integers string columns of WIDTH 20 holding the decimal
// text, every other column keeps its type (fixed-point columns with their precision and scale).
// No column is required; the rows keep the dataset's order and NULL stays NULL. Values are
// taken as the dataset's exact values, so dates, times, numbers and texts arrive unchanged.
// Raises `Exception`.
void SnapshotFromDataSet(TDataSet& rows, cds::ClientDataSet& snapshot);
// The snapshot of table on connection: the rows of "select * from <table>" in the order the
// server returns them, read one at a time. Raises `Exception`.
void SnapshotOfTable(TZConnection& connection, const QString& table, cds::ClientDataSet& snapshot);

// Told the number of the row just written (from 1) and the table's row count.
using SnapshotProgress = std::function<void(qint64 row, qint64 rows)>;
// Writes the snapshot of table on connection to the file path row by row (the column mapping of
// SnapshotFromDataSet), so that no table is held in memory (a MySQL table with a primary key is
// read in pages along it, since the MySQL client receives a whole result at once); progress (may be
// empty) is told the row count first with row 0, then each row. The rows are formatted and written
// by a thread of the writer while this one fetches. The file replaces any file of that name only
// when it is complete; it is not yet synced to the disk (the bundle's finish does that). Answers
// the number of rows. Raises `Exception`.
qint64 WriteTableSnapshot(TZConnection& connection, const QString& table, const QString& path,
                          const SnapshotProgress& progress);
// Rows per page of WriteTableSnapshot on MySQL (20000; tests make it small).
void SetSnapshotPageRows(int rows);

// One entry of a bundle as its index lists it.
struct BundleEntry {
    // Entry number, from 1.
    int number = 0;
    // Snapshot file name (no folder).
    QString fileName;
    // Target table derived from the file name (upper case, for SQL text).
    QString table;
    // The file name up to its first '.', letter case as written (for default values and
    // messages).
    QString name;
    // Length of the compressed snapshot in the container (packed bundles only).
    qint64 size = 0;
    // Length of the snapshot once unpacked, as the index declares it (packed bundles only); -1
    // where it declares none.
    qint64 plainSize = -1;
};

// Writes a packed bundle. The index is started anew when the writer is made; each added table
// becomes the next entry. Index and container grow under work names ("<index>.new",
// "<container>.new") and `finish` puts the pair in place of any old one: the old pair is moved
// aside first and put back when a step fails, so index and container always belong together
// (old pair, new pair, or, only when even putting back fails, the old pair under the names
// "<index>.old" / "<container>.old" and no index). When the folder cannot be brought to the disk
// after the renames, the new pair is in place, the old one stays under the ".old" names and
// `finish` raises. A writer destroyed without `finish` (the export stopped early) leaves nothing
// behind and a bundle of the same name as it was.
// Compressed snapshots are copied into the container piece by piece.
class PackedBundleWriter {
  public:
    // Starts the bundle: a new index with IDENT and KOMPACK=True. Snapshot work files go into a
    // fresh private folder of the writer's own beside the index (".<index name>.XXXXXX"), which
    // the writer removes when it is destroyed, so no file of the user's beside the index is
    // touched.
    PackedBundleWriter(const QString& indexPath, const QString& containerPath);
    // Removes the work files of an unfinished bundle; never throws.
    ~PackedBundleWriter();
    PackedBundleWriter(const PackedBundleWriter&) = delete;
    PackedBundleWriter& operator=(const PackedBundleWriter&) = delete;
    // Adds the snapshot of table as the next entry "<table>.xml".
    void add(const cds::ClientDataSet& snapshot, const QString& table);
    // Adds the snapshot file path as the next entry under its own file name; the file stays.
    void addFile(const QString& path);
    // The work file into which the snapshot of table is written before `addFile`: the writer's
    // snapshot folder followed by "<table>.xml". Raises `Exception` when table is not a plain
    // name.
    QString workFile(const QString& table) const;
    // Writes the container and the index, replacing any files of those names.
    void finish();
    // Number of entries written so far.
    int count() const { return count_; }

  private:
    void appendEntry(const QString& snapshotPath, const QString& fileName);

    QString indexPath_;
    QString workIndex_;
    QString containerPath_;
    QString workContainer_;
    QString workDir_;
    QFile container_;
    int count_ = 0;
    bool finished_ = false;
};

// Writes a loose bundle: the index and one snapshot file per table in the index's directory.
// The index is rewritten as a whole after each entry, without waiting for the disk; `finish`
// makes the snapshots, the index and the folder durable in one go at the end. A writer
// destroyed without `finish` does that on its way out, as far as it can (an error cannot be
// raised there), unless it is destroyed by an exception.
class LooseBundleWriter {
  public:
    // Starts the bundle: replaces any index of that name and writes IDENT and KOMPACK=False.
    explicit LooseBundleWriter(const QString& indexPath);
    // Syncs an unfinished bundle (see the class comment); never throws.
    ~LooseBundleWriter();
    LooseBundleWriter(const LooseBundleWriter&) = delete;
    LooseBundleWriter& operator=(const LooseBundleWriter&) = delete;
    // Writes the snapshot of table as "<table>.xml" and adds it as the next entry.
    void add(const cds::ClientDataSet& snapshot, const QString& table);
    // The snapshot file of table: the index's directory followed by "<table>.xml". Raises
    // `Exception` when table is not a plain name.
    QString snapshotPath(const QString& table) const;
    // Adds the snapshot of table, already written to snapshotPath(table), as the next entry.
    void addWritten(const QString& table);
    // Puts every snapshot file, the index and then the folder on the disk (fsync). Raises
    // `Exception` naming the file that could not be synced.
    void finish();
    // Number of entries written so far.
    int count() const { return static_cast<int>(entries_.size()); }

  private:
    // Rewrites the index so that it lists entries_.
    void writeIndex() const;

    QString indexPath_;
    QString dir_;
    QStringList entries_;  // snapshot file names in entry order
    bool finished_ = false;
};

// Reads a packed bundle entry by entry, strictly in sequence; the container is never searched.
// An entry's stream never unpacks into more than its declared length, nor into more than the
// limit of data packets held in memory (next) or the free space of the target's disk
// (nextToFile); it is damaged when it unpacks into another length than declared.
class PackedBundleReader {
  public:
    // Opens the bundle. A missing container raises `Exception`; a missing index is a bundle
    // without entries.
    PackedBundleReader(const QString& indexPath, const QString& containerPath);
    ~PackedBundleReader();
    // Number of entries (ANZ_EXPDAT, 0 when missing).
    int count() const { return count_; }
    // The index entry i (1..count) without touching the container. Raises `Exception` when the
    // entry is damaged (no file name, a name that is not plain, a length that is not a number > 0,
    // a declared unpacked length that is not a number >= 0).
    BundleEntry entry(int i) const;
    // Reads the next entry: its stream is unpacked in memory (at most cds::kMaxPacketInMemory
    // bytes) and loaded into snapshot; no file is written, so an entry named like a file beside
    // the index never touches it. False when every entry has been read. Raises `Exception`
    // naming the entry when it cannot be unpacked or loaded.
    [[nodiscard]] bool next(cds::ClientDataSet& snapshot, BundleEntry& entry);
    // Reads the next entry and restores it as the file target, replacing any file of that name
    // once the snapshot is complete (through a work file of its own beside it; after a failure
    // target is as it was). False after the last one.
    [[nodiscard]] bool nextToFile(const QString& target, BundleEntry& entry);
    // Bytes of the container after the entries read so far.
    qint64 remaining() const { return container_.size() - container_.pos(); }

  private:
    // Raises `Exception` naming entry e when target is the bundle's own index or container.
    void refuseOwnFile(const QString& target, const BundleEntry& e) const;
    // The next entry's stream from the container (the entry counts as read). Raises `Exception`
    // naming the entry when the container ends before it.
    QByteArray readStream(const BundleEntry& e);
    // Raises the error that entry e's stream does not unpack.
    [[noreturn]] void streamDamaged(const BundleEntry& e) const;

    QString indexPath_;
    QFile container_;
    int count_ = 0;
    int read_ = 0;
    std::unique_ptr<ImageDecompressor> decompressor_;
    std::unique_ptr<DiskRoom> room_;  // of the targets of nextToFile
};

// Reads a loose bundle entry by entry; empty or missing entries of the index are skipped. The
// entries are listed without touching their files, so that a caller decides when (and whether)
// a snapshot is loaded.
class LooseBundleReader {
  public:
    // Opens the bundle index; a missing index is a bundle without entries.
    explicit LooseBundleReader(const QString& indexPath);
    // Number of index slots (ANZ_EXPDAT, 0 when missing).
    int count() const { return count_; }
    // The next non-empty entry, its file not read. False when every entry has been listed.
    // Raises `Exception` naming the entry when its name is not plain.
    [[nodiscard]] bool nextEntry(BundleEntry& entry);
    // The snapshot file of entry: the index's directory followed by its file name.
    QString snapshotPath(const BundleEntry& entry) const { return dir_ + entry.fileName; }
    // The next entry with its snapshot loaded. False when every entry has been read. Raises
    // `Exception` naming the entry when its name is not plain or it cannot be loaded.
    [[nodiscard]] bool next(cds::ClientDataSet& snapshot, BundleEntry& entry);

  private:
    QString indexPath_;
    QString dir_;
    int count_ = 0;
    QList<int> slots_;  // the slots 1..count_ that the index holds, ascending
    int read_ = 0;      // slots_ read so far
};
