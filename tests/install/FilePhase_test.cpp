// The file phase of an installation: which files of a package land where, the install record it
// writes, and how it stops on a damaged package or a folder it cannot create.
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>

#include "app/FMoxMessageDlg.h"
#include "install/FilePhase.h"
#include "support/InstallFixture.h"
#include "util/IniFile.h"

namespace {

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
    // FILECOUNT and INSTALLART come after the links, not here.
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

// Streams longer than the read buffer pass in pieces: the plain data arrive through the work file
// tmp.tmp, which is gone afterwards; where the user keeps a file of that name, it stays untouched
// and the package file keeps its stream.
TEST(FilePhase, LongStreamsArriveThroughTheWorkFile) {
    QByteArray noise(3 * 1024 * 1024, '\0');
    quint32 x = 12345;
    for (char& c : noise) c = char((x = x * 1103515245u + 12345u) >> 24);  // does not compress
    const QByteArray text = QByteArray("Zeile mit Text\r\n").repeated(200000) + noise;
    TestPackage package({{"bin/gross.dat", noise + "ende"}, {"doku/text.txt", text}});
    TempDir target;
    const QString installDir = target.file("Korvana/");
    ASSERT_TRUE(writeFile(installDir + "doku/tmp.tmp", "gehoert dem Benutzer"));
    InstallRecord record(installDir);
    RecordingProgress progress;
    ScriptedMessageAnswers answers;
    ASSERT_TRUE(RunFilePhase({package.dir(), installDir, true, true, target.file("setup")}, record,
                             progress));
    EXPECT_TRUE(answers.shown().isEmpty());
    EXPECT_EQ(readFile(installDir + "bin/gross.dat"), noise + "ende");
    EXPECT_FALSE(QFile::exists(installDir + "bin/tmp.tmp"));
    EXPECT_EQ(readFile(installDir + "doku/tmp.tmp"), "gehoert dem Benutzer");
    const QByteArray kept = readFile(installDir + "doku/text.txt");
    EXPECT_GT(kept.size(), 1024 * 1024);
    EXPECT_LT(kept.size(), text.size());  // the stream, as read
    EXPECT_EQ(record.filesWritten(), 3);  // the two files and the uninstaller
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
