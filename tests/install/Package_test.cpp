#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRandomGenerator>

#include "install/InstallRecord.h"
#include "install/Package.h"
#include "support/FileContent.h"
#include "support/SmallDisk.h"
#include "support/TempDir.h"
#include "tools/korvpack/PackageTool.h"
#include "util/Errors.h"
#include "util/IniFile.h"

namespace {

QByteArray randomBytes(int n) {
    QByteArray b(n, Qt::Uninitialized);
    for (char& c : b) c = static_cast<char>(QRandomGenerator::global()->bounded(256));
    return b;
}

// A source tree with the sizes that matter for the block-wise decompression, and two files whose
// streams are longer than the read buffer (one extracted, one read past).
struct SourceTree {
    TempDir dir;
    QMap<QString, QByteArray> files;
    SourceTree() {
        files["korvana.exe"] = randomBytes(1000);
        files["leer.txt"] = QByteArray();
        files["genau64k.bin"] = randomBytes(65536);
        files["64k1.bin"] = randomBytes(65537);
        files["etc/sub/tief.txt"] = QByteArray("Grüße\r\n").repeated(20000);
        files["MYSQL_KORVANA.SQL"] = "create table T (ID integer);\n";
        files["gross1.bin"] = randomBytes(Package::kStreamInMemory + 300000);
        files["gross2.bin"] = randomBytes(Package::kStreamInMemory + 1);
        for (auto it = files.begin(); it != files.end(); ++it)
            EXPECT_TRUE(writeFile(dir.file(it.key()), it.value()));
    }
};

TEST(Package, BuildReadRoundTripWithSkippedFiles) {
    SourceTree src;
    TempDir pkg, out;
    korvpack::BuildPackage(src.dir.path(), pkg.path(), QString());

    Package package(Package::indexPath(pkg.path()), Package::dataPath(pkg.path()));
    EXPECT_TRUE(package.isKorvana());
    ASSERT_EQ(package.fileCount(), src.files.size());
    package.open();
    // An older, longer file in the way is replaced, not overwritten at its start.
    ASSERT_TRUE(writeFile(out.file("korvana.exe"), randomBytes(200000)));
    QStringList skipped;
    for (int i = 1; i <= package.fileCount(); ++i) {
        PackageFile f;
        ASSERT_TRUE(package.file(i, f)) << i;
        // Every second file is read past, as a file that is not installed.
        if (i % 2 == 0) {
            package.skip(f);
            skipped << f.relativePath;
            continue;
        }
        const QString target = out.file(f.relativePath);
        QDir().mkpath(QFileInfo(target).absolutePath());
        // The index declares every file's unpacked length.
        EXPECT_EQ(f.plainSize, src.files.value(f.relativePath).size()) << f.fileName.toStdString();
        ASSERT_TRUE(package.extract(f, target)) << f.fileName.toStdString();
        EXPECT_EQ(readFile(target), src.files.value(f.relativePath)) << f.fileName.toStdString();
    }
    EXPECT_EQ(package.remaining(), 0);
    EXPECT_EQ(skipped.size(), src.files.size() / 2);
    for (const QString& s : skipped) EXPECT_FALSE(QFile::exists(out.file(s)));
    EXPECT_TRUE(QFile::exists(out.file("etc/sub/tief.txt")) ||
                skipped.contains("etc/sub/tief.txt"));
    // No work file is left anywhere.
    QDirIterator all(out.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (all.hasNext()) EXPECT_FALSE(all.next().contains("/.")) << all.filePath().toStdString();
    // Windows separators in the index, as packages made on Windows have them.
    EXPECT_TRUE(readFile(Package::indexPath(pkg.path())).contains("=etc\\sub\\tief.txt\r\n"));
}

TEST(Package, RelativePathsAreNativeAndStayInside) {
    const std::pair<const char*, const char*> cases[] = {
        {"sql\\fb_korvana.sql", "sql/fb_korvana.sql"},
        {"a/b\\c.txt", "a/b/c.txt"},
        {".\\x.txt", "x.txt"},
        {"a\\\\b", "a/b"},
        {"korvana.exe", "korvana.exe"},
        {"", ""},
        {"..\\x", ""},
        {"a\\..\\..\\x", ""},
        {"a/../b", ""},
        {"\\windows\\x", ""},
        {"/etc/passwd", ""},
        {"C:\\x", ""},
        {"C:x", ""},
    };
    for (const auto& [value, path] : cases)
        EXPECT_EQ(PackageRelativePath(QString::fromUtf8(value)), QString(path)) << value;
}

TEST(Package, DatabaseFilesGoToTheirOwnFolder) {
    for (const char* name : {"FB_KORVANA.SQL", "sql\\mysql_korvana.sql", "Syssuche.exp",
                             "x/SYSSUCHE.DAT", "LGRDRUCKLAYOUT.EXP", "lgrdrucklayout.dat"})
        EXPECT_TRUE(IsPackageDatabaseFile(name)) << name;
    for (const char* name : {"VERSION.TXT", "korvana.exe", "SYSSUCHE.EXP.bak", "FB_KORVANA.SQL/x"})
        EXPECT_FALSE(IsPackageDatabaseFile(name)) << name;
    EXPECT_EQ(DatabaseFilePath(PackageRelativePath("sql\\fb_korvana.sql")),
              "sql/Datenbank/FB_KORVANA.SQL");
    EXPECT_EQ(DatabaseFilePath("syssuche.exp"), "Datenbank/SYSSUCHE.EXP");
}

TEST(Package, DamagedPackagesAreRefused) {
    TempDir dir;
    const QString inf = dir.file("setup.inf"), dat = dir.file("setup.dat");
    EXPECT_TRUE(writeFile(
        inf,
        "[SYSTEM]\r\nINSTALLART=korvana\r\nFILECOUNT=5\r\n[FILENAME]\r\n1=a.txt\r\n2=\r\n"
        "3=..\\..\\evil.txt\r\n4=d.txt\r\n5=e.txt\r\n[DATA]\r\n1=10\r\n2=5\r\n3=5\r\n4=0\r\n5="
        "x\r\n"));
    Package p(inf, dat);
    EXPECT_FALSE(p.isKorvana());
    PackageFile f;
    EXPECT_TRUE(p.file(1, f));
    EXPECT_FALSE(p.file(2, f));  // empty name
    EXPECT_FALSE(p.file(3, f));  // climbs out of the installation directory
    EXPECT_FALSE(p.file(4, f));  // DATA 0
    EXPECT_FALSE(p.file(6, f));  // missing
    EXPECT_THROW((void)p.file(5, f), Exception);
    EXPECT_THROW(p.open(), Exception);  // setup.dat missing

    // Not a number, or beyond what the counters hold: damaged, never wrapped round.
    for (const char* count : {"zwei", "-1", "2147483648", "4294967297"}) {
        EXPECT_TRUE(writeFile(inf, QByteArray("[SYSTEM]\r\nFILECOUNT=") + count + "\r\n"));
        EXPECT_THROW(Package(inf, dat).fileCount(), Exception) << count;
    }
    EXPECT_TRUE(writeFile(inf,
                          "[SYSTEM]\r\nFILECOUNT=2147483647\r\n[FILENAME]\r\n1=a\r\n"
                          "[DATA]\r\n1=18446744073709551617\r\n"));
    EXPECT_EQ(Package(inf, dat).fileCount(), 2147483647);
    EXPECT_THROW((void)Package(inf, dat).file(1, f), Exception);
    EXPECT_TRUE(writeFile(inf, "[SYSTEM]\r\nINSTALLART=KORVANA\r\n"));
    EXPECT_EQ(Package(inf, dat).fileCount(), 0);

    // A stream that is not zlib data, then a setup.dat shorter than the index says.
    EXPECT_TRUE(writeFile(inf,
                          "[SYSTEM]\r\nFILECOUNT=2\r\n[FILENAME]\r\n1=a.txt\r\n2=b.txt\r\n"
                          "[DATA]\r\n1=10\r\n2=10\r\n"));
    EXPECT_TRUE(writeFile(dat, "0123456789abcde"));
    Package q(inf, dat);
    q.open();
    ASSERT_TRUE(q.file(1, f));
    EXPECT_FALSE(q.extract(f, dir.file("a.txt")));
    EXPECT_FALSE(QFile::exists(dir.file("a.txt")));  // nothing of it is written
    ASSERT_TRUE(q.file(2, f));
    EXPECT_THROW((void)q.extract(f, dir.file("b.txt")), Exception);
    // A length far beyond the end of setup.dat is an error, not an attempt to read it whole.
    EXPECT_TRUE(writeFile(inf,
                          "[SYSTEM]\r\nFILECOUNT=1\r\n[FILENAME]\r\n1=a.txt\r\n"
                          "[DATA]\r\n1=999999999999\r\n"));
    Package huge(inf, dat);
    huge.open();
    ASSERT_TRUE(huge.file(1, f));
    EXPECT_THROW((void)huge.extract(f, dir.file("a.txt")), Exception);
}

// A stream unpacks into the length the index declares for it or not at all: a megabyte of zeros
// declared as 10 KB stops before it passes them; the file of an earlier installation stays as it
// was, no work file is left, and the next file is read from its own start.
TEST(Package, StreamsUnpackIntoTheirDeclaredLengthOnly) {
    const QByteArray zeros(1024 * 1024, '\0');
    struct Case {
        const char* declared;  // FILESIZE 2; empty: none declared
        bool unpacks;
    };
    const Case cases[] = {
        {"10240", false}, {"1048575", false}, {"1048577", false}, {"1048576", true}, {"", true}};
    for (const Case& c : cases) {
        TempDir src, pkg, out;
        ASSERT_TRUE(writeFile(src.file("a.txt"), "vorher"));
        ASSERT_TRUE(writeFile(src.file("b.bin"), zeros));
        ASSERT_TRUE(writeFile(src.file("c.txt"), "danach"));
        korvpack::BuildPackage(src.path(), pkg.path(), QString());
        ASSERT_TRUE(WriteIniValue(Package::indexPath(pkg.path()), "FILESIZE", "2", c.declared));
        ASSERT_TRUE(writeFile(out.file("b.bin"), "alte Fassung"));

        Package package(Package::indexPath(pkg.path()), Package::dataPath(pkg.path()));
        package.open();
        PackageFile f;
        ASSERT_TRUE(package.file(1, f));
        package.skip(f);
        ASSERT_TRUE(package.file(2, f));
        EXPECT_EQ(package.extract(f, out.file("b.bin")), c.unpacks) << c.declared;
        EXPECT_EQ(readFile(out.file("b.bin")), c.unpacks ? zeros : QByteArray("alte Fassung"))
            << c.declared;
        ASSERT_TRUE(package.file(3, f));
        EXPECT_TRUE(package.extract(f, out.file("c.txt")));
        EXPECT_EQ(readFile(out.file("c.txt")), "danach");
        EXPECT_EQ(QDir(out.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name),
                  (QStringList{"b.bin", "c.txt"}))
            << c.declared;
    }
    // A declared length that is no number is a damaged index.
    TempDir dir;
    const QString inf = dir.file("setup.inf");
    ASSERT_TRUE(writeFile(inf,
                          "[SYSTEM]\r\nFILECOUNT=1\r\n[FILENAME]\r\n1=a.txt\r\n[DATA]\r\n1=10\r\n"
                          "[FILESIZE]\r\n1=zehn\r\n"));
    PackageFile f;
    EXPECT_THROW((void)Package(inf, dir.file("setup.dat")).file(1, f), Exception);  // raises
}

// A file that would leave its disk with less free space than the margin is not written (an error
// that names it), before the disk runs full; nothing of it is left, and the next file is read from
// its own start.
TEST(Package, AFileThatWouldFillTheDiskIsNotWritten) {
    TempDir src, pkg, disk;
    ASSERT_TRUE(writeFile(src.file("a.bin"), QByteArray(15 * 1024 * 1024 + 512 * 1024, '\0')));
    ASSERT_TRUE(writeFile(src.file("b.txt"), "klein"));
    korvpack::BuildPackage(src.path(), pkg.path(), QString());
    const int result = RunOnSmallDisk(disk.path(), 16 * 1024 * 1024, [&](const QString& folder) {
        Package package(Package::indexPath(pkg.path()), Package::dataPath(pkg.path()));
        package.open();
        PackageFile f;
        if (!package.file(1, f)) return SmallDiskFailure(1, "no file 1");
        try {
            (void)package.extract(f, folder + "/a.bin");  // only whether it raises counts
            return SmallDiskFailure(2, "written");
        } catch (const Exception& e) {
            if (!e.message().contains("( " + folder + "/a.bin )"))
                return SmallDiskFailure(3, e.message());
        }
        if (!package.file(2, f) || !package.extract(f, folder + "/b.txt"))
            return SmallDiskFailure(4, "the next file");
        const QStringList files = QDir(folder).entryList(QDir::Files | QDir::Hidden);
        if (files != QStringList{"b.txt"} || readFile(folder + "/b.txt") != "klein")
            return SmallDiskFailure(5, files.join(' '));
        return 0;
    });
    EXPECT_EQ(result, 0);
}

TEST(InstallRecord, WritesTheKeysInTheirOrder) {
    TempDir dir;
    const QString install = dir.path() + "/Korvana/";
    QDir().mkpath(install);
    InstallRecord record(install);
    EXPECT_EQ(record.path(), install + "setup.inf");
    EXPECT_EQ(InstallRecord::pathFor(dir.path() + "/Korvana"), install + "setup.inf");
    ASSERT_TRUE(record.writeInstallDb(true));
    for (const char* f :
         {"korvana.exe", "Datenbank/FB_KORVANA.SQL", "VERSION.TXT", "uninstall.exe"})
        ASSERT_TRUE(record.addFile(install + f));
    ASSERT_TRUE(record.writeInstallDesktop(true));
    ASSERT_TRUE(record.writeDesktopLink("/home/u/Desktop/Korvana.lnk"));
    ASSERT_TRUE(record.writeInstallProgramGroup(true));
    ASSERT_TRUE(record.writeStartMenuLink(QString::fromUtf8("/Startmenü/Korvana/Korvana.lnk")));
    ASSERT_TRUE(record.writeUninstallLink(QString::fromUtf8("/Startmenü/Korvana/Uninstall.lnk")));
    ASSERT_TRUE(record.writeInstallAllVisible(false));
    ASSERT_TRUE(record.writeFileCountAndInstallArt("KORVANA"));

    const QString i = install;
    const QByteArray expected =
        ("[DB]\r\nINSTALLDB=True\r\n[INSTALL]\r\nFILE_1=" + i + "korvana.exe\r\nFILE_2=" + i +
         "Datenbank/FB_KORVANA.SQL\r\nFILE_3=" + i + "VERSION.TXT\r\nFILE_4=" + i +
         "uninstall.exe\r\nFILECOUNT=4\r\nINSTALLART=KORVANA\r\n[SHORTCUT]\r\n"
         "InstallDesktop=True\r\nDESKTOPLNK=/home/u/Desktop/Korvana.lnk\r\n"
         "InstallPrgGruppe=True\r\nSTARTMENULNK=/Startmenü/Korvana/Korvana.lnk\r\n"
         "UNINSTALLLNK=/Startmenü/Korvana/Uninstall.lnk\r\nInstallAllVisible=False\r\n")
            .toLatin1();
    EXPECT_EQ(readFile(record.path()), expected);

    // A second install with fewer files updates key by key; the old FILE_4 stays but is not
    // among the record's files any more.
    InstallRecord again(install);
    ASSERT_TRUE(again.writeInstallDb(false));
    ASSERT_TRUE(again.addFile(install + "korvana.exe"));
    ASSERT_TRUE(again.addFile(install + "uninstall.exe"));
    ASSERT_TRUE(again.writeFileCountAndInstallArt("KORVANA"));
    EXPECT_FALSE(again.installDb(true));
    const InstallRecordListing listing = again.listing();
    EXPECT_FALSE(listing.fileCountDamaged);
    EXPECT_EQ(listing.lastNumber, 2);
    EXPECT_EQ(listing.files, (QList<std::pair<int, QString>>{{1, install + "korvana.exe"},
                                                             {2, install + "uninstall.exe"}}));
    EXPECT_TRUE(readFile(again.path()).contains("FILE_4=" + i.toLatin1() + "uninstall.exe"));
    EXPECT_EQ(again.installArt(), "KORVANA");
    EXPECT_EQ(again.shortcutValue("INSTALLDESKTOP"), "True");
    EXPECT_EQ(again.shortcutValue("DesktopLnk"), "/home/u/Desktop/Korvana.lnk");
}

}  // namespace
