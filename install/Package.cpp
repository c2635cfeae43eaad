/*
 * Reads an installation package: the index setup.inf is parsed once, on first use, and the data
 * file setup.dat is consumed in one forward pass. After open, each file's stream must be extracted
 * or skipped in index order, because every call reads from the current position and the next
 * stream starts where the last one ended. All reads go through one reused buffer_, which only
 * grows. Numbers from the index pass through readNumber, which bounds them before use. Lengths are
 * checked against remaining() before anything is read.
 */
#include "install/Package.h"

#include <QDir>
#include <algorithm>
#include <functional>
#include <limits>
#include <optional>

#include "install/BackgroundInflater.h"
#include "util/Compression.h"
#include "util/DiskRoom.h"
#include "util/Errors.h"
#include "util/IniFile.h"
#include "util/Messages.h"

namespace {

const QString kSystem = QStringLiteral("SYSTEM");

// A decimal number of the index, at most max; 0 when missing. Raises when it is no number or a
// larger one: a damaged index, whose number must not wrap round into a small one.
qint64 readNumber(const IniFileSnapshot& index, const QString& inf, const QString& section,
                  const QString& key, qint64 max) {
    // A missing key reads as "0", so a missing FILECOUNT or DATA gives 0 instead of an error.
    const QString text = index.value(section, key, QStringLiteral("0")).trimmed();
    bool ok = false;
    const qint64 n = text.toLongLong(&ok);
    // toLongLong fails on overflow, so "99999999999999999999" still reaches the digit test and
    // counts as too large. With max = INT_MAX, "3000000000" is valid but above max, so it is too
    // large. "-5" fails the digit test on '-', and "abc" fails it too, so both are not a number.
    if (ok && n >= 0 && n <= max) return n;
    const bool digits = !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) {
        return c >= QLatin1Char('0') && c <= QLatin1Char('9');
    });
    // The second argument names the entry, for example "DATA/3".
    throw Exception(Messages::format(digits ? "PACKAGE_NUMBER_TOO_LARGE" : "PACKAGE_NOT_A_NUMBER",
                                     {inf, section + '/' + key}));
}

QString withSlash(const QString& dir) {
    return dir.endsWith('/') || dir.endsWith('\\') ? dir : dir + QLatin1Char('/');
}

}  // namespace

QString PackageRelativePath(const QString& fileName) {
    // An empty name or a leading separator gives an empty result, which file() treats as a damaged
    // entry.
    if (fileName.isEmpty() || fileName.startsWith('/') || fileName.startsWith('\\')) return {};
    QStringList parts;
    // Backslashes become '/' before the split, so "bin\.\x.exe" gives "bin/x.exe", and "a\..\b" is
    // refused at the ".." part.
    for (const QString& part : QString(fileName).replace('\\', '/').split('/')) {
        if (part.isEmpty() || part == QLatin1String(".")) continue;
        // ".." climbs out; a ':' names a drive or a stream on Windows.
        if (part == QLatin1String("..") || part.contains(':')) return {};
        parts.append(part);
    }
    return parts.join('/');
}

bool IsPackageDatabaseFile(const QString& path) {
    static const QStringList names = {
        QStringLiteral("FB_KORVANA.SQL"),     QStringLiteral("MYSQL_KORVANA.SQL"),
        QStringLiteral("SYSSUCHE.EXP"),       QStringLiteral("SYSSUCHE.DAT"),
        QStringLiteral("LGRDRUCKLAYOUT.EXP"), QStringLiteral("LGRDRUCKLAYOUT.DAT")};
    // Only the last path part is compared, in upper case, so "sql\syssuche.dat" matches.
    const QString name = QString(path).replace('\\', '/').section('/', -1);
    return names.contains(name.toUpper());
}

QString DatabaseFilePath(const QString& relativePath) {
    const qsizetype cut = relativePath.lastIndexOf('/');
    const QString folder = cut < 0 ? QString() : relativePath.left(cut + 1);
    // With no '/', cut is -1 and the folder is empty: "fb_korvana.sql" gives
    // "Datenbank/FB_KORVANA.SQL".
    return folder + QStringLiteral("Datenbank/") + relativePath.mid(cut + 1).toUpper();
}

