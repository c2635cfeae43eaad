#pragma once
// The installation package: the index setup.inf and the data file setup.dat beside the setup
// executable.
//   [SYSTEM]   INSTALLART=KORVANA, FILECOUNT=n
//   [FILENAME] 1..n = path of file i relative to the installation directory ('\' or '/')
//   [DATA]     1..n = length of file i's zlib stream in setup.dat
//   [FILESIZE] 1..n = length of file i once unpacked (optional; packages of older tools lack it)
// setup.dat holds the streams of files 1..n back to back and is read strictly front to back:
// a file that is not installed is read past, never sought over, and only one file's stored
// data is held in memory at a time. A stream never unpacks into more than its declared length,
// nor into more than the free space of the target's disk allows (DiskRoom).

#include <QByteArray>
#include <QFile>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class IniFileSnapshot;
class ImageDecompressor;
class BackgroundInflater;
class DiskRoom;

// The install kind that a package and an install record must carry, compared with case.
inline constexpr char kSetupArtKorvana[] = "KORVANA";

// The path relative to the installation directory that a FILENAME value names, with '/' as
// separator ('\' and '/' are both accepted; empty and "." parts are dropped). Empty when the
// value is empty, absolute (a leading separator or a drive), or climbs out with "..": such a
// value would write outside the chosen directory.
QString PackageRelativePath(const QString& fileName);

// True when the file name part of path (after the last separator, letter case ignored) names one
// of the package's database files: FB_KORVANA.SQL, MYSQL_KORVANA.SQL, SYSSUCHE.EXP,
// SYSSUCHE.DAT, LGRDRUCKLAYOUT.EXP or LGRDRUCKLAYOUT.DAT. They are placed only with the
// database option.
[[nodiscard]] bool IsPackageDatabaseFile(const QString& path);
// The path under which a database file is placed: its folder, then "Datenbank/", then its file
// name in upper case ("sql/fb_korvana.sql" gives "sql/Datenbank/FB_KORVANA.SQL").
QString DatabaseFilePath(const QString& relativePath);

// The package keeps no file modes. Programs of the package (named "*.exe", as the installed
// application and the server's installer are) may be run by everybody who may read them: a
// written file target with that name gets the execute bits of its read bits. Never throws.
void MakeProgramsExecutable(const QString& target);

// One file of the package as its index lists it.
struct PackageFile {
    // File number, from 1.
    int number = 0;
    // The FILENAME value as written in the index.
    QString fileName;
    // The safe relative path with '/' (see PackageRelativePath).
    QString relativePath;
    // Length of the stored stream in setup.dat.
    qint64 size = 0;
    // Length of the file once unpacked, as the index declares it; -1 where it declares none.
    qint64 plainSize = -1;
    // The file name part of the path (after the last separator).
    QString name() const { return relativePath.section(QLatin1Char('/'), -1); }
};

// Reads an installation package.
class Package {
  public:
    // The package index setup.inf in directory dir.
    static QString indexPath(const QString& dir);
    // The package data file setup.dat in directory dir.
    static QString dataPath(const QString& dir);

    // The package of the index infPath and the data file datPath; nothing is opened yet.
    Package(const QString& infPath, const QString& datPath);

    // SYSTEM/INSTALLART; empty when missing.
    QString installArt() const;
    // True when INSTALLART is exactly "KORVANA".
    [[nodiscard]] bool isKorvana() const { return installArt() == QLatin1String(kSetupArtKorvana); }
    // SYSTEM/FILECOUNT, 0 when missing. Raises `Exception` when it is not a decimal number or
    // beyond the range of a file counter (a damaged package; never wrapped).
    int fileCount() const;
    // Reads FILENAME i, DATA i and FILESIZE i into file. False when the entry is damaged: an
    // empty or unsafe name, or a missing or zero length. Raises `Exception` when DATA i or a
    // FILESIZE i that is there is not a decimal number or beyond the range of a file length.
    [[nodiscard]] bool file(int i, PackageFile& file) const;

    // Opens setup.dat for reading from its start. Raises `Exception` when it cannot be opened.
    void open();
    // Reads the next file's stored data and unpacks it as target, replacing any file: plain data
    // that fit into memory are written at once when they are complete, larger ones go into a work
    // file of their own (CreateWorkFile), which takes target's place when they are complete.
    // Raises `Exception` when setup.dat ends too early or the target cannot be written (also when
    // the plain data do not fit into the free space of its disk); answers whether the stream
    // could be decompressed into its declared length. A stream that cannot leaves target as it
    // was and no work file. The stream passes in pieces of at most kStreamInMemory bytes; memory
    // stays the same whatever the size of a file.
    [[nodiscard]] bool extract(const PackageFile& file, const QString& target);
    // extract with the inflating and writing left to the threads of inflater (with the declared
    // length): a stream of up to kStreamInMemory bytes goes to it whole, a longer one in pieces of
    // that size. Raises `Exception` when setup.dat ends too early; a damaged stream and a file that
    // cannot be written come from the inflater's writer.
    void extract(const PackageFile& file, const QString& target, BackgroundInflater& inflater);
    // Reads past the next file's stored data. Raises `Exception` when setup.dat ends too early.
    void skip(const PackageFile& file);
    // Bytes of setup.dat after the files read so far.
    qint64 remaining() const { return data_.size() - data_.pos(); }

    // The longest stream that extract holds in memory; longer ones pass in pieces of this size.
    static constexpr qint64 kStreamInMemory = 1024 * 1024;

    ~Package();

  private:
    [[noreturn]] void tooShort(const PackageFile& file) const;
    // The index, read once: the package does not change while it is read.
    const IniFileSnapshot& index() const;
    // Reads exactly size bytes of setup.dat into the read buffer; false when it ends before.
    [[nodiscard]] bool readPiece(qint64 size);
    // Reads the next file's stream in pieces into the read buffer and hands each piece's length
    // to use. Raises `Exception` when setup.dat ends too early.
    void readStream(const PackageFile& file, const std::function<void(qint64)>& use);
    // extract of a stream held in the read buffer whose plain data fit into memory (as many as
    // the file phase holds): unpacked there and written as target at once, which is touched only
    // when they are complete. Empty when they do not fit, so that they pass through a work file.
    // Raises `Exception` when the target cannot be written.
    std::optional<bool> extractInMemory(const PackageFile& file, const QString& target);

    QString infPath_;
    QFile data_;
    mutable std::unique_ptr<IniFileSnapshot> index_;
    QByteArray buffer_;
    std::unique_ptr<ImageDecompressor> decompressor_;
    std::unique_ptr<DiskRoom> room_;  // of the targets of extract
};
