// The file phase of an installation: which files of a package land where, the install record it
// writes, and how it stops on a damaged package or a folder it cannot create.
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>

#include "install/FilePhase.h"
#include "support/InstallFixture.h"
#include "support/SmallDisk.h"
#include "ui/FMoxMessageDlg.h"
#include "util/IniFile.h"

namespace {

// The files below dir (trailing '/'), hidden ones too, relative to it and sorted: a work file left
// behind shows here.
QStringList FilesBelow(const QString& dir) {
    QStringList files;
    QDirIterator it(dir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) files << it.next().mid(dir.size());
    files.sort();
    return files;
}

// size bytes that do not compress, the same for the same seed.
QByteArray Noise(qsizetype size, quint32 seed) {
    QByteArray noise(size, '\0');
    for (char& c : noise) c = char((seed = seed * 1103515245u + 12345u) >> 24);
    return noise;
}

struct PlacementCase {
    const char* what;
    bool programFiles;
    bool database;
    QStringList written;  // relative to the installation directory, in package order
};

class FilePhasePlacement : public ::testing::TestWithParam<PlacementCase> {};

TEST_P(FilePhasePlacement, WritesTheChosenFilesAndRecordsThemInOrder) {
    const PlacementCase& c = GetParam();
    TestPackage package(SmallPackageFiles());
    TempDir target;
    const QString installDir = target.file("Programme/Korvana") + "/";
    const QString setup = target.file("setup");
    ASSERT_TRUE(writeFile(setup, "SETUP PROGRAM"));
    InstallRecord record(installDir);
    RecordingProgress progress;
    ScriptedMessageAnswers answers;

    ASSERT_TRUE(RunFilePhase({package.dir(), installDir, c.programFiles, c.database, setup}, record,
                             progress))
        << c.what;
    EXPECT_TRUE(answers.shown().isEmpty()) << c.what;

    QStringList expected;
    for (const QString& file : c.written) expected << installDir + file;
    expected << installDir + "uninstall.exe";
    QStringList recorded;
    for (int i = 1; i <= expected.size() + 1; ++i)
        recorded << ReadIniValue(record.path(), "INSTALL", QString("FILE_%1").arg(i), "");
    EXPECT_EQ(recorded, expected + QStringList{""}) << c.what;
    EXPECT_EQ(ReadIniValue(record.path(), "DB", "INSTALLDB", ""), c.database ? "True" : "False");
    // FILECOUNT and INSTALLART complete the record after the phase, not here.
    EXPECT_EQ(ReadIniValue(record.path(), "INSTALL", "FILECOUNT", "none"), "none");

    // Contents equal the package's; the database files are in upper case below "Datenbank".
    for (const QString& file : c.written) {
        QString source = file;
        source.remove("Datenbank/");
        for (auto it = package.files.cbegin(); it != package.files.cend(); ++it)
            if (it.key().compare(source, Qt::CaseInsensitive) == 0) source = it.key();
        EXPECT_EQ(readFile(installDir + file), package.files.value(source)) << file.toStdString();
    }
    EXPECT_EQ(readFile(installDir + "uninstall.exe"), "SETUP PROGRAM");
    if (c.programFiles) {
        EXPECT_TRUE(QFile::permissions(installDir + "korvana.exe") & QFile::ExeOwner);
        EXPECT_FALSE(QFile::permissions(installDir + "VERSION.TXT") & QFile::ExeOwner);
    }
    // Nothing else lands in the directory.
    QStringList onDisk;
    QDirIterator it(installDir, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) onDisk << it.next().mid(installDir.size());
    onDisk.sort();
    QStringList all = c.written + QStringList{"setup.inf", "uninstall.exe"};
    all.sort();
    EXPECT_EQ(onDisk, all) << c.what;

    EXPECT_EQ(progress.statuses.first(), "Installation wird vorbereitet...");
    EXPECT_EQ(progress.range, std::make_pair(0, 7));
    EXPECT_EQ(progress.position, 7);
    EXPECT_EQ(progress.statuses.size(), 1 + c.written.size());
    if (!c.written.isEmpty()) {
        EXPECT_EQ(progress.statuses.last(),
                  "Kopiere Datei (" + c.written.last().section('/', -1) + ")");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Options, FilePhasePlacement,
    ::testing::Values(
        PlacementCase{"program files and database",
                      true,
                      true,
                      {"Datenbank/MYSQL_KORVANA.SQL", "Datenbank/SYSSUCHE.DAT",
                       "Datenbank/SYSSUCHE.EXP", "VERSION.TXT", "etc/hilfe/liesmich.txt",
                       "korvana.exe", "sql/Datenbank/FB_KORVANA.SQL"}},
        PlacementCase{"program files only: the version file is a program file",
                      true,
                      false,
                      {"VERSION.TXT", "etc/hilfe/liesmich.txt", "korvana.exe"}},
        PlacementCase{"database only: its files and the version file",
                      false,
                      true,
                      {"Datenbank/MYSQL_KORVANA.SQL", "Datenbank/SYSSUCHE.DAT",
                       "Datenbank/SYSSUCHE.EXP", "VERSION.TXT", "sql/Datenbank/FB_KORVANA.SQL"}},
        PlacementCase{"nothing chosen: only the uninstaller", false, false, {}}));

// One file phase into installDir (relative to a directory of its own) that is expected to fail.
struct FailingRun {
    TempDir target;
    QString installDir;
    InstallRecord record;
    RecordingProgress progress;
    ScriptedMessageAnswers answers;
    explicit FailingRun(const QString& dir = "Korvana/")
        : installDir(target.file(dir)), record(installDir) {}
    // Runs the phase on package with every option; true when it failed after one message.
    bool failsWithOneMessage(const TestPackage& package) {
        const bool ok = RunFilePhase({package.dir(), installDir, true, true, target.file("setup")},
                                     record, progress);
        return !ok && answers.shown().size() == 1 && !QFile::exists(installDir + "uninstall.exe");
    }
    QStringList lines() const { return answers.shown().value(0).lines; }
};

TEST(FilePhase, ADamagedEntryAtFileFiveStopsAfterFourFiles) {
    TestPackage package(SmallPackageFiles());
    ASSERT_TRUE(WriteIniValue(package.dir() + "setup.inf", "FILENAME", "5", ""));
    FailingRun run;
    ASSERT_TRUE(run.failsWithOneMessage(package));
    EXPECT_EQ(run.lines(), QStringList{"Fehler beim Lesen der Setupinformationsdatei!"});
    const QString installDir = run.installDir;
    const InstallRecord& record = run.record;
    // Files 1 to 4 stay with their entries; no uninstaller, no count.
    EXPECT_EQ(record.filesWritten(), 4);
    EXPECT_EQ(ReadIniValue(record.path(), "INSTALL", "FILE_4", ""), installDir + "VERSION.TXT");
    EXPECT_EQ(ReadIniValue(record.path(), "INSTALL", "FILE_5", "none"), "none");
    EXPECT_TRUE(QFile::exists(installDir + "VERSION.TXT"));
    EXPECT_FALSE(QFile::exists(installDir + "korvana.exe"));
}

// The files are written in the background while the next ones are unpacked: a file that cannot be
// written (a folder stands in its place) still stops the phase at that file, with the files before
// it written and recorded and no file after it written.
TEST(FilePhase, AFileThatCannotBeWrittenStopsAtThatFile) {
    TestPackage package(SmallPackageFiles());
    FailingRun run;
    ASSERT_TRUE(writeFile(run.installDir + "VERSION.TXT/im Weg", "x"));
    ASSERT_TRUE(run.failsWithOneMessage(package));
    EXPECT_TRUE(run.lines().join(' ').contains("( " + run.installDir + "VERSION.TXT )"))
        << run.lines().join('|').toStdString();
    EXPECT_EQ(run.record.filesWritten(), 3);
    EXPECT_EQ(ReadIniValue(run.record.path(), "INSTALL", "FILE_3", ""),
              run.installDir + "Datenbank/SYSSUCHE.EXP");
    EXPECT_EQ(readFile(run.installDir + "Datenbank/SYSSUCHE.DAT"), QByteArray(5000, 'x'));
    for (const char* later :
         {"etc/hilfe/liesmich.txt", "korvana.exe", "sql/Datenbank/FB_KORVANA.SQL"})
        EXPECT_FALSE(QFile::exists(run.installDir + later)) << later;
}

// Streams longer than the read buffer pass in pieces: the plain data arrive through a work file
// of their own, which is gone afterwards; a file named like the work files of earlier versions
// (tmp.tmp: a user's file, a killed run's leftover) is neither used nor in the way.
TEST(FilePhase, LongStreamsArriveThroughAWorkFileOfTheirOwn) {
    const QByteArray noise = Noise(3 * 1024 * 1024, 12345);
    const QByteArray text = QByteArray("Zeile mit Text\r\n").repeated(200000) + noise;
    TestPackage package({{"bin/gross.dat", noise + "ende"}, {"doku/text.txt", text}});
    TempDir target;
    const QString installDir = target.file("Korvana/");
    ASSERT_TRUE(writeFile(installDir + "doku/tmp.tmp", "gehoert dem Benutzer"));
    ASSERT_TRUE(writeFile(target.file("setup"), "SETUP"));
    InstallRecord record(installDir);
    RecordingProgress progress;
    ScriptedMessageAnswers answers;
    ASSERT_TRUE(RunFilePhase({package.dir(), installDir, true, true, target.file("setup")}, record,
                             progress));
    EXPECT_TRUE(answers.shown().isEmpty());
    EXPECT_EQ(readFile(installDir + "bin/gross.dat"), noise + "ende");
    EXPECT_EQ(readFile(installDir + "doku/text.txt"), text);
    EXPECT_EQ(readFile(installDir + "doku/tmp.tmp"), "gehoert dem Benutzer");
    EXPECT_EQ(FilesBelow(installDir), (QStringList{"bin/gross.dat", "doku/text.txt", "doku/tmp.tmp",
                                                   "setup.inf", "uninstall.exe"}));
    EXPECT_EQ(record.filesWritten(), 3);  // the two files and the uninstaller
}

// A stream that does not unpack (its checksum broken) stops the phase at its file, whole in memory
// or in pieces: the message names the file, the files before it stay with their entries, nothing
// of it is written (the file of an earlier installation stays as it was) and nothing after it.
TEST(FilePhase, ADamagedStreamStopsAtItsFile) {
    for (const QByteArray& content :
         {QByteArray("PROGRAMM").repeated(1000), Noise(2 * 1024 * 1024, 4711)}) {
        TestPackage package({{"a.txt", "vorher"}, {"korvana.exe", content}, {"z.txt", "danach"}});
        const QString index = package.dir() + "setup.inf";
        const qint64 end = ReadIniValue(index, "DATA", "1", "").toLongLong() +
                           ReadIniValue(index, "DATA", "2", "").toLongLong();
        QFile data(package.dir() + "setup.dat");
        ASSERT_TRUE(data.open(QIODevice::ReadWrite));
        ASSERT_TRUE(data.seek(end - 1));
        const char last = data.read(1).at(0);
        ASSERT_TRUE(data.seek(end - 1));
        ASSERT_EQ(data.write(QByteArray(1, char(last ^ 0x5A))), 1);
        data.close();

        FailingRun run;
        ASSERT_TRUE(writeFile(run.installDir + "korvana.exe", "alte Fassung"));
        ASSERT_TRUE(run.failsWithOneMessage(package)) << content.size();
        const QString lines = run.lines().join(' ');
        EXPECT_TRUE(lines.contains("( " + run.installDir + "korvana.exe )")) << lines.toStdString();
        EXPECT_TRUE(lines.contains("Die Setupdatei ist beschädigt")) << lines.toStdString();
        EXPECT_EQ(run.record.filesWritten(), 1);
        EXPECT_EQ(ReadIniValue(run.record.path(), "INSTALL", "FILE_1", ""),
                  run.installDir + "a.txt");
        EXPECT_EQ(ReadIniValue(run.record.path(), "INSTALL", "FILE_2", "none"), "none");
        EXPECT_EQ(readFile(run.installDir + "korvana.exe"), "alte Fassung");
        EXPECT_EQ(FilesBelow(run.installDir), (QStringList{"a.txt", "korvana.exe", "setup.inf"}));
    }
}

// A stream that unpacks into more than the index declares for its file (a megabyte of zeros
// declared as 10 KB) stops the phase at that file as a damaged one, whether it passes whole, in
// pieces, or whole with more plain data than are held in memory: nothing of it is written (the
// file of an earlier installation stays as it was), no work file is left, nothing after it.
TEST(FilePhase, AStreamLongerThanDeclaredStopsAtItsFile) {
    struct Case {
        const char* what;
        QByteArray content;
        qint64 declared;
    };
    const Case cases[] = {
        {"whole", QByteArray(1024 * 1024, '\0'), 10 * 1024},
        {"in pieces", Noise(2 * 1024 * 1024, 815), 10 * 1024},
        {"whole, beyond memory", QByteArray(6 * 1024 * 1024, '\0'), 5 * 1024 * 1024},
    };
    for (const Case& c : cases) {
        TestPackage package({{"a.txt", "vorher"}, {"korvana.exe", c.content}, {"z.txt", "danach"}});
        ASSERT_TRUE(WriteIniValue(package.dir() + "setup.inf", "FILESIZE", "2",
                                  QString::number(c.declared)));
        FailingRun run;
        ASSERT_TRUE(writeFile(run.installDir + "korvana.exe", "alte Fassung"));
        ASSERT_TRUE(run.failsWithOneMessage(package)) << c.what;
        const QString lines = run.lines().join(' ');
        EXPECT_TRUE(lines.contains("( " + run.installDir + "korvana.exe )")) << lines.toStdString();
        EXPECT_TRUE(lines.contains("Die Setupdatei ist beschädigt")) << lines.toStdString();
        EXPECT_EQ(readFile(run.installDir + "korvana.exe"), "alte Fassung") << c.what;
        EXPECT_EQ(FilesBelow(run.installDir), (QStringList{"a.txt", "korvana.exe", "setup.inf"}))
            << c.what;
    }
}

// A file that would leave its disk with less free space than the margin stops the phase at that
// file as one that cannot be written, before the disk runs full: nothing of it is written and
// nothing after it; the files before it stay.
TEST(FilePhase, AFileThatWouldFillTheDiskStopsAtThatFile) {
    TestPackage package({{"a.txt", "vorher"},
                         {"korvana.exe", QByteArray(15 * 1024 * 1024 + 512 * 1024, '\0')},
                         {"z.txt", "danach"}});
    TempDir disk, outside;
    const QString setup = outside.file("setup");
    ASSERT_TRUE(writeFile(setup, "SETUP"));
    const int result = RunOnSmallDisk(disk.path(), 16 * 1024 * 1024, [&](const QString& folder) {
        const QString installDir = folder + "/Korvana/";
        InstallRecord record(installDir);
        RecordingProgress progress;
        ScriptedMessageAnswers answers;
        if (RunFilePhase({package.dir(), installDir, true, true, setup}, record, progress))
            return SmallDiskFailure(1, "the phase went through");
        const QString lines = answers.shown().value(0).lines.join(' ');
        if (answers.shown().size() != 1 || !lines.contains("( " + installDir + "korvana.exe )") ||
            !lines.contains("konnte nicht geschrieben werden"))
            return SmallDiskFailure(2, lines);
        if (FilesBelow(installDir) != QStringList({"a.txt", "setup.inf"}))
            return SmallDiskFailure(3, FilesBelow(installDir).join(' '));
        return 0;
    });
    EXPECT_EQ(result, 0);
}

// The uninstaller belongs to the installation like every other file: when it cannot be written
// the phase stops with a message naming it, and the record does not name it.
TEST(FilePhase, AnUninstallerThatCannotBeWrittenStopsThePhase) {
    TestPackage package(SmallPackageFiles());
    FailingRun run;
    ASSERT_TRUE(QDir().mkpath(run.installDir + "uninstall.exe"));  // a folder in its place
    ASSERT_TRUE(writeFile(run.target.file("setup"), "SETUP"));
    EXPECT_FALSE(RunFilePhase({package.dir(), run.installDir, true, true, run.target.file("setup")},
                              run.record, run.progress));
    ASSERT_EQ(run.answers.shown().size(), 1);
    const QString lines = run.lines().join(' ');
    EXPECT_TRUE(lines.contains("( " + run.installDir + "uninstall.exe )")) << lines.toStdString();
    EXPECT_EQ(run.record.filesWritten(), 7);
    EXPECT_EQ(ReadIniValue(run.record.path(), "INSTALL", "FILE_8", "none"), "none");
}

TEST(FilePhase, FoldersThatCannotBeCreatedAreNamed) {
    struct Case {
        const char* blocker;      // a file that stands where a folder is needed
        const char* installDir;   // relative to the test directory
        const char* namedFolder;  // the folder the message names
    };
    const Case cases[] = {
        {"datei", "datei/Korvana/", "datei/Korvana"},
        {"Korvana/etc", "Korvana/", "Korvana/etc/hilfe"},
    };
    for (const Case& c : cases) {
        TestPackage package(SmallPackageFiles());
        FailingRun run(c.installDir);
        ASSERT_TRUE(writeFile(run.target.file(c.blocker), "im Weg"));
        ASSERT_TRUE(run.failsWithOneMessage(package)) << c.blocker;
        EXPECT_EQ(run.lines(),
                  (QStringList{"Das Verzeichnis", "", "( " + run.target.file(c.namedFolder) + " )",
                               "", "konnte nicht erstellt werden!"}));
    }
}

TEST(FilePhase, AShortDataFileIsReportedAndStops) {
    TestPackage package(SmallPackageFiles());
    QFile data(package.dir() + "setup.dat");
    ASSERT_TRUE(data.resize(data.size() - 10));
    FailingRun run;
    ASSERT_TRUE(run.failsWithOneMessage(package));
    EXPECT_TRUE(run.lines().join(' ').contains("ist zu kurz für Datei 7"))
        << run.lines().join('|').toStdString();
}

}  // namespace
