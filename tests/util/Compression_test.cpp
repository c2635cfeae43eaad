#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>

#include "platform/SpecialFolders.h"
#include "support/FileBytes.h"
#include "support/ScopedUmask.h"
#include "support/TempDir.h"
#include "util/Compression.h"

namespace {

// Half random bytes, half repeated text, so every level has something to do.
QByteArray sample(qsizetype size) {
    QByteArray data(size, Qt::Uninitialized);
    QRandomGenerator gen(42);
    for (qsizetype i = 0; i < size; ++i) {
        data[i] = (i / 4096) % 2 ? char(gen.bounded(256)) : "Feuerwehr Korvana "[i % 18];
    }
    return data;
}

// Each test gets its own temp directory (TMPDIR) for the images and a directory for the files.
class Compression : public ::testing::Test {
  protected:
    void SetUp() override {
        oldTmp_ = qgetenv("TMPDIR");
        qputenv("TMPDIR", tmp_.path().toLocal8Bit());
    }
    void TearDown() override { qputenv("TMPDIR", oldTmp_); }

    // The files below the temp directory, in the setup's private folder there too.
    QStringList tempFiles() const {
        QStringList files;
        QDirIterator it(tmp_.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) files << it.next();
        return files;
    }
    // Every file of the files' directory, hidden ones too: a work file left behind shows here.
    QStringList files() const {
        return QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }

