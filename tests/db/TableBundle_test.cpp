#include <gtest/gtest.h>
#include <sys/stat.h>

#include <sys/stat.h>
#include <zlib.h>

#include <QDir>
#include <QFile>

#include "db/TableBundle.h"
#include "support/FileContent.h"
#include "support/ScopedUmask.h"
#include "support/TempDir.h"
#include "util/Errors.h"
#include "util/IniFile.h"
#include "util/StringList.h"

using namespace cds;

namespace {

// Three tables: one with the hard values, one empty, one with many rows.
struct Tables {
    ClientDataSet anreden, leer, viele;
    Tables() {
        anreden.addField("ID", FieldType::String, 21);
        anreden.addField("BEZEICHNUNG", FieldType::String, 81);
        anreden.addField("GEBDAT", FieldType::Date);
        anreden.addField("FIRST_TIME", FieldType::Time);
        anreden.addField("LAST_DATE", FieldType::DateTime);
        anreden.addField("AKTIV", FieldType::Boolean);
        anreden.addField("MENGE", FieldType::Float);
        int r = anreden.appendRow();
        anreden.setText(r, 0, "9223372036854775807");
        anreden.setText(r, 1, QString::fromUtf8("Frau Müller-Lüdenscheidt, \"Öß\""));
        anreden.setText(r, 2, "1980-01-01");
        anreden.setText(r, 3, "23:59:59");
        anreden.setText(r, 4, "2017-10-01 08:15:00");
        anreden.setText(r, 5, "True");
        anreden.setText(r, 6, "0.1");
        anreden.appendRow();  // all NULL
        leer.addField("ID", FieldType::Int32);
        viele.addField("NR", FieldType::Int64);
        for (int i = 0; i < 3000; ++i) viele.setText(viele.appendRow(), 0, QString::number(i));
    }
};

void expectSame(const ClientDataSet& a, const ClientDataSet& b) {
    ASSERT_EQ(a.fieldCount(), b.fieldCount());
    ASSERT_EQ(a.rowCount(), b.rowCount());
    for (int f = 0; f < a.fieldCount(); ++f) EXPECT_EQ(a.fields()[f].name, b.fields()[f].name);
    for (int r = 0; r < a.rowCount(); ++r)
        for (int f = 0; f < a.fieldCount(); ++f) EXPECT_EQ(a.value(r, f), b.value(r, f)) << r;
}

// The user chooses where a backup goes: a file of the user's there that is named like a snapshot
// (a table's name followed by ".xml") is neither written over nor removed, whether the bundle is
// finished or given up, and the writer leaves nothing of its own but the pair.
TEST(PackedBundle, FilesBesideTheIndexNamedLikeASnapshotStayTheUsers) {
    for (const bool finish : {true, false}) {
        SCOPED_TRACE(finish ? "finished" : "given up");
        TempDir dir;
        const QString exp = dir.file("sicherung.exp"), dat = dir.file("sicherung.dat");
        const QString own = dir.file("KRVANREDEN.xml"), ownToo = dir.file("SYSPARAMS.xml");
        ASSERT_TRUE(writeFile(own, "Meine Anreden"));
        ASSERT_TRUE(writeFile(ownToo, "Meine Parameter"));
        {
            Tables t;
            PackedBundleWriter w(exp, dat);
            w.add(t.anreden, "KRVANREDEN");
            // The way of the update's backup: the snapshot written to the work file, then added.
            const QString work = w.workFile("SYSPARAMS");
            EXPECT_NE(work, ownToo);
            t.leer.saveToFile(work);
            w.addFile(work);
            QFile::remove(work);
            if (finish) w.finish();
        }
        EXPECT_EQ(readFile(own), QByteArray("Meine Anreden"));
        EXPECT_EQ(readFile(ownToo), QByteArray("Meine Parameter"));
        QStringList expected{"KRVANREDEN.xml", "SYSPARAMS.xml"};
        if (finish)
            expected << "sicherung.dat"
                     << "sicherung.exp";
        expected.sort();
        EXPECT_EQ(
            QDir(dir.path())
                .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name),
            expected);
    }
}

