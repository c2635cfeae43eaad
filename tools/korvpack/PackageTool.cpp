/*
 * Builds, verifies and extracts a package made of an INI index (sections SYSTEM, FILENAME, DATA,
 * FILESIZE) and a data file holding the compressed images back to back in index order.
 * BuildPackage appends each source file's image and records, under key i, its name, stored length
 * and plain length. VerifyPackage reads the data file sequentially, so each entry's DATA length is
 * what locates the next entry. ExtractPackage leaves locating and inflating to Package.
 */
#include "tools/korvpack/PackageTool.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSet>
#include <algorithm>

#include "install/Package.h"
#include "tools/korvpack/Inflate.h"
#include "util/Compression.h"
#include "util/Errors.h"
#include "util/IniFile.h"

namespace korvpack {

namespace {

// CompressFile replaces image with the path of the compressed copy; the copy is read back whole
// and deleted, so only its bytes remain. An empty result is treated as failure.
QByteArray compressedImage(const QString& path) {
    QString image = path;
    if (!CompressFile(image, QLatin1String(CompressionLevel::kMax)))
        throw Exception(QStringLiteral("cannot compress %1").arg(path));
    QFile file(image);
    const bool ok = file.open(QIODevice::ReadOnly);
    const QByteArray bytes = ok ? file.readAll() : QByteArray();
    file.close();
    QFile::remove(image);
    if (!ok || bytes.isEmpty()) throw Exception(QStringLiteral("cannot compress %1").arg(path));
    return bytes;
}

// Turns a failed INI write into an Exception; the message points at a character the index encoding
// cannot hold.
void writeIndex(const QString& inf, const QString& section, const QString& key,
                const QString& value) {
    if (!WriteIniValue(inf, section, key, value))
        throw Exception(QStringLiteral("cannot write %1=%2 into %3 (a character outside "
                                       "Windows-1252?)")
                            .arg(key, value, inf));
}

}  // namespace

void BuildPackage(const QString& sourceDir, const QString& targetDir, const QString& setupExe) {
    const QDir source(QFileInfo(sourceDir).absoluteFilePath());
    if (!QFileInfo(sourceDir).isDir())
        throw Exception(QStringLiteral("no such directory: %1").arg(sourceDir));
    if (!QDir().mkpath(targetDir))
        throw Exception(QStringLiteral("cannot create directory %1").arg(targetDir));
    const QString target = QDir(targetDir).absolutePath();
    // Keeps the package from being written into the tree it packs; the added '/' stops a sibling
    // such as /src2 from matching /src.
    if (target == source.absolutePath() || target.startsWith(source.absolutePath() + '/'))
        throw Exception(QStringLiteral("the target must not lie inside the source"));

    QStringList files;
    QDirIterator it(source.path(), QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) files.append(source.relativeFilePath(it.next()));
    // Ordering by UTF-8 bytes instead of the directory listing order fixes the file numbering, so
    // the same input gives the same package bytes.
    std::sort(files.begin(), files.end(),
              [](const QString& a, const QString& b) { return a.toUtf8() < b.toUtf8(); });

    // The index is made under a work name and renamed at the end, the data written atomically.
    const QString inf = Package::indexPath(target), work = inf + QStringLiteral(".new");
    // A work index left by an earlier run is removed so the INI writes start empty; the Remove
    // guard deletes it on every exit, including exceptions, and finds nothing after a successful
    // rename.
    QFile::remove(work);
    struct Remove {
        QString path;
        ~Remove() { QFile::remove(path); }
    } removeWork{work};
    QSaveFile dat(Package::dataPath(target));
    if (!dat.open(QIODevice::WriteOnly))
        throw Exception(QStringLiteral("cannot write %1").arg(dat.fileName()));
    writeIndex(work, "SYSTEM", "INSTALLART", QLatin1String(kSetupArtKorvana));
    writeIndex(work, "SYSTEM", "FILECOUNT", QString::number(files.size()));
    QSet<QString> seen;
    for (int i = 0; i < files.size(); ++i) {
        // The index stores backslash separators; a name is accepted only if PackageRelativePath
        // maps it back to exactly the original relative path.
        const QString name = QString(files.at(i)).replace('/', '\\');
        if (PackageRelativePath(name) != files.at(i))
            throw Exception(
                QStringLiteral("file name not allowed in a package: %1").arg(files.at(i)));
        // Upper-cased comparison refuses pairs such as a.txt and A.TXT, which would collide on a
        // case-insensitive file system.
        if (seen.contains(files.at(i).toUpper()))
            throw Exception(
                QStringLiteral("two files differ only in letter case: %1").arg(files.at(i)));
        seen.insert(files.at(i).toUpper());
        const QByteArray image = compressedImage(source.filePath(files.at(i)));
        if (dat.write(image) != image.size())
            throw Exception(QStringLiteral("cannot write %1").arg(dat.fileName()));
        // Index keys count from 1, matching the 1-based loops of VerifyPackage and ExtractPackage.
        writeIndex(work, "FILENAME", QString::number(i + 1), name);
        writeIndex(work, "DATA", QString::number(i + 1), QString::number(image.size()));
        writeIndex(work, "FILESIZE", QString::number(i + 1),
                   QString::number(QFileInfo(source.filePath(files.at(i))).size()));
    }
    // flush first: commit puts the file in place even when its last buffered bytes were refused.
    if (!dat.flush() || !dat.commit())
        throw Exception(QStringLiteral("cannot write %1").arg(dat.fileName()));
    // The old index is replaced only after setup.dat has been committed; QFile::rename does not
    // overwrite, hence the remove first.
    QFile::remove(inf);
    if (!QFile::rename(work, inf)) throw Exception(QStringLiteral("cannot write %1").arg(inf));

    if (!setupExe.isEmpty()) {
        const QString copy = target + '/' + QFileInfo(setupExe).fileName();
        QFile::remove(copy);
        if (!QFile::copy(setupExe, copy))
            throw Exception(QStringLiteral("cannot copy %1 to %2").arg(setupExe, copy));
    }
}

// Collects problems rather than stopping at the first, except where a damaged entry leaves the
// rest of setup.dat unlocatable; the loop then breaks.
QStringList VerifyPackage(const QString& dir, QStringList* lines) {
    QStringList problems;
    const QString inf = Package::indexPath(dir), datPath = Package::dataPath(dir);
    if (!QFileInfo(inf).isFile()) return {QStringLiteral("setup.inf is missing")};
    Package package(inf, datPath);
    if (!package.isKorvana())
        problems
            << QStringLiteral("INSTALLART is \"%1\", not \"KORVANA\"").arg(package.installArt());
    int count = 0;
    // fileCount and open throw on a malformed index; their message ends the check because nothing
    // after them can be read.
    try {
        count = package.fileCount();
        package.open();
    } catch (const Exception& e) {
        return problems << e.message();
    }
    QFile dat(datPath);
    dat.open(QIODevice::ReadOnly);
    QSet<QString> seen;
    for (int i = 1; i <= count; ++i) {
        PackageFile f;
        bool ok = false;
        try {
            ok = package.file(i, f);
        } catch (const Exception&) {
            problems << QStringLiteral("file %1: DATA is not a number").arg(i);
            break;
        }
        if (!ok) {
            problems << QStringLiteral("file %1 (%2): %3")
                            .arg(i)
                            .arg(f.fileName, f.relativePath.isEmpty()
                                                 ? QStringLiteral("name empty or unsafe")
                                                 : QStringLiteral("DATA missing or 0"));
            break;  // without its length the files after it cannot be found
        }
        if (seen.contains(f.relativePath.toUpper()))
            problems << QStringLiteral("file %1 (%2): name given twice").arg(i).arg(f.fileName);
        seen.insert(f.relativePath.toUpper());
        // Never more than is left: a damaged length must not make us hold that much.
        const QByteArray stored = dat.read(qMin(f.size, dat.size() - dat.pos()));
        // A short read means setup.dat ran out: if DATA says 500 but only 200 bytes remain, the
        // report says 300 bytes too early.
        if (stored.size() != f.size) {
            problems << QStringLiteral("file %1 (%2): setup.dat ends %3 bytes too early")
                            .arg(i)
                            .arg(f.fileName)
                            .arg(f.size - stored.size());
            break;
        }
        qint64 plain = 0;
        QString why;
        // The FILESIZE comparison is skipped when plainSize is negative; plain stays 0 when the
        // stream itself failed.
        if (!CheckZlibStream(stored, plain, why))
            problems << QStringLiteral("file %1 (%2): %3").arg(i).arg(f.fileName, why);
        else if (f.plainSize >= 0 && plain != f.plainSize)
            problems << QStringLiteral("file %1 (%2): unpacks into %3 bytes, FILESIZE says %4")
                            .arg(i)
                            .arg(f.fileName)
                            .arg(plain)
                            .arg(f.plainSize);
        // Each listing line is tab-separated: index, stored size, inflated size, name.
        if (lines)
            lines->append(
                QStringLiteral("%1\t%2\t%3\t%4").arg(i).arg(f.size).arg(plain).arg(f.fileName));
    }
    // Trailing bytes are reported only when nothing else was found, since an earlier break leaves
    // the read position inside the data.
    if (problems.isEmpty() && !dat.atEnd())
        problems << QStringLiteral("setup.dat has %1 bytes after the last file")
                        .arg(dat.size() - dat.pos());
    return problems;
}

// Unlike VerifyPackage, stops with an Exception at the first bad entry instead of collecting
// problems.
void ExtractPackage(const QString& dir, const QString& targetDir) {
    Package package(Package::indexPath(dir), Package::dataPath(dir));
    const int count = package.fileCount();
    package.open();
    for (int i = 1; i <= count; ++i) {
        PackageFile f;
        if (!package.file(i, f))
            throw Exception(QStringLiteral("file %1 (%2): damaged entry").arg(i).arg(f.fileName));
        const QString target = targetDir + '/' + f.relativePath;
        // The folder of each file is created first, because FILENAME may name nested paths.
        if (!QDir().mkpath(QFileInfo(target).absolutePath()))
            throw Exception(QStringLiteral("cannot create the folder of %1").arg(target));
        if (!package.extract(f, target))
            throw Exception(QStringLiteral("file %1 (%2): stream damaged").arg(i).arg(f.fileName));
    }
}

}  // namespace korvpack