    TempDir tmp_;
    TempDir dir_;
    QByteArray oldTmp_;
};

struct RoundTrip {
    const char* level;
    qsizetype size;
    const char* headerFlag;  // second byte of the zlib header: tells the level used
};

class CompressionRoundTrip : public Compression, public ::testing::WithParamInterface<RoundTrip> {};

TEST_P(CompressionRoundTrip, ImageInTempFileDecompressesToTheSameBytes) {
    const RoundTrip& c = GetParam();
    const QString source = dir_.file("prog.exe");
    const QByteArray data = sample(c.size);
    writeFileBytes(source, data);

    QString name = source;
    {
        const ScopedUmask umask(022);
        ASSERT_TRUE(CompressFile(name, c.level));
    }
    EXPECT_EQ(readFileBytes(source), data) << "the source stays untouched";
    // The image lies in the setup's private folder below the temp directory, its owner's alone.
    EXPECT_EQ(QFileInfo(name).absolutePath(), platform::SpecialFolders::temp());
    EXPECT_EQ(QFileInfo(QFileInfo(name).absolutePath()).absolutePath(),
              QFileInfo(tmp_.path()).absoluteFilePath());
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(name).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_TRUE(
        QRegularExpression("^PSQ[0-9A-F]{1,4}\\.tmp$").match(QFileInfo(name).fileName()).hasMatch())
        << name.toStdString();
    const QByteArray image = readFileBytes(name);
    ASSERT_GE(image.size(), 2);
    EXPECT_EQ(image.left(2), QByteArray::fromHex(QByteArray("78") + c.headerFlag));

    const QString packed = dir_.file("unpacked.dat");
    ASSERT_TRUE(QFile::copy(name, packed));
    EXPECT_TRUE(DecompressFileInPlace(packed));
    EXPECT_EQ(readFileBytes(packed), data);
    EXPECT_EQ(files(), (QStringList{"prog.exe", "unpacked.dat"}));

    // The same image held in memory, unpacked in place of an older and longer file of that name.
    const QString stored = dir_.file("stored.dat");
    writeFileBytes(stored, QByteArray(400000, 'x'));
    ImageDecompressor decompressor;
    EXPECT_EQ(decompressor.inflateToFile(image, stored, {data.size(), nullptr}),
              StoredImage::Decompressed);
    EXPECT_EQ(readFileBytes(stored), data);
    EXPECT_EQ(files(), (QStringList{"prog.exe", "stored.dat", "unpacked.dat"}));
    // In memory, straight into a growing array; a limit below the plain size keeps nothing.
    QByteArray plain;
    EXPECT_EQ(decompressor.inflateInMemory(image.constData(), image.size(), data.size(), plain),
              InflatedImage::Plain);
    EXPECT_EQ(plain, data);
    if (!data.isEmpty()) {
        EXPECT_EQ(
            decompressor.inflateInMemory(image.constData(), image.size(), data.size() - 1, plain),
            InflatedImage::TooLarge);
        EXPECT_TRUE(plain.isEmpty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CompressionRoundTrip,
    ::testing::Values(RoundTrip{"CLMAX", 0, "da"}, RoundTrip{"CLMAX", 1, "da"},
                      RoundTrip{"CLMAX", 65535, "da"}, RoundTrip{"CLMAX", 65536, "da"},
                      RoundTrip{"CLMAX", 65537, "da"}, RoundTrip{"CLMAX", 300000, "da"},
                      RoundTrip{"CLFASTEST", 70000, "01"}, RoundTrip{"CLDEFAULT", 70000, "9c"},
                      // Level names are compared with letter case; unknown names mean default.
                      RoundTrip{"clmax", 70000, "9c"}, RoundTrip{"", 1000, "9c"}));

TEST_F(Compression, NoneLeavesTheNameAndMakesNoFile) {
    const QString source = dir_.file("a.txt");
    writeFileBytes(source, "abc");
    QString name = source;
    EXPECT_TRUE(CompressFile(name, "CLNONE"));
    EXPECT_EQ(name, source);
    EXPECT_EQ(readFileBytes(source), "abc");
    EXPECT_TRUE(tempFiles().isEmpty());
}

TEST_F(Compression, MissingSourceFailsAndLeavesNoTempFile) {
    QString name = dir_.file("missing.txt");
    EXPECT_FALSE(CompressFile(name, "CLMAX"));
    EXPECT_TRUE(tempFiles().isEmpty());
}

// The work file is one of its own: a file that happens to bear a work name of earlier versions
// (a user's file, a killed run's leftover) is neither used nor in the way.
TEST_F(Compression, OtherFilesBesideTheImageStayUntouched) {
    const QString file = dir_.file("prog.exe");
    QString image = file;
    const QByteArray payload = sample(300000);
    writeFileBytes(file, payload);
    ASSERT_TRUE(CompressFile(image, "CLMAX"));
    writeFileBytes(file, readFileBytes(image));
    writeFileBytes(dir_.file("tmp.tmp"), "someone else's");

    EXPECT_TRUE(DecompressFileInPlace(file));
    EXPECT_EQ(readFileBytes(file), payload);
    EXPECT_EQ(readFileBytes(dir_.file("tmp.tmp")), "someone else's");
    EXPECT_EQ(files(), (QStringList{"prog.exe", "tmp.tmp"}));
}

TEST_F(Compression, DamagedImageFailsAndIsPutBack) {
    QString image = dir_.file("src");
    writeFileBytes(image, sample(100000));
    ASSERT_TRUE(CompressFile(image, "CLMAX"));
    const QByteArray packed = readFileBytes(image);
    ASSERT_TRUE(QFile::remove(dir_.file("src")));
    const QByteArray cases[] = {"not a zlib stream", packed.left(packed.size() / 2),
                                packed.left(packed.size() - 2), QByteArray()};
    // One decompressor for all images: a damaged one must not spoil the next.
    ImageDecompressor decompressor;
    for (const QByteArray& damaged : cases) {
        const QString file = dir_.file("data.dat");
        writeFileBytes(file, damaged);
        EXPECT_EQ(decompressor.decompressInPlace(file), StoredImage::Damaged) << damaged.size();
        EXPECT_FALSE(DecompressFileInPlace(file)) << damaged.size();
        EXPECT_EQ(readFileBytes(file), damaged);
        EXPECT_EQ(files(), QStringList{"data.dat"});

        // Unpacked from memory: nothing is left of it.
        EXPECT_EQ(decompressor.inflateToFile(damaged, dir_.file("stored.dat"), {}),
                  StoredImage::Damaged)
            << damaged.size();
        EXPECT_EQ(files(), QStringList{"data.dat"});
        QByteArray plain;
        EXPECT_EQ(decompressor.inflateInMemory(damaged.constData(), damaged.size(), 1 << 20, plain),
                  InflatedImage::Damaged)
            << damaged.size();
    }
    EXPECT_FALSE(DecompressFileInPlace(dir_.file("missing.dat")));
    EXPECT_EQ(decompressor.decompressInPlace(dir_.file("missing.dat")), StoredImage::WriteFailed);
    const QString good = dir_.file("good.dat");
    EXPECT_EQ(decompressor.inflateToFile(packed, good, {}), StoredImage::Decompressed);
    EXPECT_EQ(readFileBytes(good), sample(100000));
    EXPECT_EQ(decompressor.inflateToFile(packed, dir_.file("no/such/dir/x"), {}),
              StoredImage::WriteFailed);
}

// A stream unpacks into the length its index declares or counts as damaged: one that unpacks into
// more (a megabyte of zeros declared as 10 KB) stops before it passes that length, and nothing of
// it is left; the file it was to replace stays as it was.
TEST_F(Compression, PlainDataOfAnotherLengthThanDeclaredAreRefused) {
    const QByteArray zeros(1024 * 1024, '\0');
    writeFileBytes(dir_.file("zeros"), zeros);
    QString name = dir_.file("zeros");
    ASSERT_TRUE(CompressFile(name, "CLMAX"));
    const QByteArray image = readFileBytes(name);
    ASSERT_TRUE(QFile::remove(dir_.file("zeros")));
    struct Case {
        qint64 declared;
        StoredImage result;
    };
    const Case cases[] = {{10 * 1024, StoredImage::Damaged},
                          {zeros.size() - 1, StoredImage::Damaged},
                          {zeros.size() + 1, StoredImage::Damaged},
                          {zeros.size(), StoredImage::Decompressed},
                          {-1, StoredImage::Decompressed}};
    ImageDecompressor decompressor;
    for (const Case& c : cases) {
        const QString target = dir_.file("KORVANA.exe");
        writeFileBytes(target, "vorher");
        EXPECT_EQ(decompressor.inflateToFile(image, target, {c.declared, nullptr}), c.result)
            << c.declared;
        EXPECT_EQ(readFileBytes(target),
                  c.result == StoredImage::Decompressed ? zeros : QByteArray("vorher"))
            << c.declared;
        EXPECT_EQ(files(), QStringList{"KORVANA.exe"}) << c.declared;
    }
}

}  // namespace