TEST(PackedBundle, WritesIndexAndContainerAndReadsThemBack) {
    TempDir dir;
    const QString exp = dir.file("vorher.exp"), dat = dir.file("vorher.dat");
    // An older bundle of the same name with other entries is replaced, not extended.
    {
        Tables t;
        PackedBundleWriter old(exp, dat);
        old.add(t.viele, "ALT1");
        old.add(t.viele, "ALT2");
        old.add(t.viele, "ALT3");
        old.finish();
    }
    Tables t;
    PackedBundleWriter w(exp, dat);
    w.add(t.anreden, "KRVANREDEN");
    w.add(t.leer, "SYSPARAMS");
    w.add(t.viele, "KRVVIELE");
    w.finish();
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList({"vorher.dat", "vorher.exp"}));

    // A MySQL server on Windows reports names in lower case: the table is upper case, the name
    // keeps the spelling.
    QByteArray index = readFile(exp);
    EXPECT_TRUE(writeFile(exp, index.replace("1=KRVANREDEN.xml", "1=krvAnreden.xml")));
    PackedBundleReader r(exp, dat);
    ASSERT_EQ(r.count(), 3);
    const qint64 s1 = r.entry(1).size, s2 = r.entry(2).size, s3 = r.entry(3).size;
    EXPECT_EQ(QFile(dat).size(), s1 + s2 + s3);
    // The index declares the length of each snapshot once unpacked.
    const qint64 p1 = t.anreden.toXml().size(), p2 = t.leer.toXml().size(),
                 p3 = t.viele.toXml().size();
    EXPECT_EQ(QString::fromLatin1(readFile(exp)).replace("krvAnreden", "KRVANREDEN"),
              QString("[SYSTEM]\r\nIDENT=KRVEXPDATEI\r\nKOMPACK=True\r\nANZ_EXPDAT=3\r\n"
                      "[FILENAME]\r\n1=KRVANREDEN.xml\r\n2=SYSPARAMS.xml\r\n3=KRVVIELE.xml\r\n"
                      "[DATA]\r\n1=%1\r\n2=%2\r\n3=%3\r\n[FILESIZE]\r\n1=%4\r\n2=%5\r\n3=%6\r\n")
                  .arg(s1)
                  .arg(s2)
                  .arg(s3)
                  .arg(p1)
                  .arg(p2)
                  .arg(p3));
    // Each entry is one zlib stream at the best level (header 78 DA).
    EXPECT_EQ(readFile(dat).left(2), QByteArray("\x78\xda"));

    ClientDataSet got;
    BundleEntry e;
    ASSERT_TRUE(r.next(got, e));
    EXPECT_EQ(e.table, "KRVANREDEN");
    EXPECT_EQ(e.name, "krvAnreden");
    expectSame(got, t.anreden);
    EXPECT_EQ(got.text(0, 0), "9223372036854775807");
    ASSERT_TRUE(r.next(got, e));
    EXPECT_EQ(e.table, "SYSPARAMS");
    expectSame(got, t.leer);
    ASSERT_TRUE(r.next(got, e));
    expectSame(got, t.viele);
    EXPECT_FALSE(r.next(got, e));
    EXPECT_EQ(r.remaining(), 0);
    // The work files are gone.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList({"vorher.dat", "vorher.exp"}));
}

TEST(PackedBundle, StoppedExportLeavesTheOldBundleAlone) {
    TempDir dir;
    Tables t;
    {
        PackedBundleWriter w(dir.file("b.exp"), dir.file("b.dat"));
        w.add(t.leer, "ALT");
        w.finish();
    }
    const QByteArray oldIndex = readFile(dir.file("b.exp")), oldData = readFile(dir.file("b.dat"));
    {
        PackedBundleWriter w(dir.file("b.exp"), dir.file("b.dat"));
        w.add(t.anreden, "KRVANREDEN");
        EXPECT_THROW(w.add(t.leer, "KRV;DROP"), Exception);
    }
    EXPECT_EQ(readFile(dir.file("b.exp")), oldIndex);
    EXPECT_EQ(readFile(dir.file("b.dat")), oldData);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList({"b.dat", "b.exp"}));
}

