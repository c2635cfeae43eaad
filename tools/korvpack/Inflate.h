#pragma once
// Checks that bytes are exactly one complete zlib stream.

#include <QByteArray>
#include <QString>

namespace korvpack {

// True when data is one zlib stream that ends exactly with the last byte. plainSize gets the
// inflated length; why a short reason (English zlib wording) when the answer is false.
[[nodiscard]] bool CheckZlibStream(const QByteArray& data, qint64& plainSize, QString& why);
// The inflated bytes of data when it is one complete zlib stream; false otherwise.
[[nodiscard]] bool InflateStream(const QByteArray& data, QByteArray& plain, QString& why);

}  // namespace korvpack
