// The background threads of the file phase: files written in their order, the stream first and
// the plain data over it, and nothing written after the first file that fails.
#include "install/BackgroundWriter.h"

#include <gtest/gtest.h>

#include <QDir>

#include "install/BackgroundInflater.h"
#include "support/FileContent.h"
#include "support/TempDir.h"
#include "util/Compression.h"

namespace {

// Every file of dir, hidden ones too: a work file left behind shows here.
QStringList FilesIn(const TempDir& dir) {
    return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

}  // namespace

TEST(BackgroundWriter, WritesInOrderAndStopsAtTheFirstFailure) {
    TempDir dir;
    ASSERT_TRUE(QDir().mkpath(dir.file("ordner")));  // a folder where a file should go
    ASSERT_TRUE(writeFile(dir.file("tmp.tmp"), "gehoert dem Benutzer"));
    QStringList written;
    {
        BackgroundWriter writer(64);  // a small queue: write waits for the thread
        writer.write(dir.file("eins"), "STREAM-EINS", QByteArray("klar"));  // plain shorter
        writer.write(dir.file("zwei"), "ST", QByteArray("laengerer Klartext"));
        // In pieces: the plain data take the file's place through a work file of their own.
        writer.beginFile(dir.file("stuecke"));
        writer.writePlain("Klar-1 ");
        writer.writePlain("Klar-2");
        writer.endFile(true);
        writer.waitAll();
        ASSERT_TRUE(writer.takeWritten(written));
        writer.write(dir.file("ordner"), QByteArray(100, 'x'), QByteArray("y"));  // over the limit
        writer.write(dir.file("danach"), "z", QByteArray("z"));
        writer.waitAll();
        QStringList none;
        EXPECT_FALSE(writer.takeWritten(none));
        EXPECT_TRUE(none.isEmpty());
        EXPECT_EQ(writer.failedFile(), dir.file("ordner"));
        EXPECT_EQ(writer.failure(), FileFault::NotWritten);
        writer.write(dir.file("spaeter"), "z", QByteArray("z"));  // dropped
    }
    EXPECT_EQ(written, QStringList({dir.file("eins"), dir.file("zwei"), dir.file("stuecke")}));
    EXPECT_EQ(readFile(dir.file("eins")), "klar");
    EXPECT_EQ(readFile(dir.file("zwei")), "laengerer Klartext");
    EXPECT_EQ(readFile(dir.file("stuecke")), "Klar-1 Klar-2");
    EXPECT_EQ(readFile(dir.file("tmp.tmp")), "gehoert dem Benutzer");
    EXPECT_EQ(FilesIn(dir), QStringList({"eins", "stuecke", "tmp.tmp", "zwei"}));
}

// A file that fails in its turn stops the later ones but not the earlier ones; a stream that did
// not unpack fails its file as damaged, and a file that was there stays as it was.
TEST(BackgroundWriter, AFailedFileFailsInItsTurn) {
    struct Case {
        const char* what;
        FileFault fault;
    };
    for (const Case& c :
         {Case{"failFile", FileFault::NotWritten}, Case{"failFile damaged", FileFault::Damaged},
          Case{"pieces not unpacked", FileFault::Damaged}}) {
        TempDir dir;
        ASSERT_TRUE(writeFile(dir.file("fehler"), "alte Fassung"));
        BackgroundWriter writer;
        writer.write(dir.file("vorher"), "a", QByteArray("A"));
        if (QByteArray(c.what) == "pieces not unpacked") {
            writer.beginFile(dir.file("fehler"));
            writer.writePlain("halb");
            writer.endFile(false);
        } else {
            writer.failFile(dir.file("fehler"), c.fault);
        }
        writer.write(dir.file("nachher"), "b", QByteArray("B"));
        writer.waitAll();
        QStringList written;
        EXPECT_FALSE(writer.takeWritten(written)) << c.what;
        EXPECT_EQ(written, QStringList{dir.file("vorher")}) << c.what;
        EXPECT_EQ(writer.failedFile(), dir.file("fehler")) << c.what;
        EXPECT_EQ(writer.failure(), c.fault) << c.what;
        EXPECT_EQ(readFile(dir.file("fehler")), "alte Fassung") << c.what;
        EXPECT_EQ(FilesIn(dir), QStringList({"fehler", "vorher"})) << c.what;
    }
}

// The inflater passes whole streams and streams in pieces on in their order; a damaged stream
// fails its file as damaged (nothing of it is written), and a file whose end never comes is not
// written at all.
TEST(BackgroundInflater, PassesFilesOnInOrder) {
    TempDir dir;
    const QByteArray plain = QByteArray("Zeile\r\n").repeated(100000);
    ASSERT_TRUE(writeFile(dir.file("quelle"), plain));
    QString image = dir.file("quelle");
    ASSERT_TRUE(CompressFile(image, CompressionLevel::kMax));
    const QByteArray stream = readFile(image);
    QFile::remove(image);
    QFile::remove(dir.file("quelle"));
    QStringList written;
    {
        BackgroundWriter writer;
        BackgroundInflater inflater(writer, 64);
        inflater.inflate(dir.file("ganz"), stream);
        inflater.beginFile(dir.file("stuecke"));
        for (qsizetype at = 0; at < stream.size(); at += 100)
            inflater.addPiece(stream.mid(at, 100));
        inflater.endFile();
        inflater.beginFile(dir.file("offen"));
        inflater.addPiece(stream.left(10));
        inflater.waitAll();
        writer.waitAll();
        EXPECT_TRUE(writer.takeWritten(written));
    }
    EXPECT_EQ(written, QStringList({dir.file("ganz"), dir.file("stuecke")}));
    EXPECT_EQ(readFile(dir.file("ganz")), plain);
    EXPECT_EQ(readFile(dir.file("stuecke")), plain);
    EXPECT_EQ(FilesIn(dir), QStringList({"ganz", "stuecke"}));

    // Damaged: not zlib at all, its checksum broken, cut short; whole and in pieces.
    QByteArray badChecksum = stream;
    badChecksum[badChecksum.size() - 1] = char(badChecksum.back() ^ 0x55);
    for (const QByteArray& damaged : {QByteArray("kein zlib"), badChecksum, stream.left(200)}) {
        for (const bool pieces : {false, true}) {
            TempDir d;
            BackgroundWriter writer;
            {
                BackgroundInflater inflater(writer);
                inflater.inflate(d.file("vorher"), stream);
                if (pieces) {
                    inflater.beginFile(d.file("kaputt"));
                    inflater.addPiece(damaged);
                    inflater.endFile();
                } else {
                    inflater.inflate(d.file("kaputt"), damaged);
                }
                inflater.inflate(d.file("nachher"), stream);
                inflater.waitAll();
            }
            writer.waitAll();
            QStringList got;
            EXPECT_FALSE(writer.takeWritten(got)) << damaged.size() << pieces;
            EXPECT_EQ(got, QStringList{d.file("vorher")}) << damaged.size() << pieces;
            EXPECT_EQ(writer.failedFile(), d.file("kaputt"));
            EXPECT_EQ(writer.failure(), FileFault::Damaged) << damaged.size() << pieces;
            EXPECT_EQ(FilesIn(d), QStringList{"vorher"}) << damaged.size() << pieces;
        }
    }
}