TEST(PackedBundle, WithoutIndexHasNoEntriesWithoutContainerFails) {
    TempDir dir;
    EXPECT_TRUE(writeFile(dir.file("x.dat"), ""));
    PackedBundleReader r(dir.file("x.exp"), dir.file("x.dat"));
    ClientDataSet s;
    BundleEntry e;
    EXPECT_EQ(r.count(), 0);
    EXPECT_FALSE(r.next(s, e));
    EXPECT_THROW(PackedBundleReader(dir.file("x.exp"), dir.file("y.dat")), Exception);
}

// Each kind of damage gives an error that names the entry, and nothing is left behind.
TEST(PackedBundle, DamageNamesTheEntry) {
    struct Damage {
        const char* what;
        std::function<void(const QString& exp, const QString& dat)> apply;
    };
    const std::vector<Damage> damages = {
        {"container cut short",
         [](const QString&, const QString& dat) { QFile(dat).resize(QFile(dat).size() - 1); }},
        {"stream not zlib",
         [](const QString&, const QString& dat) {
             QByteArray b = readFile(dat);
             const int second = b.indexOf("\x78\xda", 2);
             b[second] = 'X';
             EXPECT_TRUE(writeFile(dat, b));
         }},
        {"length far beyond the container",
         [](const QString& exp, const QString&) {
             QByteArray b = readFile(exp);
             const qsizetype at = b.indexOf("2=", b.indexOf("[DATA]"));
             EXPECT_TRUE(writeFile(
                 exp, b.left(at) + "2=999999999999\r\n" + b.mid(b.indexOf("[FILESIZE]"))));
         }},
        {"length missing",
         [](const QString& exp, const QString&) {
             QByteArray b = readFile(exp);
             const qsizetype at = b.indexOf("2=", b.indexOf("[DATA]"));
             EXPECT_TRUE(writeFile(exp, b.left(at) + b.mid(b.indexOf("[FILESIZE]"))));
         }},
        {"name with a folder",
         [](const QString& exp, const QString&) {
             QByteArray b = readFile(exp);
             EXPECT_TRUE(writeFile(exp, b.replace("2=SYSPARAMS.xml", "2=..\\SYSPARAMS.xml")));
         }},
        {"not a data packet",
         [](const QString& exp, const QString& dat) {
             TempDir other;
             EXPECT_TRUE(writeFile(other.file("SYSPARAMS.xml"), "<html>not a table</html>"));
             PackedBundleWriter w(other.file("o.exp"), other.file("o.dat"));
             w.addFile(other.file("SYSPARAMS.xml"));
             w.finish();
             QByteArray b = readFile(dat);
             const qint64 first = b.indexOf("\x78\xda", 2);
             const QByteArray replacement = readFile(other.file("o.dat"));
             EXPECT_TRUE(writeFile(dat, b.left(first) + replacement));
             QByteArray index = readFile(exp);
             index.replace(QByteArray("2=") + QByteArray::number(b.size() - first),
                           "2=" + QByteArray::number(replacement.size()));
             index =
                 index.left(index.lastIndexOf("2=")) +
                 ReadIniValue(other.file("o.exp"), "FILESIZE", "1", "").toLatin1().prepend("2=");
             EXPECT_TRUE(writeFile(exp, index));
         }},
    };
    for (const Damage& d : damages) {
        TempDir dir;
        const QString exp = dir.file("s.exp"), dat = dir.file("s.dat");
        Tables t;
        {
            PackedBundleWriter w(exp, dat);
            w.add(t.anreden, "KRVANREDEN");
            w.add(t.leer, "SYSPARAMS");
            w.finish();
        }
        d.apply(exp, dat);
        PackedBundleReader r(exp, dat);
        ClientDataSet s;
        BundleEntry e;
        ASSERT_TRUE(r.next(s, e)) << d.what;
        try {
            (void)r.next(s, e);  // only whether it raises counts
            ADD_FAILURE() << "no error: " << d.what;
        } catch (const Exception& ex) {
            EXPECT_TRUE(ex.message().contains("Eintrag 2")) << d.what << ": " << ex.what();
            // The message of the snapshot is appended line by line, its detail last.
            if (QString(d.what) == "not a data packet") {
                EXPECT_EQ(StringList::fromCommaText(ex.message()).lines().last(),
                          "Das Wurzelelement DATAPACKET fehlt.")
                    << ex.what();
            }
        }
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList({"s.dat", "s.exp"}))
            << d.what;
    }
}