void MakeProgramsExecutable(const QString& target) {
    if (!target.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive)) return;
    QFile::Permissions mode = QFile::permissions(target);
    // Each execute bit is added only where the matching read bit is set: rw-r----- becomes
    // rwxr-x---. The result of setPermissions is ignored.
    if (mode & QFile::ReadOwner) mode |= QFile::ExeOwner;
    if (mode & QFile::ReadGroup) mode |= QFile::ExeGroup;
    if (mode & QFile::ReadOther) mode |= QFile::ExeOther;
    QFile::setPermissions(target, mode);
}

QString Package::indexPath(const QString& dir) {
    return withSlash(dir) + QStringLiteral("setup.inf");
}

QString Package::dataPath(const QString& dir) {
    return withSlash(dir) + QStringLiteral("setup.dat");
}

Package::Package(const QString& infPath, const QString& datPath)
    : infPath_(infPath), data_(datPath) {}

Package::~Package() = default;

const IniFileSnapshot& Package::index() const {
    // index_ is mutable so that const readers can load the snapshot on first use; later calls
    // reuse it.
    if (!index_) index_ = std::make_unique<IniFileSnapshot>(infPath_);
    return *index_;
}

QString Package::installArt() const {
    return index().value(kSystem, QStringLiteral("INSTALLART"), QString());
}

int Package::fileCount() const {
    // INT_MAX as the bound keeps the static_cast from truncating.
    return static_cast<int>(readNumber(index(), infPath_, kSystem, QStringLiteral("FILECOUNT"),
                                       std::numeric_limits<int>::max()));
}

bool Package::file(int i, PackageFile& f) const {
    const QString key = QString::number(i);
    // Resetting f clears fields left from a previous entry and puts plainSize back to -1.
    f = PackageFile();
    f.number = i;
    f.fileName = index().value(QStringLiteral("FILENAME"), key, QString());
    f.relativePath = PackageRelativePath(f.fileName);
    // An unsafe name answers false before DATA is read, so a bad DATA value of that entry raises
    // nothing.
    if (f.relativePath.isEmpty()) return false;
    f.size = readNumber(index(), infPath_, QStringLiteral("DATA"), key,
                        std::numeric_limits<qint64>::max());
    const QString plainSize = QStringLiteral("FILESIZE");
    // FILESIZE is read only when it is not blank; otherwise plainSize stays -1.
    if (!index().value(plainSize, key, QString()).trimmed().isEmpty())
        f.plainSize =
            readNumber(index(), infPath_, plainSize, key, std::numeric_limits<qint64>::max());
    // A missing DATA reads as 0, so the entry counts as damaged.
    return f.size > 0;
}

void Package::open() {
    // Closing first makes a second open start again at the beginning of setup.dat.
    if (data_.isOpen()) data_.close();
    if (!data_.open(QIODevice::ReadOnly))
        throw Exception(Messages::format("PACKAGE_DATA_MISSING", data_.fileName()));
}

void Package::tooShort(const PackageFile& f) const {
    const QStringList args = {data_.fileName(), QString::number(f.number), f.fileName};
    throw Exception(Messages::format("PACKAGE_DATA_SHORT", args));
}

bool Package::readPiece(qint64 size) {
    // The buffer grows to the larger of size and the rest of the file, capped at kStreamInMemory.
    // With 300 KB remaining and a 100 KB piece it becomes 300 KB, so later pieces need no resize.
    if (buffer_.size() < size) buffer_.resize(qMax(size, qMin(kStreamInMemory, remaining())));
    return data_.read(buffer_.data(), size) == size;
}

void Package::readStream(const PackageFile& f, const std::function<void(qint64)>& use) {
    if (f.size > remaining()) tooShort(f);
    for (qint64 left = f.size; left > 0;) {
        // A 2.5 MiB stream passes as 1 MiB, 1 MiB and 0.5 MiB.
        const qint64 piece = qMin(left, kStreamInMemory);
        if (!readPiece(piece)) tooShort(f);
        use(piece);
        left -= piece;
    }
}

