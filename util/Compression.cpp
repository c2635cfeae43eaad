#include "util/Compression.h"
#include "util/Files.h"

#include <zlib.h>

#include <QFile>
#include <QFileInfo>
#include <array>
#include <cstring>
#include <exception>

namespace {

// Pieces read from the source while compressing.
constexpr qint64 kCompressPiece = 1024;
// Blocks written while decompressing.
constexpr qint64 kDecompressBlock = 65536;
// The work file of DecompressFileInPlace, beside the file.
constexpr char kWorkFileName[] = "tmp.tmp";
// Prefix of the temporary images made by CompressFile.
constexpr char kTempPrefix[] = "PSQ";

struct LevelName {
    const char* name;
    int zlibLevel;
};

// The named levels other than "CLNONE"; every other name means zlib's default.
constexpr std::array<LevelName, 3> kLevels{{
    {CompressionLevel::kFastest, 1},
    {CompressionLevel::kDefault, Z_DEFAULT_COMPRESSION},
    {CompressionLevel::kMax, 9},
}};

// Creates a new empty file with a fresh temporary name (MakeTempFileName) and answers its full
// name; empty when none can be made. The name is claimed with an exclusive create, so a name
// that another process takes in between is never overwritten.
QString createTempFile(const QString& prefix) {
    for (int attempt = 0; attempt < 8; ++attempt) {
        QString name;
        if (!MakeTempFileName(name, prefix)) return {};
        QFile file(name);
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return QFileInfo(name).absoluteFilePath();
    }
    return {};
}

// Removes a file when it goes out of scope, unless released.
class FileRemover {
  public:
    explicit FileRemover(QString name) : name_(std::move(name)) {}
    ~FileRemover() {
        if (!name_.isEmpty()) QFile::remove(name_);
    }
    FileRemover(const FileRemover&) = delete;
    FileRemover& operator=(const FileRemover&) = delete;
    // Keeps the file.
    void release() { name_.clear(); }

  private:
    QString name_;
};

// A deflate stream, ended when it goes out of scope.
class Deflater {
  public:
    explicit Deflater(int level) { ok_ = deflateInit(&stream_, level) == Z_OK; }
    ~Deflater() {
        if (ok_) deflateEnd(&stream_);
    }
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;
    bool ok() const { return ok_; }
    z_stream& stream() { return stream_; }

  private:
    z_stream stream_{};
    bool ok_ = false;
};

// An inflate stream for zlib data, ended when it goes out of scope.
class Inflater {
  public:
    Inflater() { ok_ = inflateInit(&stream_) == Z_OK; }
    ~Inflater() {
        if (ok_) inflateEnd(&stream_);
    }
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;
    bool ok() const { return ok_; }
    z_stream& stream() { return stream_; }

  private:
    z_stream stream_{};
    bool ok_ = false;
};

// Runs deflate over the current input with flush and writes all output to out. With Z_FINISH
// true only when the end of the stream was written.
bool deflateTo(z_stream& zs, int flush, QFile& out) {
    std::array<unsigned char, 16384> buffer;
    int rc = Z_OK;
    do {
        zs.next_out = buffer.data();
        zs.avail_out = static_cast<uInt>(buffer.size());
        rc = deflate(&zs, flush);
        if (rc == Z_STREAM_ERROR) return false;
        const qint64 produced = static_cast<qint64>(buffer.size() - zs.avail_out);
        if (produced > 0 &&
            out.write(reinterpret_cast<const char*>(buffer.data()), produced) != produced)
            return false;
    } while (zs.avail_out == 0);
    return flush == Z_FINISH ? rc == Z_STREAM_END : zs.avail_in == 0;
}

// Writes the zlib image of source at level into target (which exists and is overwritten).
bool compressInto(const QString& source, const QString& target, int level) {
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) return false;
    QFile out(target);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    Deflater deflater(level);
    if (!deflater.ok()) return false;
    z_stream& zs = deflater.stream();
    char piece[kCompressPiece];
    for (;;) {
        const qint64 got = in.read(piece, kCompressPiece);
        if (got < 0) return false;
        if (got == 0) break;
        zs.next_in = reinterpret_cast<Bytef*>(piece);
        zs.avail_in = static_cast<uInt>(got);
        if (!deflateTo(zs, Z_NO_FLUSH, out)) return false;
    }
    zs.next_in = nullptr;
    zs.avail_in = 0;
    if (!deflateTo(zs, Z_FINISH, out)) return false;
    if (!out.flush()) return false;
    out.close();
    return out.error() == QFileDevice::NoError;
}

// Inflates the zlib image in source into the new file target. False when the data is not one
// complete zlib stream or a file cannot be read or written; target is then removed again.
bool decompressInto(const QString& source, const QString& target) {
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) return false;
    QFile out(target);
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly)) return false;
    FileRemover remover(target);
    Inflater inflater;
    if (!inflater.ok()) return false;
    z_stream& zs = inflater.stream();
    QByteArray input;
    QByteArray block(kDecompressBlock, Qt::Uninitialized);
    int rc = Z_OK;
    while (rc != Z_STREAM_END) {
        if (zs.avail_in == 0) {
            input = in.read(kDecompressBlock);
            // Input ended before the stream did: the image is cut short.
            if (input.isEmpty()) return false;
            zs.next_in = reinterpret_cast<Bytef*>(input.data());
            zs.avail_in = static_cast<uInt>(input.size());
        }
        zs.next_out = reinterpret_cast<Bytef*>(block.data());
        zs.avail_out = static_cast<uInt>(block.size());
        rc = inflate(&zs, Z_NO_FLUSH);
        if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) return false;
        const qint64 produced = block.size() - static_cast<qint64>(zs.avail_out);
        if (produced > 0 && out.write(block.constData(), produced) != produced) return false;
    }
    if (!out.flush()) return false;
    out.close();
    if (out.error() != QFileDevice::NoError) return false;
    remover.release();
    return true;
}

}  // namespace

int ZlibLevelOf(const QString& levelName) {
    for (const LevelName& level : kLevels) {
        if (levelName == QLatin1String(level.name)) return level.zlibLevel;
    }
    return Z_DEFAULT_COMPRESSION;
}

bool CompressFile(QString& fileName, const QString& levelName) {
    try {
        if (levelName == QLatin1String(CompressionLevel::kNone)) return true;
        const int level = ZlibLevelOf(levelName);
        const QString temp = createTempFile(QLatin1String(kTempPrefix));
        if (temp.isEmpty()) return false;
        FileRemover remover(temp);
        if (!compressInto(fileName, temp, level)) return false;
        remover.release();
        fileName = temp;
        return true;
    } catch (...) {
        return false;
    }
}

bool DecompressFileInPlace(const QString& fileName) {
    try {
        const QFileInfo info(fileName);
        if (!info.isFile()) return false;
        const QString target = info.absoluteFilePath();
        const QString work = info.absolutePath() + QLatin1Char('/') + QLatin1String(kWorkFileName);
        // The work name must be free; a file already there is never overwritten.
        if (QFileInfo::exists(work) || !QFile::rename(target, work)) return false;
        if (!decompressInto(work, target)) {
            // Put the image back so that a failed run loses nothing.
            QFile::rename(work, target);
            return false;
        }
        return QFile::remove(work);
    } catch (...) {
        return false;
    }
}
