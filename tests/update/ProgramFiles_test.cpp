#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#include "support/FileContent.h"
#include "support/InstallTree.h"
#include "support/TempDir.h"
#include "tools/korvpack/PackageTool.h"
#include "ui/FMoxMessageDlg.h"
#include "ui/RunProgress.h"
#include "update/ProgramFiles.h"
#include "util/IniFile.h"

namespace {

// The files of the new version as the package holds them (database files at the top).
QMap<QString, QByteArray> NewPackageFiles() {
    return {{"korvana.exe", "new program"},
            {"FBCLIENT15.DLL", "new client library"},
            {"libmysql50.dll", "new mysql client"},
            {"VERSION.TXT", "new version"},
            {"MYSQL_KORVANA.SQL", "new mysql script"},
            {"FB_KORVANA.SQL", "new firebird script"},
            {"SYSSUCHE.EXP", "searches index"},
            {"SYSSUCHE.DAT", "searches data"},
            {"hilfe/neu.chm", QByteArray(100000, 'h')}};
}

// The old installation's files with the new version file, scripts and bundles in "Datenbank/".
void WithNewDatabaseFiles(QMap<QString, QByteArray>& files) {
    files.insert("VERSION.TXT", "new version");
    files.insert("Datenbank/MYSQL_KORVANA.SQL", "new mysql script");
    files.insert("Datenbank/FB_KORVANA.SQL", "new firebird script");
    files.insert("Datenbank/SYSSUCHE.EXP", "searches index");
    files.insert("Datenbank/SYSSUCHE.DAT", "searches data");
}

class ProgramFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(WriteTree(source.path(), NewPackageFiles()));
        korvpack::BuildPackage(source.path(), package.path(), QString());
        ASSERT_TRUE(WriteTree(install.path(), OldInstallation()));
        settings.packageDir = package.path() + '/';
        settings.installDir = install.path() + '/';
    }

    TempDir source, package, install;
    ProgramFilesSettings settings;
    NoRunProgress progress;
};

// Every file is written, the database files into "Datenbank/"; the client library the
// installation already has stays, one it lacks is written, and the files after a skipped one
// are still right.
TEST_F(ProgramFiles, WritesThePackageKeepingClientLibraries) {
    ScriptedMessageAnswers answers;
    ASSERT_TRUE(ExtractUpdateFiles(settings, progress));
    auto expected = OldInstallation();
    expected.insert("korvana.exe", "new program");
    expected.insert("libmysql50.dll", "new mysql client");
    WithNewDatabaseFiles(expected);
    expected.insert("hilfe/neu.chm", QByteArray(100000, 'h'));
    EXPECT_EQ(ReadTree(install.path()), expected);
    EXPECT_TRUE(answers.shown().isEmpty());
    // The package keeps no modes: the program written anew may be run, the data file may not.
    EXPECT_TRUE(QFileInfo(install.file("korvana.exe")).isExecutable());
    EXPECT_FALSE(QFileInfo(install.file("VERSION.TXT")).isExecutable());
}

TEST_F(ProgramFiles, OnlyTheDatabaseWritesScriptsVersionAndBundles) {
    settings.onlyDatabase = true;
    ASSERT_TRUE(ExtractUpdateFiles(settings, progress));
    auto expected = OldInstallation();
    WithNewDatabaseFiles(expected);
    EXPECT_EQ(ReadTree(install.path()), expected);
}

// A stream longer than the read buffer unpacks through a work file of its own: a file named like
// the work file of earlier versions (tmp.tmp: a user's file, a killed run's leftover) in the same
// folder is neither used nor in the way, and no work file is left.
TEST_F(ProgramFiles, LongStreamsUnpackBesideOtherFiles) {
    QByteArray noise(2 * 1024 * 1024, '\0');
    quint32 x = 99;
    for (char& c : noise) c = char((x = x * 1103515245u + 12345u) >> 24);  // does not compress
    ASSERT_TRUE(writeFile(source.file("hilfe/gross.chm"), noise));
    korvpack::BuildPackage(source.path(), package.path(), QString());
    ASSERT_TRUE(writeFile(install.file("hilfe/tmp.tmp"), "gehoert dem Benutzer"));
    ScriptedMessageAnswers answers;
    EXPECT_TRUE(ExtractUpdateFiles(settings, progress)) << answers.texts().join('|').toStdString();
    auto expected = OldInstallation();
    expected.insert("korvana.exe", "new program");
    expected.insert("libmysql50.dll", "new mysql client");
    WithNewDatabaseFiles(expected);
    expected.insert("hilfe/neu.chm", QByteArray(100000, 'h'));
    expected.insert("hilfe/gross.chm", noise);
    expected.insert("hilfe/tmp.tmp", "gehoert dem Benutzer");
    EXPECT_EQ(ReadTree(install.path()), expected);
}

TEST(UpdateWritesFile, ClientLibrariesOnlyWhenMissing) {
    TempDir dir;
    ASSERT_TRUE(writeFile(dir.file("fbclient15.dll"), "x"));
    const QString d = dir.path() + '/';
    EXPECT_FALSE(UpdateWritesFile("FBCLIENT15.DLL", d, false));
    EXPECT_TRUE(UpdateWritesFile("LIBMYSQLD50.DLL", d, false));
    EXPECT_TRUE(UpdateWritesFile("korvana.exe", d, false));
    EXPECT_FALSE(UpdateWritesFile("korvana.exe", d, true));
    EXPECT_TRUE(UpdateWritesFile("syssuche.dat", d, true));
    EXPECT_TRUE(UpdateWritesFile("Version.txt", d, true));
}

// A damaged entry stops the step with its message.
TEST_F(ProgramFiles, ADamagedEntryStopsTheStep) {
    ScriptedMessageAnswers answers;
    ASSERT_TRUE(WriteIniValue(settings.packageDir + "setup.inf", "DATA", "3", "0"));
    EXPECT_FALSE(ExtractUpdateFiles(settings, progress));
    EXPECT_EQ(answers.texts(), QStringList{"\"Fehler beim Lesen der Setupinformationsdatei!\""});
}

// A program file that cannot be written stops the step: the error, then the message naming it.
TEST_F(ProgramFiles, AFileThatCannotBeWrittenStopsTheStep) {
    ScriptedMessageAnswers answers;
    ASSERT_TRUE(QFile::remove(settings.installDir + "korvana.exe"));
    ASSERT_TRUE(QDir().mkpath(settings.installDir + "korvana.exe"));  // a folder in its place
    EXPECT_FALSE(ExtractUpdateFiles(settings, progress));
    ASSERT_EQ(answers.shown().size(), 2);
    EXPECT_EQ(answers.shown()[1].lines.first(), "Datei ( korvana.exe ) kann nicht kopiert werden");
}

}  // namespace