// An entry named like the bundle's own index or container leaves them alone: read as a snapshot
// it touches no file; restored as a file beside them it is refused.
TEST(PackedBundle, EntryNamedLikeTheBundleItselfLeavesItAlone) {
    for (const char* own : {"s.dat", "s.exp"}) {
        TempDir dir;
        const QString exp = dir.file("s.exp"), dat = dir.file("s.dat");
        Tables t;
        {
            PackedBundleWriter w(exp, dat);
            w.add(t.anreden, "KRVANREDEN");
            w.finish();
        }
        QByteArray index = readFile(exp);
        EXPECT_TRUE(writeFile(exp, index.replace("1=KRVANREDEN.xml", QByteArray("1=") + own)));
        const QByteArray indexBefore = readFile(exp), dataBefore = readFile(dat);
        ClientDataSet s;
        BundleEntry e;
        ASSERT_TRUE(PackedBundleReader(exp, dat).next(s, e)) << own;
        expectSame(s, t.anreden);
        EXPECT_THROW((void)PackedBundleReader(exp, dat).nextToFile(dir.file(own), e), Exception)
            << own;  // only the exception counts
        EXPECT_EQ(readFile(exp), indexBefore) << own;
        EXPECT_EQ(readFile(dat), dataBefore) << own;
    }
}

// The inode of path, 0 when it is gone.
ino_t inodeOf(const QString& path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

// An entry may be named like any file beside the bundle's index (the Firebird database, the
// schema script, another bundle): the import unpacks it in memory and never opens, replaces or
// removes that file, whether the entry imports or not.
TEST(PackedBundle, AnEntryNamedLikeAFileBesideTheIndexLeavesThatFileAlone) {
    struct Case {
        const char* what;
        QByteArray snapshot;
        bool damaged;  // the stream's checksum broken
    };
    const Case cases[] = {
        {"imports", Tables().anreden.toXml(), false},
        {"not a data packet", "<html>keine Tabelle</html>", false},
        {"stream damaged", Tables().anreden.toXml(), true},
    };
    for (const Case& c : cases) {
        TempDir dir, source;
        const QString database = dir.file("KORVANA.gdb");
        ASSERT_TRUE(writeFile(database, "DATENBANK"));
        const ino_t inode = inodeOf(database);
        ASSERT_TRUE(writeFile(source.file("KORVANA.gdb"), c.snapshot));
        const QString exp = dir.file("s.exp"), dat = dir.file("s.dat");
        {
            PackedBundleWriter w(exp, dat);
            w.addFile(source.file("KORVANA.gdb"));
            w.finish();
        }
        if (c.damaged) {
            QByteArray b = readFile(dat);
            b[b.size() - 1] = char(b.at(b.size() - 1) ^ 0x5A);
            ASSERT_TRUE(writeFile(dat, b));
        }
        PackedBundleReader r(exp, dat);
        ClientDataSet got;
        BundleEntry e;
        if (QString(c.what) == "imports") {
            ASSERT_TRUE(r.next(got, e));
            EXPECT_EQ(e.table, "KORVANA");
            expectSame(got, Tables().anreden);
        } else {
            EXPECT_THROW((void)r.next(got, e), Exception) << c.what;  // only the error counts
        }
        EXPECT_EQ(readFile(database), "DATENBANK") << c.what;
        EXPECT_EQ(inodeOf(database), inode) << c.what;
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name),
                  QStringList({"KORVANA.gdb", "s.dat", "s.exp"}))
            << c.what;
    }
}

