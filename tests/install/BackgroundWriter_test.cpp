// The background threads of the file phase: files written in their order, the stream first and
// the plain data over it, and nothing written after the first file that fails.
#include "install/BackgroundWriter.h"

#include <gtest/gtest.h>

#include <QDir>

#include "install/BackgroundInflater.h"
#include "support/FileContent.h"
#include "support/TempDir.h"
#include "util/Compression.h"

TEST(BackgroundWriter, WritesInOrderAndStopsAtTheFirstFailure) {
    TempDir dir;
    ASSERT_TRUE(QDir().mkpath(dir.file("ordner")));  // a folder where a file should go
    QStringList written;
    {
        BackgroundWriter writer(64);  // a small queue: write waits for the thread
        writer.write(dir.file("eins"), "STREAM-EINS", QByteArray("klar"));  // plain shorter
        writer.write(dir.file("zwei"), "ST", QByteArray("laengerer Klartext"));
        writer.write(dir.file("beschaedigt"), "kein zlib", std::nullopt);  // stays as read
        // In pieces: the plain data replace the stream through the work file.
        writer.beginFile(dir.file("stuecke"));
        writer.writeStream("STROM-1");
        writer.writePlain("Klar-1 ");
        writer.writeStream("STROM-2");
        writer.writePlain("Klar-2");
        writer.endFile(true);
        // Not unpacked: the stream stays, the work file goes.
        writer.beginFile(dir.file("kaputt"));
        writer.writeStream("STROM");
        writer.writePlain("halb");
        writer.endFile(false);
        ASSERT_TRUE(writer.waitAll());
        writer.write(dir.file("ordner"), QByteArray(100, 'x'), QByteArray("y"));  // over the limit
        writer.write(dir.file("danach"), "z", QByteArray("z"));
        EXPECT_FALSE(writer.waitAll());
        EXPECT_FALSE(writer.takeWritten(written));
        EXPECT_EQ(writer.failedFile(), dir.file("ordner"));
        writer.write(dir.file("spaeter"), "z", QByteArray("z"));  // dropped
    }
    EXPECT_EQ(written, QStringList({dir.file("eins"), dir.file("zwei"), dir.file("beschaedigt"),
                                    dir.file("stuecke"), dir.file("kaputt")}));
    EXPECT_EQ(readFile(dir.file("eins")), "klar");
    EXPECT_EQ(readFile(dir.file("zwei")), "laengerer Klartext");
    EXPECT_EQ(readFile(dir.file("beschaedigt")), "kein zlib");
    EXPECT_EQ(readFile(dir.file("stuecke")), "Klar-1 Klar-2");
    EXPECT_EQ(readFile(dir.file("kaputt")), "STROM");
    for (const char* gone : {"tmp.tmp", "danach", "spaeter"})
        EXPECT_FALSE(QFile::exists(dir.file(gone))) << gone;
}

// A file that fails in its turn (failFile) stops the later ones but not the earlier ones.
TEST(BackgroundWriter, AFailedFileFailsInItsTurn) {
    TempDir dir;
    BackgroundWriter writer;
    writer.write(dir.file("vorher"), "a", QByteArray("A"));
    writer.failFile(dir.file("fehler"));
    writer.write(dir.file("nachher"), "b", QByteArray("B"));
    EXPECT_FALSE(writer.waitAll());
    QStringList written;
    EXPECT_FALSE(writer.takeWritten(written));
    EXPECT_EQ(written, QStringList{dir.file("vorher")});
    EXPECT_EQ(writer.failedFile(), dir.file("fehler"));
    EXPECT_FALSE(QFile::exists(dir.file("nachher")));
}

// The inflater passes whole streams and streams in pieces on in their order; a damaged stream
// stays as read, and a file whose end never comes is not entered as written.
TEST(BackgroundInflater, PassesFilesOnInOrder) {
    TempDir dir;
    const QByteArray plain = QByteArray("Zeile\r\n").repeated(100000);
    ASSERT_TRUE(writeFile(dir.file("quelle"), plain));
    QString image = dir.file("quelle");
    ASSERT_TRUE(CompressFile(image, CompressionLevel::kMax));
    const QByteArray stream = readFile(image);
    QFile::remove(image);
    QStringList written;
    {
        BackgroundWriter writer;
        BackgroundInflater inflater(writer, 64);
        inflater.inflate(dir.file("ganz"), stream);
        inflater.inflate(dir.file("kaputt"), "kein zlib");
        inflater.beginFile(dir.file("stuecke"));
        for (qsizetype at = 0; at < stream.size(); at += 100)
            inflater.addPiece(stream.mid(at, 100));
        inflater.endFile();
        inflater.beginFile(dir.file("offen"));
        inflater.addPiece(stream.left(10));
        inflater.waitAll();
        EXPECT_TRUE(writer.waitAll());
        EXPECT_TRUE(writer.takeWritten(written));
    }
    EXPECT_EQ(written, QStringList({dir.file("ganz"), dir.file("kaputt"), dir.file("stuecke")}));
    EXPECT_EQ(readFile(dir.file("ganz")), plain);
    EXPECT_EQ(readFile(dir.file("kaputt")), "kein zlib");
    EXPECT_EQ(readFile(dir.file("stuecke")), plain);
    EXPECT_EQ(readFile(dir.file("offen")), stream.left(10));  // the stream read so far
    EXPECT_FALSE(QFile::exists(dir.file("tmp.tmp")));
}
