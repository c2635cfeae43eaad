#include "install/Package.h"

#include <QDir>
#include <QRegularExpression>

#include "util/Compression.h"
#include "util/Errors.h"
#include "util/IniFile.h"
#include "util/Messages.h"

namespace {

const QString kSystem = QStringLiteral("SYSTEM");

// Pieces in which skipped data is read.
constexpr qint64 kSkipPiece = 65536;

// A decimal number of the index; 0 when missing. Raises when it is no number.
qint64 readNumber(const QString& inf, const QString& section, const QString& key) {
    const QString text = ReadIniValue(inf, section, key, QStringLiteral("0")).trimmed();
    bool ok = false;
    const qint64 n = text.toLongLong(&ok);
    if (!ok || n < 0)
        throw Exception(Messages::format("PACKAGE_NOT_A_NUMBER", {inf, section + '/' + key}));
    return n;
}

QString withSlash(const QString& dir) {
    return dir.endsWith('/') || dir.endsWith('\\') ? dir : dir + QLatin1Char('/');
}

}  // namespace

QString PackageRelativePath(const QString& fileName) {
    if (fileName.isEmpty() || fileName.startsWith('/') || fileName.startsWith('\\')) return {};
    QStringList parts;
    for (const QString& part : fileName.split(QRegularExpression(QStringLiteral("[\\\\/]")))) {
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
    const QString name = path.section(QRegularExpression(QStringLiteral("[\\\\/]")), -1);
    return names.contains(name.toUpper());
}

QString DatabaseFilePath(const QString& relativePath) {
    const qsizetype cut = relativePath.lastIndexOf('/');
    const QString folder = cut < 0 ? QString() : relativePath.left(cut + 1);
    return folder + QStringLiteral("Datenbank/") + relativePath.mid(cut + 1).toUpper();
}

QString Package::indexPath(const QString& dir) {
    return withSlash(dir) + QStringLiteral("setup.inf");
}

QString Package::dataPath(const QString& dir) {
    return withSlash(dir) + QStringLiteral("setup.dat");
}

Package::Package(const QString& infPath, const QString& datPath)
    : infPath_(infPath), data_(datPath) {}

QString Package::installArt() const {
    return ReadIniValue(infPath_, kSystem, QStringLiteral("INSTALLART"), QString());
}

int Package::fileCount() const {
    return static_cast<int>(readNumber(infPath_, kSystem, QStringLiteral("FILECOUNT")));
}

bool Package::file(int i, PackageFile& f) const {
    const QString key = QString::number(i);
    f = PackageFile();
    f.number = i;
    f.fileName = ReadIniValue(infPath_, QStringLiteral("FILENAME"), key, QString());
    f.relativePath = PackageRelativePath(f.fileName);
    if (f.relativePath.isEmpty()) return false;
    f.size = readNumber(infPath_, QStringLiteral("DATA"), key);
    return f.size > 0;
}

void Package::open() {
    if (data_.isOpen()) data_.close();
    if (!data_.open(QIODevice::ReadOnly))
        throw Exception(Messages::format("PACKAGE_DATA_MISSING", data_.fileName()));
}

void Package::tooShort(const PackageFile& f) const {
    const QStringList args = {data_.fileName(), QString::number(f.number), f.fileName};
    throw Exception(Messages::format("PACKAGE_DATA_SHORT", args));
}

bool Package::extract(const PackageFile& f, const QString& target) {
    // Checked first: a damaged length must not make us try to hold that much in memory.
    if (f.size > remaining()) tooShort(f);
    QByteArray buffer = data_.read(f.size);
    if (buffer.size() != f.size) tooShort(f);
    QFile out(target);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        out.write(buffer) != buffer.size() || !out.flush())
        throw Exception(Messages::format("PACKAGE_FILE_WRITE_ERROR", target));
    out.close();
    buffer.clear();
    return DecompressFileInPlace(target);
}

void Package::skip(const PackageFile& f) {
    qint64 left = f.size;
    while (left > 0) {
        const QByteArray piece = data_.read(qMin(left, kSkipPiece));
        if (piece.isEmpty()) tooShort(f);
        left -= piece.size();
    }
}
