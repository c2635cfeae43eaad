/*
 * Builds, verifies and extracts packed table bundles: an .exp index with a .dat container whose
 * path ContainerPathOf derives from the index. BuildBundle gives every input to PackedBundleWriter
 * in the given order. VerifyBundle walks the index entries while reading the container from start
 * to end, and checks that each stored stream inflates to a data packet that loads. ExtractBundle
 * lets the reader write each entry to its file. Verification collects problems as texts instead of
 * throwing, so one run reports every damaged entry it can reach.
 */
#include "tools/korvpack/BundleTool.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "db/TableBundle.h"
#include "tools/korvpack/Inflate.h"
#include "tools/korvpack/TableSource.h"
#include "util/Errors.h"
#include "util/IniFile.h"

namespace korvpack {

QString ContainerPathOf(const QString& exp) {
    const QFileInfo info(exp);
    // Only the exact suffix "EXP" gives ".DAT": "a/x.EXP" becomes "a/x.DAT", while "a/x.Exp"
    // becomes "a/x.dat"; "t.v1.exp" keeps "t.v1" as its base.
    const bool upper = info.suffix() == QLatin1String("EXP");
    return info.path() + '/' + info.completeBaseName() +
           (upper ? QStringLiteral(".DAT") : QStringLiteral(".dat"));
}

void BuildBundle(const QString& exp, const QStringList& inputs) {
    if (!exp.endsWith(QLatin1String(".exp"), Qt::CaseInsensitive))
        throw Exception(QStringLiteral("the bundle index must end in .exp: %1").arg(exp));
    if (!QDir().mkpath(QFileInfo(exp).absolutePath()))
        throw Exception(QStringLiteral("cannot create the folder of %1").arg(exp));
    PackedBundleWriter writer(exp, ContainerPathOf(exp));
    for (const QString& input : inputs) {
        cds::ClientDataSet snapshot;
        // XML inputs are stored as the file itself; any other input is read into a snapshot and
        // packed under the table name that ReadTableSource reports.
        if (input.endsWith(QLatin1String(".xml"), Qt::CaseInsensitive)) {
            snapshot.loadFromFile(input);
            writer.addFile(input);
        } else {
            QString table;
            ReadTableSource(input, snapshot, table);
            writer.add(snapshot, table);
        }
    }
    writer.finish();
}

QStringList VerifyBundle(const QString& exp, QStringList* lines) {
    QStringList problems;
    // Without the index nothing else can be checked, so this is the only problem reported.
    if (!QFileInfo(exp).isFile()) return {QStringLiteral("%1 is missing").arg(exp)};
    if (ReadIniValue(exp, "SYSTEM", "IDENT", QString()) != QLatin1String("KRVEXPDATEI"))
        problems << QStringLiteral("IDENT is not KRVEXPDATEI");
    // compare() is non-zero when the texts differ, so any case of "true" passes.
    if (ReadIniValue(exp, "SYSTEM", "KOMPACK", QString()).compare("True", Qt::CaseInsensitive))
        problems << QStringLiteral("KOMPACK is not True");
    const QString datPath = ContainerPathOf(exp);
    try {
        PackedBundleReader reader(exp, datPath);
        QFile dat(datPath);
        dat.open(QIODevice::ReadOnly);
        // Entries are numbered from 1, and the container is read back to back in index order.
        for (int i = 1; i <= reader.count(); ++i) {
            const BundleEntry e = reader.entry(i);
            // Never more than is left: a damaged length must not make us hold that much.
            const QByteArray stored = dat.read(qMin(e.size, dat.size() - dat.pos()));
            if (stored.size() != e.size) {
                problems << QStringLiteral("entry %1 (%2): container ends %3 bytes too early")
                                .arg(i)
                                .arg(e.fileName)
                                .arg(e.size - stored.size());
                // Past the end of the container no later entry can be located, so checking stops
                // here.
                return problems;
            }
            QByteArray xml;
            QString why;
            if (!InflateStream(stored, xml, why)) {
                problems << QStringLiteral("entry %1 (%2): %3").arg(i).arg(e.fileName, why);
                // The stream's bytes are already consumed, so the next entry still starts at the
                // right place.
                continue;
            }
            // A negative plainSize skips the length comparison.
            if (e.plainSize >= 0 && xml.size() != e.plainSize) {
                problems << QStringLiteral("entry %1 (%2): unpacks into %3 bytes, FILESIZE says %4")
                                .arg(i)
                                .arg(e.fileName)
                                .arg(xml.size())
                                .arg(e.plainSize);
                continue;
            }
            cds::ClientDataSet snapshot;
            try {
                snapshot.fromXml(xml, e.fileName);
            } catch (const Exception& ex) {
                problems
                    << QStringLiteral("entry %1 (%2): %3").arg(i).arg(e.fileName, ex.message());
                continue;
            }
            // Only entries that pass every check get a line; damaged ones appear only among the
            // problems.
            if (lines)
                lines->append(QStringLiteral("%1\t%2\t%3\t%4 columns\t%5 rows")
                                  .arg(i)
                                  .arg(e.size)
                                  .arg(e.table)
                                  .arg(snapshot.fieldCount())
                                  .arg(snapshot.rowCount()));
        }
        // Bytes left after the last entry mean the container is longer than the index says.
        if (!dat.atEnd())
            problems << QStringLiteral("the container has %1 bytes after the last entry")
                            .arg(dat.size() - dat.pos());
    } catch (const Exception& e) {
        // Exceptions from opening the reader land here and are kept with the checks already
        // collected.
        problems << e.message();
    }
    return problems;
}

void ExtractBundle(const QString& exp, const QString& targetDir) {
    if (!QDir().mkpath(targetDir))
        throw Exception(QStringLiteral("cannot create directory %1").arg(targetDir));
    PackedBundleReader reader(exp, ContainerPathOf(exp));
    BundleEntry e;
    for (int i = 1; i <= reader.count(); ++i) {
        // The peeked entry only supplies the file name; nextToFile advances through the entries
        // one by one and fills e.
        const BundleEntry peek = reader.entry(i);
        if (!reader.nextToFile(targetDir + '/' + peek.fileName, e))
            throw Exception(QStringLiteral("entry %1 missing from %2").arg(i).arg(exp));
    }
}

}  // namespace korvpack