// A bundle of one entry NULLEN.xml whose stream unpacks into plain; the index declares declared
// as its unpacked length (nothing when empty).
void writeZerosBundle(const QString& exp, const QString& dat, const QByteArray& stream,
                      const QByteArray& declared) {
    ASSERT_TRUE(writeFile(dat, stream));
    QByteArray index =
        "[SYSTEM]\r\nIDENT=KRVEXPDATEI\r\nKOMPACK=True\r\nANZ_EXPDAT=1\r\n"
        "[FILENAME]\r\n1=NULLEN.xml\r\n[DATA]\r\n1=" +
        QByteArray::number(stream.size()) + "\r\n";
    if (!declared.isEmpty()) index += "[FILESIZE]\r\n1=" + declared + "\r\n";
    ASSERT_TRUE(writeFile(exp, index));
}

// The zlib stream of size zero bytes, made piece by piece (never held whole).
QByteArray zerosStream(qint64 size) {
    z_stream zs{};
    EXPECT_EQ(deflateInit(&zs, 1), Z_OK);
    const QByteArray piece(1024 * 1024, '\0');
    QByteArray out;
    unsigned char buffer[65536];
    for (qint64 left = size;;) {
        const qint64 n = qMin<qint64>(left, piece.size());
        zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(piece.constData()));
        zs.avail_in = uInt(n);
        left -= n;
        const int flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
        int rc = Z_OK;
        do {
            zs.next_out = buffer;
            zs.avail_out = sizeof buffer;
            rc = deflate(&zs, flush);
            out.append(reinterpret_cast<const char*>(buffer), sizeof buffer - zs.avail_out);
        } while (zs.avail_out == 0);
        if (rc == Z_STREAM_END) break;
    }
    deflateEnd(&zs);
    return out;
}

// An entry unpacks into the length its index declares or counts as damaged: a megabyte of zeros
// declared as 10 KB stops before it passes them, read into a snapshot or restored as a file; the
// file it was to replace stays as it was and no work file is left. A declared length that is no
// number is a damaged index.
TEST(PackedBundle, AnEntryUnpacksIntoItsDeclaredLengthOnly) {
    const QByteArray stream = zerosStream(1024 * 1024);
    struct Case {
        QByteArray declared;
        const char* error;  // what the message says; nullptr: it unpacks
    };
    const Case cases[] = {
        {"10240", "lässt sich nicht entpacken"},
        {"1048575", "lässt sich nicht entpacken"},
        {"1048577", "lässt sich nicht entpacken"},
        {"zehn", "keinen gültigen Namen oder keine gültige Länge"},
        {"1048576", nullptr},
        {"", nullptr},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const QString exp = dir.file("n.exp"), dat = dir.file("n.dat");
        writeZerosBundle(exp, dat, stream, c.declared);
        const QString target = dir.file("NULLEN.xml");
        ASSERT_TRUE(writeFile(target, "vorher"));
        {
            PackedBundleReader r(exp, dat);
            BundleEntry e;
            try {
                (void)r.nextToFile(target, e);  // only whether it raises counts
                EXPECT_FALSE(c.error) << c.declared.constData();
            } catch (const Exception& ex) {
                EXPECT_TRUE(c.error && ex.message().contains(QString::fromUtf8(c.error)))
                    << c.declared.constData() << ": " << ex.what();
            }
        }
        EXPECT_EQ(readFile(target), c.error ? QByteArray("vorher") : QByteArray(1024 * 1024, '\0'))
            << c.declared.constData();
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name),
                  QStringList({"NULLEN.xml", "n.dat", "n.exp"}))
            << c.declared.constData();
        // Read as a snapshot: zeros are no data packet, so a stream that unpacks is unreadable.
        PackedBundleReader r(exp, dat);
        ClientDataSet got;
        BundleEntry e;
        try {
            (void)r.next(got, e);  // only whether it raises counts
            ADD_FAILURE() << "zeros read as a snapshot: " << c.declared.constData();
        } catch (const Exception& ex) {
            const QString expected = QString::fromUtf8(c.error ? c.error : "ist unlesbar");
            EXPECT_TRUE(ex.message().contains(expected))
                << c.declared.constData() << ": " << ex.what();
        }
    }
}

