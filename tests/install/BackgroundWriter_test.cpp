// The background writer of the file phase: files written in their order, the stream first and the
// plain data over it, and nothing written after the first file that fails.
#include "install/BackgroundWriter.h"

#include <gtest/gtest.h>

#include <QDir>

#include "support/FileContent.h"
#include "support/TempDir.h"

TEST(BackgroundWriter, WritesInOrderAndStopsAtTheFirstFailure) {
    TempDir dir;
    ASSERT_TRUE(QDir().mkpath(dir.file("ordner")));  // a folder where file 3 should go
    QStringList written;
    {
        BackgroundWriter writer(64);  // a small queue: write waits for the thread
        writer.write(dir.file("eins"), "STREAM-EINS", QByteArray("klar"));  // plain shorter
        writer.write(dir.file("zwei"), "ST", QByteArray("laengerer Klartext"));
        writer.write(dir.file("beschaedigt"), "kein zlib", std::nullopt);  // stays as read
        ASSERT_TRUE(writer.waitAll());
        writer.markWritten(dir.file("selbst"));
        writer.write(dir.file("ordner"), QByteArray(100, 'x'), QByteArray("y"));  // over the limit
        writer.write(dir.file("danach"), "z", QByteArray("z"));
        EXPECT_FALSE(writer.waitAll());
        EXPECT_FALSE(writer.takeWritten(written));
        EXPECT_EQ(writer.failedFile(), dir.file("ordner"));
        writer.write(dir.file("spaeter"), "z", QByteArray("z"));  // dropped
    }
    EXPECT_EQ(written, QStringList({dir.file("eins"), dir.file("zwei"), dir.file("beschaedigt"),
                                    dir.file("selbst")}));
    EXPECT_EQ(readFile(dir.file("eins")), "klar");
    EXPECT_EQ(readFile(dir.file("zwei")), "laengerer Klartext");
    EXPECT_EQ(readFile(dir.file("beschaedigt")), "kein zlib");
    EXPECT_FALSE(QFile::exists(dir.file("danach")));
    EXPECT_FALSE(QFile::exists(dir.file("spaeter")));
}
