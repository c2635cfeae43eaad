#pragma once
// Compression of whole files as single zlib streams (RFC 1950): the program files inside the
// installation package and the table snapshots inside packed table bundles are stored this way.
// Neither operation shows a message or lets an error escape.

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>

class DiskRoom;

// Level names understood by CompressFile, compared with letter case.
namespace CompressionLevel {
// No compression: the file is not touched and its own name is handed back.
inline constexpr char kNone[] = "CLNONE";
// zlib level 1.
inline constexpr char kFastest[] = "CLFASTEST";
// zlib's default level.
inline constexpr char kDefault[] = "CLDEFAULT";
// zlib level 9; the level the setup itself uses.
inline constexpr char kMax[] = "CLMAX";
}  // namespace CompressionLevel

// The zlib level of a level name other than "CLNONE"; any unknown text gives zlib's default.
int ZlibLevelOf(const QString& levelName);

// Writes the zlib image of fileName at the named level into a fresh temporary file ("PSQ"
// prefix, temp directory) and answers true; fileName then holds that file's full name and the
// source stays untouched. "CLNONE" answers true and leaves fileName alone. After an error no
// temporary file is left, the answer is false and fileName must not be used.
[[nodiscard]] bool CompressFile(QString& fileName, const QString& levelName);

// Turns the zlib image stored under fileName into the plain file of the same name: the plain data
// go into a work file of its own beside it (CreateWorkFile: never a file that was there), which
// then takes the file's place. False when the image cannot be decompressed, a file cannot be
// read or written, or the plain data do not fit into the free space of the disk (DiskRoom); the
// file then holds the image, as it was, and no work file is left.
[[nodiscard]] bool DecompressFileInPlace(const QString& fileName);

// How the decompression of a stored image ended.
enum class StoredImage {
    // The file holds the plain data.
    Decompressed,
    // The image is no complete zlib stream (or not of its declared length); the file is as it
    // was.
    Damaged,
    // A file could not be read or written, or the disk has no room for the plain data.
    WriteFailed,
};

// How an inflate into memory ended.
enum class InflatedImage {
    // The plain data are complete.
    Plain,
    // The image is no complete zlib stream.
    Damaged,
    // The plain data would pass the limit (or memory ran out): nothing is kept.
    TooLarge,
};

// The bounds of one image's plain data.
struct PlainBounds {
    // The plain length that the index declares for the image; -1 where it declares none. Plain
    // data of another length are not what was packed: the image counts as damaged, and no more
    // than the declared length is ever written.
    qint64 declared = -1;
    // The room of the target's disk, which the plain data must fit into; nullptr where it is not
    // looked at.
    DiskRoom* room = nullptr;
};

// Decompresses many images one after the other with the same buffers and inflate state (the
// installation unpacks thousands of files): memory stays bounded by the buffers, whatever the
// size of a file, and nothing is allocated per file. Never lets an error escape.
class ImageDecompressor {
  public:
    ImageDecompressor();
    ~ImageDecompressor();
    ImageDecompressor(const ImageDecompressor&) = delete;
    ImageDecompressor& operator=(const ImageDecompressor&) = delete;

    // DecompressFileInPlace with these buffers, never past the room of the file's disk; tells a
    // damaged image from a file that cannot be read or written.
    [[nodiscard]] StoredImage decompressInPlace(const QString& fileName);
    // Inflates one zlib image that next(data, size) hands over piece by piece (false: no more)
    // into a new work file beside target (CreateWorkFile: never a file that was there), which
    // then takes target's place. Damaged when the pieces are no complete zlib stream or the plain
    // data are not of the declared length; WriteFailed when the work file cannot be written or
    // the plain data do not fit into the room of the disk. After a failure target is as it was
    // and no work file is left. Bytes after the end of the stream are not looked at. Exceptions
    // of next pass through (the work file goes).
    [[nodiscard]] StoredImage inflateToFile(const std::function<bool(const char*&, qint64&)>& next,
                                            const QString& target, const PlainBounds& bounds);
    // inflateToFile with the image held in memory.
    [[nodiscard]] StoredImage inflateToFile(const QByteArray& image, const QString& target,
                                            const PlainBounds& bounds);
    // Inflates the zlib image held in memory into plain, at most limit bytes of it.
    [[nodiscard]] InflatedImage inflateInMemory(const char* image, qint64 size, qint64 limit,
                                                QByteArray& plain);
    // Inflates one zlib image that next(data, size) hands over piece by piece (false: no more)
    // into sink(data, size) block by block (false: it takes no more, TooLarge). Bytes after the
    // end of the stream are not looked at. Exceptions of next and sink pass through.
    [[nodiscard]] InflatedImage inflatePieces(
        const std::function<bool(const char*&, qint64&)>& next,
        const std::function<bool(const char*, qint64)>& sink);

  private:
    struct State;
    std::unique_ptr<State> d_;
};