// Without a declared length an entry is read into a snapshot only up to the limit of data packets
// held in memory: more is refused as damaged, without holding it.
TEST(PackedBundle, AnEntryBeyondTheMemoryLimitIsDamaged) {
    TempDir dir;
    const QString exp = dir.file("n.exp"), dat = dir.file("n.dat");
    writeZerosBundle(exp, dat, zerosStream(cds::kMaxPacketInMemory + 1024 * 1024), "");
    PackedBundleReader r(exp, dat);
    ClientDataSet got;
    BundleEntry e;
    try {
        (void)r.next(got, e);  // only whether it raises counts
        ADD_FAILURE() << "read beyond the limit";
    } catch (const Exception& ex) {
        EXPECT_TRUE(ex.message().contains("lässt sich nicht entpacken")) << ex.what();
    }
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name),
              QStringList({"n.dat", "n.exp"}));
}

// A writer that cannot create its container leaves no work index behind.
TEST(PackedBundle, WriterThatCannotStartLeavesNothing) {
    TempDir dir;
    EXPECT_THROW(PackedBundleWriter(dir.file("b.exp"), dir.file("missing/b.dat")), Exception);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList());
}

// Whatever step of putting a new bundle in place fails, index and container stay a pair: the old
// bundle reads as before and no work file is left behind.
TEST(PackedBundle, FailedFinishKeepsTheOldPair) {
    TempDir dir;
    const QString exp = dir.file("b.exp"), dat = dir.file("b.dat");
    Tables t;
    {
        PackedBundleWriter old(exp, dat);
        old.add(t.anreden, "KRVANREDEN");
        old.finish();
    }
    const QByteArray oldIndex = readFile(exp), oldContainer = readFile(dat);
    {
        PackedBundleWriter w(exp, dat);
        w.add(t.viele, "KRVVIELE");
        w.add(t.leer, "SYSPARAMS");
        // The new index vanishes before it can be put in place.
        ASSERT_TRUE(QFile::remove(exp + ".new"));
        EXPECT_THROW(w.finish(), Exception);
    }
    EXPECT_EQ(readFile(exp), oldIndex);
    EXPECT_EQ(readFile(dat), oldContainer);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList({"b.dat", "b.exp"}));
    {
        // The new container vanishes before it can take the old one's place.
        PackedBundleWriter w(exp, dat);
        w.add(t.viele, "KRVVIELE");
        ASSERT_TRUE(QFile::remove(dat + ".new"));
        EXPECT_THROW(w.finish(), Exception);
    }
    EXPECT_EQ(readFile(exp), oldIndex);
    EXPECT_EQ(readFile(dat), oldContainer);
    {
        // The old container cannot be moved aside (a folder stands in the way).
        ASSERT_TRUE(QDir().mkpath(dat + ".old/x"));
        PackedBundleWriter w(exp, dat);
        w.add(t.viele, "KRVVIELE");
        EXPECT_THROW(w.finish(), Exception);
        QDir(dat + ".old").removeRecursively();
    }
    EXPECT_EQ(readFile(exp), oldIndex);
    EXPECT_EQ(readFile(dat), oldContainer);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList({"b.dat", "b.exp"}));
    PackedBundleReader r(exp, dat);
    ClientDataSet got;
    BundleEntry e;
    ASSERT_TRUE(r.next(got, e));
    expectSame(got, t.anreden);
    EXPECT_FALSE(r.next(got, e));
}

// The loose reader lists an entry without reading its file, so the importer decides whether and
// when a snapshot is loaded (a missing or damaged file is found only then).
TEST(LooseBundle, EntriesAreListedWithoutReadingTheirFiles) {
    TempDir dir;
    const QString index = dir.file("imtexp.dat");
    EXPECT_TRUE(writeFile(index,
                          "[SYSTEM]\r\nANZ_EXPDAT=2\r\n[DATA]\r\nEXPDAT1=krvanreden.xml\r\n"
                          "EXPDAT2=KRVFEHLT.xml\r\n"));
    EXPECT_TRUE(writeFile(dir.file("krvanreden.xml"), "kein Datenpaket"));
    LooseBundleReader r(index);
    BundleEntry e;
    ASSERT_TRUE(r.nextEntry(e));
    EXPECT_EQ(e.table, "KRVANREDEN");
    EXPECT_EQ(r.snapshotPath(e), dir.file("krvanreden.xml"));
    ASSERT_TRUE(r.nextEntry(e));
    EXPECT_EQ(e.table, "KRVFEHLT");
    EXPECT_FALSE(r.nextEntry(e));
}

