#pragma once
// Helpers shared by the fuzz targets: a private work directory for the whole run and the
// splitting of one input into the several files that some readers take.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <utility>

namespace fuzz {

// The work directory of this process, removed at exit; every run of a target gets its own.
inline const QTemporaryDir& workDir() {
    static const QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/korv-fuzz-XXXXXX"));
    return dir;
}

// The path of name inside the work directory.
inline QString workFile(const QString& name) {
    return workDir().filePath(name);
}

// Replaces the file name of the work directory by bytes; answers its path.
inline QString writeWorkFile(const QString& name, const QByteArray& bytes) {
    const QString path = workFile(name);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) file.write(bytes);
    return path;
}

// The input as bytes.
inline QByteArray bytesOf(const uint8_t* data, size_t size) {
    return QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
}

// Splits an input into two files at the first line "--8<--" (the separator line itself goes to
// neither part); without it the whole input is the first part.
inline std::pair<QByteArray, QByteArray> splitInput(const QByteArray& input) {
    static const QByteArray kSeparator("\n--8<--\n");
    const qsizetype at = input.indexOf(kSeparator);
    if (at < 0) return {input, QByteArray()};
    return {input.left(at + 1), input.mid(at + kSeparator.size())};
}

}  // namespace fuzz
