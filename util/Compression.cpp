#include "util/Compression.h"

#include "util/DiskRoom.h"
#include "util/Files.h"

#include <zlib.h>

#include <QFile>
#include <QFileInfo>
#include <array>
#include <cstdio>
#include <cstring>
#include <exception>

#include "platform/PrivateFiles.h"

namespace {

// Pieces read from the source while compressing.
constexpr qint64 kCompressPiece = 1024;
// Blocks in which an image is read from its file while decompressing.
constexpr qint64 kImageBlock = 256 * 1024;
// Blocks of plain data written while decompressing: large, so that each write moves much, and
// small enough to stay in the processor's cache between inflate and write.
constexpr qint64 kPlainBlock = 256 * 1024;
// The most input handed to zlib at once (its counters are 32 bits wide).
constexpr qint64 kMaxZlibInput = qint64(1) << 30;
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
// that another process takes in between is never overwritten; the image of a table is this
// account's alone from its first byte (mode 0600).
QString createTempFile(const QString& prefix) {
    for (int attempt = 0; attempt < 8; ++attempt) {
        QString name;
        if (!MakeTempFileName(name, prefix)) return {};
        QFile file(name);
        if (platform::CreatePrivateFile(file, false)) return QFileInfo(name).absoluteFilePath();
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

// Runs deflate over the current input with flush and writes all output to out. With Z_FINISH
// true only when the end of the stream was written.
[[nodiscard]] bool deflateTo(z_stream& zs, int flush, QFile& out) {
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
[[nodiscard]] bool compressInto(const QString& source, const QString& target, int level) {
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

// How an inflate into a file ended.
enum class Inflated { Done, Damaged, WriteFailed };

// Writes all size bytes of data to out; false when the file does not take them.
[[nodiscard]] bool writeAll(QFile& out, const void* data, qint64 size) {
    return size <= 0 || out.write(static_cast<const char*>(data), size) == size;
}

// Hands the pieces of next(data, size) to zlib, a piece larger than zlib's counters in several
// goes: the refill of State::inflateInto.
class PieceFeeder {
  public:
    explicit PieceFeeder(const std::function<bool(const char*&, qint64&)>& next) : next_(next) {}
    [[nodiscard]] bool operator()(z_stream& zs) {
        while (left_ <= 0) {
            if (!next_(data_, left_)) return false;
        }
        const qint64 piece = qMin(left_, kMaxZlibInput);
        zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data_));
        zs.avail_in = static_cast<uInt>(piece);
        data_ += piece;
        left_ -= piece;
        return true;
    }

  private:
    const std::function<bool(const char*&, qint64&)>& next_;
    const char* data_ = nullptr;
    qint64 left_ = 0;
};

}  // namespace

// The inflate state and the buffers, kept from one image to the next.
struct ImageDecompressor::State {
    z_stream stream{};
    bool ready = false;
    std::unique_ptr<unsigned char[]> plain{new unsigned char[kPlainBlock]};
    // Made when an image is read from a work file.
    std::unique_ptr<unsigned char[]> image;

    State() { ready = inflateInit(&stream) == Z_OK; }
    ~State() {
        if (ready) inflateEnd(&stream);
    }
    State(const State&) = delete;
    State& operator=(const State&) = delete;

    // Inflates one zlib stream from its current position, handing the plain data to
    // sink(data, size) block by block; sink answers false when it cannot take them (WriteFailed).
    // refill(stream) gives the stream more input when it has used up what it had and answers
    // false when there is none. Bytes after the end of the stream are not looked at.
    template <typename Refill, typename Sink>
    Inflated inflateInto(Refill refill, Sink sink) {
        if (!ready || inflateReset(&stream) != Z_OK) return Inflated::Damaged;
        stream.avail_in = 0;
        int rc = Z_OK;
        while (rc != Z_STREAM_END) {
            // Input ended before the stream did: the image is cut short.
            if (stream.avail_in == 0 && !refill(stream)) return Inflated::Damaged;
            stream.next_out = plain.get();
            stream.avail_out = static_cast<uInt>(kPlainBlock);
            rc = inflate(&stream, Z_NO_FLUSH);
            if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) return Inflated::Damaged;
            if (!sink(plain.get(), kPlainBlock - qint64(stream.avail_out)))
                return Inflated::WriteFailed;
        }
        return Inflated::Done;
    }
};

ImageDecompressor::ImageDecompressor() : d_(std::make_unique<State>()) {}

ImageDecompressor::~ImageDecompressor() = default;

StoredImage ImageDecompressor::decompressInPlace(const QString& fileName) {
    try {
        const QFileInfo info(fileName);
        if (!info.isFile()) return StoredImage::WriteFailed;
        const QString target = info.absoluteFilePath();
        QFile in(target);
        if (!in.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) return StoredImage::WriteFailed;
        if (!d_->image) d_->image.reset(new unsigned char[kImageBlock]);
        bool unreadable = false;
        DiskRoom room;
        // The plain data go into a work file of their own, which replaces the image in one step:
        // the file holds the one or the other, and after a failure the image is still there.
        const StoredImage result = inflateToFile(
            [&](const char*& data, qint64& size) {
                const qint64 got = in.read(reinterpret_cast<char*>(d_->image.get()), kImageBlock);
                unreadable = got < 0;
                data = reinterpret_cast<const char*>(d_->image.get());
                size = qMax<qint64>(got, 0);
                return got > 0;
            },
            target, {-1, &room});
        // An image that cannot be read is no damaged image.
        return unreadable ? StoredImage::WriteFailed : result;
    } catch (...) {
        return StoredImage::WriteFailed;
    }
}

StoredImage ImageDecompressor::inflateToFile(const std::function<bool(const char*&, qint64&)>& next,
                                             const QString& target, const PlainBounds& bounds) {
    const QString work = CreateWorkFile(target);
    if (work.isEmpty()) return StoredImage::WriteFailed;
    FileRemover remover(work);
    QFile out(work);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) return StoredImage::WriteFailed;
    qint64 total = 0;
    bool pastDeclared = false;
    const Inflated result =
        d_->inflateInto(PieceFeeder(next), [&](const unsigned char* data, qint64 size) {
            total += size;
            // Checked before a byte is written: a stream that says it is small may unpack into
            // anything.
            pastDeclared = bounds.declared >= 0 && total > bounds.declared;
            if (pastDeclared || (bounds.room && !bounds.room->take(target, size))) return false;
            return writeAll(out, data, size);
        });
    if (pastDeclared) return StoredImage::Damaged;
    if (result != Inflated::Done)
        return result == Inflated::Damaged ? StoredImage::Damaged : StoredImage::WriteFailed;
    if (bounds.declared >= 0 && total != bounds.declared) return StoredImage::Damaged;
    out.close();
    if (out.error() != QFileDevice::NoError ||
        ::rename(QFile::encodeName(work).constData(), QFile::encodeName(target).constData()) != 0)
        return StoredImage::WriteFailed;
    remover.release();
    return StoredImage::Decompressed;
}