TEST(LooseBundle, WritesIndexAndSnapshotsAndSkipsEmptyEntries) {
    TempDir dir;
    const QString index = dir.file("imtexp.dat");
    Tables t;
    LooseBundleWriter w(index);
    w.add(t.anreden, "KRVANREDEN");
    w.add(t.leer, "SYSPARAMS");
    w.add(t.viele, "KRVVIELE");
    EXPECT_EQ(QString::fromLatin1(readFile(index)),
              "[SYSTEM]\r\nIDENT=KRVEXPDATEI\r\nKOMPACK=False\r\nANZ_EXPDAT=3\r\n[DATA]\r\n"
              "EXPDAT1=KRVANREDEN.xml\r\nEXPDAT2=SYSPARAMS.xml\r\nEXPDAT3=KRVVIELE.xml\r\n");

    // An entry left empty in the index is skipped; the others are read.
    EXPECT_TRUE(writeFile(index, readFile(index).replace("EXPDAT2=SYSPARAMS.xml", "EXPDAT2=")));
    LooseBundleReader r(index);
    ClientDataSet got;
    BundleEntry e;
    ASSERT_TRUE(r.next(got, e));
    EXPECT_EQ(e.table, "KRVANREDEN");
    expectSame(got, t.anreden);
    ASSERT_TRUE(r.next(got, e));
    EXPECT_EQ(e.number, 3);
    EXPECT_EQ(e.table, "KRVVIELE");
    expectSame(got, t.viele);
    EXPECT_FALSE(r.next(got, e));

    EXPECT_EQ(LooseBundleReader(dir.file("missing.dat")).count(), 0);
    EXPECT_TRUE(
        writeFile(index, "[SYSTEM]\r\nANZ_EXPDAT=1\r\n[DATA]\r\nEXPDAT1=../KRVANREDEN.xml\r\n"));
    LooseBundleReader bad(index);
    EXPECT_THROW((void)bad.next(got, e), Exception);  // only the exception counts
}

// Finishing a loose bundle syncs every snapshot it lists: one that vanished in between is
// reported by name instead of the export passing for complete.
TEST(LooseBundle, FinishReportsASnapshotThatIsGone) {
    TempDir dir;
    const QString index = dir.file("imtexp.dat");
    Tables t;
    LooseBundleWriter w(index);
    w.add(t.anreden, "KRVANREDEN");
    w.add(t.viele, "KRVVIELE");
    ASSERT_TRUE(QFile::remove(dir.file("KRVVIELE.xml")));
    try {
        w.finish();
        FAIL() << "finished without KRVVIELE.xml";
    } catch (const Exception& e) {
        EXPECT_TRUE(e.message().contains("KRVVIELE.xml")) << e.message().toStdString();
    }
    // Back in place, the bundle finishes; no work file is left beside it.
    EXPECT_TRUE(writeFile(dir.file("KRVVIELE.xml"), readFile(dir.file("KRVANREDEN.xml"))));
    EXPECT_NO_THROW(w.finish());
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList({"imtexp.dat", "KRVANREDEN.xml", "KRVVIELE.xml"}));
}

// A damaged entry count: far beyond the entries a loose index holds it must not make the reader
// walk through every empty slot (it took hours), beyond the range of a counter it is refused and
// never wrapped to a small number that would quietly leave entries out.
TEST(LooseBundle, DamagedCountIsNeitherWalkedNorWrapped) {
    TempDir dir;
    const QString index = dir.file("imtexp.dat");
    Tables t;
    LooseBundleWriter(index).add(t.anreden, "KRVANREDEN");
    EXPECT_TRUE(writeFile(index, readFile(index).replace("ANZ_EXPDAT=1", "ANZ_EXPDAT=2147483647") +
                                     "EXPDAT2000000000=KRVANREDEN.xml\r\nEXPDAT05=x.xml\r\n"));
    LooseBundleReader r(index);
    ClientDataSet got;
    BundleEntry e;
    ASSERT_TRUE(r.next(got, e));
    EXPECT_EQ(e.number, 1);
    expectSame(got, t.anreden);
    ASSERT_TRUE(r.next(got, e));
    EXPECT_EQ(e.number, 2000000000);
    EXPECT_FALSE(r.next(got, e));

    for (const char* count : {"4294967297", "2147483648"}) {
        EXPECT_TRUE(writeFile(index, QByteArray("[SYSTEM]\r\nANZ_EXPDAT=") + count +
                                         "\r\n[DATA]\r\nEXPDAT1=KRVANREDEN.xml\r\n"));
        EXPECT_THROW(LooseBundleReader{index}, Exception) << count;
        EXPECT_TRUE(writeFile(dir.file("p.dat"), ""));
        EXPECT_THROW(PackedBundleReader(index, dir.file("p.dat")), Exception) << count;
    }
}

