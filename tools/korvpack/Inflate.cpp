/*
 * Inflates a byte buffer as a single zlib stream in 64 KiB blocks through one shared routine,
 * which also decides whether the stream ended exactly at the last input byte. CheckZlibStream only
 * adds up the produced lengths while InflateStream collects the bytes; both reset their output
 * first and share the same failure wording.
 */
#include "tools/korvpack/Inflate.h"

#include <zlib.h>

namespace korvpack {

namespace {

// Inflates data, handing each produced block to sink.
template <typename Sink>
[[nodiscard]] bool inflateAll(const QByteArray& data, Sink sink, QString& why) {
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK) {
        why = QStringLiteral("zlib init failed");
        return false;
    }
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    zs.avail_in = static_cast<uInt>(data.size());
    QByteArray block(65536, Qt::Uninitialized);
    int rc = Z_OK;
    while (rc == Z_OK) {
        zs.next_out = reinterpret_cast<Bytef*>(block.data());
        zs.avail_out = static_cast<uInt>(block.size());
        rc = inflate(&zs, Z_NO_FLUSH);
        // Only the filled part of the block is handed on: block.size() minus what zlib left in
        // avail_out, e.g. 65536 - 1000 = 64536 bytes.
        sink(block.constData(), block.size() - static_cast<qint64>(zs.avail_out));
        // Z_BUF_ERROR with no input left means zlib wanted more bytes than data has, so the loop
        // stops and the result is "stream cut short".
        if (rc == Z_BUF_ERROR && zs.avail_in == 0) break;
    }
    const uInt left = zs.avail_in;
    const QString msg = zs.msg ? QString::fromLatin1(zs.msg) : QString();
    inflateEnd(&zs);
    // Success needs both the stream end and no unread input; a complete stream followed by extra
    // bytes is a failure.
    if (rc == Z_STREAM_END && left == 0) return true;
    if (rc == Z_STREAM_END)
        why = QStringLiteral("%1 bytes after the end of the stream").arg(left);
    else if (rc == Z_OK || rc == Z_BUF_ERROR)
        why = QStringLiteral("stream cut short");
    else
        why = msg.isEmpty() ? QStringLiteral("not a zlib stream") : msg;
    return false;
}

}  // namespace

bool CheckZlibStream(const QByteArray& data, qint64& plainSize, QString& why) {
    plainSize = 0;
    return inflateAll(
        data, [&](const char*, qint64 n) { plainSize += n; }, why);
}

bool InflateStream(const QByteArray& data, QByteArray& plain, QString& why) {
    plain.clear();
    return inflateAll(
        data, [&](const char* p, qint64 n) { plain.append(p, n); }, why);
}

}  // namespace korvpack