StoredImage ImageDecompressor::inflateToFile(const QByteArray& image, const QString& target,
                                             const PlainBounds& bounds) {
    bool given = false;
    return inflateToFile(
        [&](const char*& data, qint64& size) {
            if (given) return false;
            given = true;
            data = image.constData();
            size = image.size();
            return true;
        },
        target, bounds);
}

InflatedImage ImageDecompressor::inflateInMemory(const char* image, qint64 size, qint64 limit,
                                                 QByteArray& plain) {
    try {
        plain.clear();
        z_stream& zs = d_->stream;
        if (!d_->ready || inflateReset(&zs) != Z_OK || size > kMaxZlibInput)
            return InflatedImage::Damaged;
        zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(image));
        zs.avail_in = static_cast<uInt>(size);
        // Inflated straight into plain, which grows as needed: no block is copied afterwards. One
        // byte beyond the limit tells plain data that would pass it.
        const qint64 room = limit + 1;
        qint64 used = 0;
        plain.resize(qMin(room, qMax<qint64>(kPlainBlock, size * 4)));
        for (;;) {
            if (used > limit) break;
            if (used == plain.size()) plain.resize(qMin(room, plain.size() * 2));
            zs.next_out = reinterpret_cast<Bytef*>(plain.data() + used);
            zs.avail_out = static_cast<uInt>(qMin(plain.size() - used, kMaxZlibInput));
            const uInt before = zs.avail_out;
            const int rc = inflate(&zs, Z_NO_FLUSH);
            used += before - zs.avail_out;
            if (rc == Z_STREAM_END && used <= limit) {
                plain.truncate(used);
                plain.squeeze();  // what the array holds is what it weighs in the writer's queue
                return InflatedImage::Plain;
            }
            if (rc == Z_STREAM_END) break;
            // Input used up before the stream ended, or not a zlib stream.
            if (rc != Z_OK && !(rc == Z_BUF_ERROR && zs.avail_in > 0)) {
                plain.clear();
                return InflatedImage::Damaged;
            }
        }
        plain.clear();
        return InflatedImage::TooLarge;
    } catch (...) {
        plain.clear();
        return InflatedImage::TooLarge;
    }
}

InflatedImage ImageDecompressor::inflatePieces(
    const std::function<bool(const char*&, qint64&)>& next,
    const std::function<bool(const char*, qint64)>& sink) {
    const Inflated result =
        d_->inflateInto(PieceFeeder(next), [&](const unsigned char* data, qint64 size) {
            return sink(reinterpret_cast<const char*>(data), size);
        });
    if (result == Inflated::Done) return InflatedImage::Plain;
    return result == Inflated::Damaged ? InflatedImage::Damaged : InflatedImage::TooLarge;
}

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
        ImageDecompressor decompressor;
        return decompressor.decompressInPlace(fileName) == StoredImage::Decompressed;
    } catch (...) {
        return false;
    }
}