// The permission bits of path (a link itself, not what it leads to).
unsigned modeOf(const QString& path) {
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// A bundle holds the brigade's rows: every file the writers leave is its owner's alone whatever
// the umask, and a link someone placed where a writer's file goes is never written through (what
// it leads to stays as it was; the link goes, or the write fails).
TEST(TableBundle, WritersLeavePrivateFilesAndWriteThroughNoLink) {
    const ScopedUmask umask(022);
    TempDir dir, elsewhere;
    Tables t;
    const QStringList planted = {"b.exp.new", "b.dat.new", "KRVANREDEN.xml"};
    for (const QString& name : planted) {
        ASSERT_TRUE(writeFile(elsewhere.file(name), "unchanged"));
        ASSERT_TRUE(QFile::link(elsewhere.file(name), dir.file(name)));
    }
    PackedBundleWriter packed(dir.file("b.exp"), dir.file("b.dat"));
    packed.add(t.anreden, "KRVANREDEN");
    packed.finish();
    for (const QString& name : planted)
        EXPECT_EQ(readFile(elsewhere.file(name)), "unchanged") << name.toStdString();
    // The link named like a snapshot is not the writer's: it stays.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList({"b.dat", "b.exp", "KRVANREDEN.xml"}));
    for (const char* name : {"b.exp", "b.dat"}) EXPECT_EQ(modeOf(dir.file(name)), 0600u) << name;

    TempDir loose;
    const QString index = loose.file("imtexp.dat");
    ASSERT_TRUE(QFile::link(elsewhere.file("KRVANREDEN.xml"), loose.file("KRVANREDEN.xml")));
    {
        LooseBundleWriter w(index);
        w.add(t.anreden, "KRVANREDEN");
        w.finish();
    }
    EXPECT_EQ(readFile(elsewhere.file("KRVANREDEN.xml")), "unchanged");
    for (const char* name : {"imtexp.dat", "KRVANREDEN.xml"})
        EXPECT_EQ(modeOf(loose.file(name)), 0600u) << name;
    // The index is written anew after each entry: a link put in its place fails the next one.
    LooseBundleWriter w(index);
    ASSERT_TRUE(QFile::remove(index));
    ASSERT_TRUE(QFile::link(elsewhere.file("b.exp.new"), index));
    EXPECT_THROW(w.add(t.leer, "SYSPARAMS"), Exception);
    EXPECT_EQ(readFile(elsewhere.file("b.exp.new")), "unchanged");
}

TEST(TableBundle, TableNameFromFileName) {
    const std::pair<const char*, const char*> cases[] = {
        {"SYSSUCHEK.xml", "SYSSUCHEK"},
        {"krvanreden.xml", "KRVANREDEN"},
        {"KRV.TAB.xml", "KRV"},
        {"LGR_DRUCK$2.xml", "LGR_DRUCK$2"},
        {"KRV-X.xml", ""},
        {"KRV;DROP TABLE.xml", ""},
        {"1KRV.xml", ""},
        {".xml", ""},
        {"sub/KRV.xml", ""},
        {"..\\KRV.xml", ""},
        {"Ä.xml", ""},
    };
    for (const auto& [file, table] : cases)
        EXPECT_EQ(TableNameFromFileName(QString::fromUtf8(file)), QString(table)) << file;
}

}  // namespace