bool Package::extract(const PackageFile& f, const QString& target) {
    // Checked first: a damaged length must not make us read or write that much.
    if (f.size > remaining()) tooShort(f);
    // The decompressor and DiskRoom are created on first use and kept for every later extract of
    // this package.
    if (!decompressor_) decompressor_ = std::make_unique<ImageDecompressor>();
    if (!room_) room_ = std::make_unique<DiskRoom>();
    if (f.size <= kStreamInMemory) {
        if (!readPiece(f.size)) tooShort(f);
        const std::optional<bool> unpacked = extractInMemory(f, target);
        // An empty result means the plain data exceed the in-memory limit; the stream already in
        // buffer_ is then inflated to a work file instead.
        if (unpacked) return *unpacked;
        const StoredImage result =
            decompressor_->inflateToFile(QByteArray::fromRawData(buffer_.constData(), f.size),
                                         target, {f.plainSize, room_.get()});
        if (result == StoredImage::WriteFailed)
            throw Exception(Messages::format("PACKAGE_FILE_WRITE_ERROR", target));
        return result == StoredImage::Decompressed;
    }
    qint64 left = f.size;
    // Each call overwrites buffer_ with the next piece and hands out its pointer. left == 0 ends
    // the stream for both the decompressor and the loop below.
    const auto nextPiece = [&](const char*& data, qint64& size) {
        if (left == 0) return false;
        const qint64 piece = qMin(left, kStreamInMemory);
        if (!readPiece(piece)) tooShort(f);
        left -= piece;
        data = buffer_.constData();
        size = piece;
        return true;
    };
    const StoredImage result =
        decompressor_->inflateToFile(nextPiece, target, {f.plainSize, room_.get()});
    // What is left of the stream (after its end, or after the place where it turned out damaged)
    // is read past: the next file starts behind it.
    const char* data = nullptr;
    qint64 size = 0;
    while (nextPiece(data, size)) {
    }
    if (result == StoredImage::WriteFailed)
        throw Exception(Messages::format("PACKAGE_FILE_WRITE_ERROR", target));
    return result == StoredImage::Decompressed;
}

std::optional<bool> Package::extractInMemory(const PackageFile& f, const QString& target) {
    const bool declaredInMemory =
        f.plainSize >= 0 && f.plainSize <= BackgroundInflater::kPlainInMemory;
    // Without a declared length (plainSize -1), the limit is kPlainInMemory, and TooLarge gives an
    // empty result. With a declared length within that limit, exceeding it means the stream is
    // damaged.
    const qint64 limit = declaredInMemory ? f.plainSize : BackgroundInflater::kPlainInMemory;
    QByteArray plain;
    switch (decompressor_->inflateInMemory(buffer_.constData(), f.size, limit, plain)) {
        case InflatedImage::Plain:
            break;
        case InflatedImage::Damaged:
            return false;
        case InflatedImage::TooLarge:
            if (declaredInMemory) return false;
            return std::nullopt;
    }
    // A plain length that differs from the declared one answers false before the target is opened,
    // so the target is left untouched.
    if (f.plainSize >= 0 && plain.size() != f.plainSize) return false;
    QFile out(target);
    // Disk room is taken before the target is truncated. close runs inside the condition, so an
    // error on closing also raises.
    if (!room_->take(target, plain.size()) ||
        !out.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered) ||
        out.write(plain) != plain.size() || (out.close(), out.error() != QFileDevice::NoError))
        throw Exception(Messages::format("PACKAGE_FILE_WRITE_ERROR", target));
    return true;
}

void Package::extract(const PackageFile& f, const QString& target, BackgroundInflater& inflater) {
    if (f.size > remaining()) tooShort(f);
    if (f.size <= kStreamInMemory) {
        if (!readPiece(f.size)) tooShort(f);
        // The QByteArray constructor copies the bytes, because buffer_ is reused for the next file
        // while the inflater's threads still work.
        inflater.inflate(target, QByteArray(buffer_.constData(), f.size), f.plainSize);
        return;
    }
    // beginFile, the pieces and endFile must come in this order for the inflater to assemble the
    // one target.
    inflater.beginFile(target, f.plainSize);
    readStream(f, [&](qint64 piece) { inflater.addPiece(QByteArray(buffer_.constData(), piece)); });
    inflater.endFile();
}

void Package::skip(const PackageFile& f) {
    // Read, never sought over: the data is read strictly front to back.
    readStream(f, [](qint64) {});
}
