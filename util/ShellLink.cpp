#include "util/ShellLink.h"

#include <sys/stat.h>

#include <QDataStream>
#include <QFile>
#include <QSaveFile>

#include "util/Cp1252.h"

namespace {

// A counted string of the string data holds at most this many characters.
constexpr qsizetype kMaxStringChars = 0xFFFF;

constexpr quint32 kHeaderSize = 0x4C;
const quint8 kLinkClsid[16] = {0x01, 0x14, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00,
                               0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};

enum LinkFlags : quint32 {
    HasLinkInfo = 0x2,
    HasWorkingDir = 0x10,
    HasArguments = 0x20,
    IsUnicode = 0x80,
};

constexpr quint32 kAttributeDirectory = 0x10;
constexpr quint32 kAttributeArchive = 0x20;
constexpr quint32 kShowNormal = 1;
constexpr quint32 kDriveFixed = 3;
// LinkInfo header with the offsets of the Unicode local base path and suffix.
constexpr quint32 kLinkInfoHeaderSize = 0x24;
constexpr quint32 kVolumeIdAndLocalBasePath = 0x1;
// 100-nanosecond steps between 1601-01-01 (FILETIME) and 1970-01-01 (Unix time).
constexpr quint64 kFiletimeUnixEpoch = 116444736000000000ULL;

// Little-endian writer of the binary layout.
class Writer {
  public:
    Writer() : stream_(&bytes_, QIODevice::WriteOnly) {
        stream_.setByteOrder(QDataStream::LittleEndian);
    }
    void u16(quint16 v) { stream_ << v; }
    void u32(quint32 v) { stream_ << v; }
    void u64(quint64 v) { stream_ << v; }
    void raw(const QByteArray& b) { stream_.writeRawData(b.constData(), int(b.size())); }
    void utf16(const QString& s) {
        for (const QChar c : s) u16(c.unicode());
    }
    const QByteArray& bytes() const { return bytes_; }

  private:
    QByteArray bytes_;
    QDataStream stream_;
};

quint64 filetime(const struct timespec& t) {
    if (t.tv_sec < 0) return 0;
    return kFiletimeUnixEpoch + quint64(t.tv_sec) * 10000000ULL + quint64(t.tv_nsec) / 100;
}

// The target's facts as the header records them; all zero when the target does not exist.
struct TargetFacts {
    quint32 attributes = 0;
    quint64 created = 0, accessed = 0, written = 0;
    quint32 size = 0;
    quint32 volumeSerial = 0;
};

TargetFacts targetFacts(const QString& path) {
    TargetFacts facts;
    struct stat st {};
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &st) != 0) return facts;
    const bool directory = S_ISDIR(st.st_mode);
    facts.attributes = directory ? kAttributeDirectory : kAttributeArchive;
    facts.created = filetime(st.st_ctim);  // the nearest to a creation time that stat offers
    facts.accessed = filetime(st.st_atim);
    facts.written = filetime(st.st_mtim);
    facts.size = directory ? 0 : quint32(st.st_size);
    facts.volumeSerial = quint32(st.st_dev);
    return facts;
}

// LinkInfo with a VolumeID of a fixed drive and the local base path, in the code page and in
// Unicode; the common path suffix is empty.
QByteArray linkInfo(const QString& path, quint32 volumeSerial) {
    Writer volume;
    volume.u32(0x11);  // VolumeIDSize: 16 bytes of fields and the empty label
    volume.u32(kDriveFixed);
    volume.u32(volumeSerial);
    volume.u32(0x10);  // VolumeLabelOffset
    volume.raw(QByteArray(1, '\0'));

    const QByteArray ansiPath = ToCp1252(path) + '\0';
    const quint32 volumeOffset = kLinkInfoHeaderSize;
    const quint32 basePathOffset = volumeOffset + quint32(volume.bytes().size());
    const quint32 suffixOffset = basePathOffset + quint32(ansiPath.size());
    const quint32 basePathUnicodeOffset = suffixOffset + 1;
    const quint32 suffixUnicodeOffset = basePathUnicodeOffset + quint32(path.size() + 1) * 2;
    const quint32 size = suffixUnicodeOffset + 2;

    Writer info;
    info.u32(size);
    info.u32(kLinkInfoHeaderSize);
    info.u32(kVolumeIdAndLocalBasePath);
    info.u32(volumeOffset);
    info.u32(basePathOffset);
    info.u32(0);  // CommonNetworkRelativeLinkOffset
    info.u32(suffixOffset);
    info.u32(basePathUnicodeOffset);
    info.u32(suffixUnicodeOffset);
    info.raw(volume.bytes());
    info.raw(ansiPath);
    info.raw(QByteArray(1, '\0'));
    info.utf16(path);
    info.u16(0);
    info.u16(0);
    return info.bytes();
}

[[nodiscard]] bool fitsStringData(const QString& text) {
    return text.size() <= kMaxStringChars;
}

}  // namespace

bool ShellLink::SetPath(const QString& path) {
    QString target = path;
    if (target.size() >= 2 && target.startsWith('"') && target.endsWith('"'))
        target = target.mid(1, target.size() - 2);
    if (target.contains('"') || !fitsStringData(target)) return false;
    path_ = target;
    return true;
}

bool ShellLink::SetWorkingDirectory(const QString& directory) {
    if (!fitsStringData(directory)) return false;
    workingDirectory_ = directory;
    return true;
}

bool ShellLink::SetArguments(const QString& arguments) {
    if (!fitsStringData(arguments)) return false;
    arguments_ = arguments;
    return true;
}

QByteArray ShellLink::toBytes() const {
    const TargetFacts facts = targetFacts(path_);
    quint32 flags = IsUnicode;
    if (!path_.isEmpty()) flags |= HasLinkInfo;
    if (!workingDirectory_.isEmpty()) flags |= HasWorkingDir;
    if (!arguments_.isEmpty()) flags |= HasArguments;

    Writer out;
    out.u32(kHeaderSize);
    out.raw(QByteArray(reinterpret_cast<const char*>(kLinkClsid), sizeof kLinkClsid));
    out.u32(flags);
    out.u32(facts.attributes);
    out.u64(facts.created);
    out.u64(facts.accessed);
    out.u64(facts.written);
    out.u32(facts.size);
    out.u32(0);  // IconIndex
    out.u32(kShowNormal);
    out.u16(0);  // HotKey
    out.raw(QByteArray(10, '\0'));
    if (flags & HasLinkInfo) out.raw(linkInfo(path_, facts.volumeSerial));
    for (const QString* text : {&workingDirectory_, &arguments_}) {
        if (text->isEmpty()) continue;
        out.u16(quint16(text->size()));
        out.utf16(*text);
    }
    out.u32(0);  // terminal block of the (empty) extra data
    return out.bytes();
}

bool ShellLink::Save(const QString& fileName) const {
    try {
        QSaveFile file(fileName);
        if (!file.open(QIODevice::WriteOnly)) return false;
        const QByteArray bytes = toBytes();
        // The bytes wait in the file's buffer: a disk that is full shows only when it is flushed,
        // and commit would not tell (it would put an empty link in place).
        if (file.write(bytes) != bytes.size() || !file.flush()) {
            file.cancelWriting();
            return false;
        }
        return file.commit();
    } catch (...) {
        return false;
    }
}
