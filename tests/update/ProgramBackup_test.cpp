#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include "support/FileContent.h"
#include "support/HeldFile.h"
#include "support/InstallTree.h"
#include "support/ScopedEnv.h"
#include "support/ScopedUmask.h"
#include "support/TempDir.h"
#include "ui/FMoxMessageDlg.h"
#include "ui/RunProgress.h"
#include "update/ProgramBackup.h"

namespace {

// An installation directory "Korvana/" in a temporary folder, with the Trash in there as well.
class ProgramBackup : public ::testing::Test {
  protected:
    void SetUp() override {
        installDir = root.file("Korvana") + QLatin1Char('/');
        ASSERT_TRUE(WriteTree(root.file("Korvana"), OldInstallation()));
    }
    QString BackupPath(const QString& relative) const {
        return root.file("Korvana.$$$/") + relative;
    }
    // The trees that went to the Trash, by their names there.
    QStringList Trashed() const {
        return QDir(root.file("data/Trash/files"))
            .entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    }

    TempDir root;
    ScopedEnv dataHome{"XDG_DATA_HOME", QFile::encodeName(root.file("data"))};
    QString installDir;
    NoRunProgress progress;
};

TEST_F(ProgramBackup, TheBackupLiesBesideTheInstallation) {
    EXPECT_EQ(ProgramBackupDirectory("/opt/Korvana/"), "/opt/Korvana.$$$/");
}

// BACKUP mirrors every file, hidden and nested ones too; a broken update is put right by RECOVER
// (files it added stay), and REMOVE sends the backup to the Trash.
TEST_F(ProgramBackup, BackupRecoverRemoveRoundTrip) {
    ScriptedMessageAnswers answers;
    const auto before = ReadTree(root.file("Korvana"));
    ASSERT_TRUE(BackupProgramFiles(installDir, progress));
    EXPECT_EQ(ReadTree(root.file("Korvana.$$$")), before);
    EXPECT_TRUE(answers.shown().isEmpty());

    // The update replaces, damages and adds files.
    ASSERT_TRUE(writeFile(installDir + "korvana.exe", "new program"));
    ASSERT_TRUE(writeFile(installDir + "reports/deep/er/liste.rpt", "half"));
    ASSERT_TRUE(QFile::remove(installDir + ".hidden"));
    ASSERT_TRUE(writeFile(installDir + "neu.dll", "added"));

    ASSERT_TRUE(RestoreProgramFiles(installDir, progress));
    auto expected = before;
    expected.insert("neu.dll", "added");
    EXPECT_EQ(ReadTree(root.file("Korvana")), expected);
    ASSERT_EQ(answers.shown().size(), 1);
    EXPECT_EQ(answers.shown()[0].lines,
              (QStringList{"Während der Installation von Korvana in ein Fehler aufgetreten", "",
                           "Die gesicherte Version von Korvana wird jetzt wieder hergestellt"}));

    ASSERT_TRUE(RemoveProgramBackup(installDir, progress));
    EXPECT_FALSE(QFileInfo::exists(root.file("Korvana.$$$")));
    EXPECT_EQ(Trashed(), QStringList{"Korvana.$$$"});
    EXPECT_EQ(ReadTree(root.file("data/Trash/files/Korvana.$$$")), before);
}

// The permission bits of path, or ~0 when it cannot be looked at.
unsigned ModeOf(const QString& path) {
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : ~0u;
}

// The backup holds the connection settings with their password: even under a umask that opens
// new files to all, every folder of it is 0700 and every file has its owner's bits only (a
// program stays a program for its owner). RECOVER gives each file back the mode it had, whatever
// the failed update left there.
TEST_F(ProgramBackup, TheBackupIsPrivateAndRecoverPutsTheModesBack) {
    const ScopedUmask umask(022);
    ScriptedMessageAnswers answers;
    const std::pair<const char*, unsigned> modes[] = {{"korvana.exe", 0755},
                                                      {"VERSION.TXT", 0644},
                                                      {"etc/settings.dat", 0600},
                                                      {"reports/deep/er/liste.rpt", 0640}};
    for (const auto& [file, mode] : modes)
        ASSERT_EQ(::chmod(QFile::encodeName(installDir + file).constData(), mode), 0) << file;
    SavedModes saved;
    ASSERT_TRUE(BackupProgramFiles(installDir, progress, {}, &saved));
    EXPECT_EQ(ModeOf(BackupPath("")), 0700u);
    QDirIterator it(BackupPath(""), QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    int seen = 0;
    while (it.hasNext()) {
        const QString entry = it.next();
        const unsigned mode = ModeOf(entry);
        ++seen;
        if (QFileInfo(entry).isDir())
            EXPECT_EQ(mode, 0700u) << entry.toStdString();
        else
            EXPECT_EQ(mode & 077, 0u) << entry.toStdString() << " " << std::oct << mode;
    }
    EXPECT_EQ(seen, OldInstallation().size() + 5);  // and etc, Datenbank, reports, deep, er
    EXPECT_EQ(ModeOf(BackupPath("korvana.exe")), 0700u);
    EXPECT_EQ(ModeOf(BackupPath("etc/settings.dat")), 0600u);

    // The update writes its files with modes of its own, and one goes.
    for (const auto& [file, mode] : modes)
        ASSERT_EQ(::chmod(QFile::encodeName(installDir + file).constData(), 0666), 0) << file;
    ASSERT_TRUE(QFile::remove(installDir + "VERSION.TXT"));
    ASSERT_TRUE(RestoreProgramFiles(installDir, progress, {}, saved));
    EXPECT_EQ(ReadTree(root.file("Korvana")), OldInstallation());
    for (const auto& [file, mode] : modes) EXPECT_EQ(ModeOf(installDir + file), mode) << file;
}

TEST_F(ProgramBackup, AnEmptyInstallationBacksUpNothing) {
    TempDir empty;
    const QString dir = empty.file("leer") + '/';
    ASSERT_TRUE(QDir().mkpath(dir));
    EXPECT_TRUE(BackupProgramFiles(dir, progress));
    QStringList files;
    EXPECT_TRUE(ListFilesBelow(ProgramBackupDirectory(dir), files));
    EXPECT_TRUE(files.isEmpty());
}

// Symbolic links: a folder linked from inside the installation is saved once, under its real path,
// and a link back up ends the walk there; a link that leads out of the installation stops BACKUP
// (and the check before it) before anything is written, with a message that names the link.
TEST_F(ProgramBackup, LinksInsideAreSavedOnceALinkOutsideRefuses) {
    ScriptedMessageAnswers answers;
    TempDir elsewhere;
    ASSERT_TRUE(writeFile(elsewhere.file("vorlagen/brief.rpt"), "not ours"));
    ASSERT_TRUE(QFile::link(elsewhere.file("vorlagen"), installDir + "reports/vorlagen"));
    ASSERT_TRUE(QFile::link(installDir + "reports/deep", installDir + "listen"));
    ASSERT_TRUE(QFile::link(installDir, installDir + "reports/deep/er/zurueck"));
    EXPECT_FALSE(ProgramFilesCanBeSaved(installDir));
    EXPECT_FALSE(BackupProgramFiles(installDir, progress));
    EXPECT_FALSE(QFileInfo::exists(root.file("Korvana.$$$")));
    ASSERT_EQ(answers.shown().size(), 2);
    for (const ShownMessage& shown : answers.shown())
        EXPECT_TRUE(shown.lines.contains("( " + installDir + "reports/vorlagen )"));

    ASSERT_TRUE(QFile::remove(installDir + "reports/vorlagen"));
    answers.clearShown();
    ASSERT_TRUE(BackupProgramFiles(installDir, progress));
    EXPECT_EQ(ReadTree(root.file("Korvana.$$$")), OldInstallation());
    // Damaged through the link, put back through its real path.
    ASSERT_TRUE(writeFile(installDir + "listen/er/liste.rpt", "half"));
    ASSERT_TRUE(RestoreProgramFiles(installDir, progress));
    EXPECT_EQ(ReadTree(root.file("Korvana")), OldInstallation());
    EXPECT_EQ(readFile(elsewhere.file("vorlagen/brief.rpt")), "not ours");
}

// A file held open by another program fails BACKUP although every other file was saved; its
// backup is not left half-made, and the message names it.
TEST_F(ProgramBackup, AFileHeldOpenFailsTheBackup) {
    ScriptedMessageAnswers answers;
    HeldFile held(installDir + "korvana.exe");
    ASSERT_TRUE(held.held());
    EXPECT_FALSE(BackupProgramFiles(installDir, progress));
    EXPECT_FALSE(QFileInfo::exists(BackupPath("korvana.exe")));
    EXPECT_EQ(readFile(BackupPath("reports/deep/er/liste.rpt")), QByteArray(70000, 'r'));
    EXPECT_EQ(ReadTree(root.file("Korvana.$$$")).size(), OldInstallation().size() - 1);
    ASSERT_EQ(answers.shown().size(), 1);
    EXPECT_TRUE(answers.shown()[0].lines.contains("( " + installDir + "korvana.exe )"));
}

// The Firebird database file in the installation belongs to the server, which holds it open: the
// backup leaves it out, and RECOVER leaves it as the database steps left it.
TEST_F(ProgramBackup, TheDatabaseFileIsLeftToTheServer) {
    ScriptedMessageAnswers answers;
    const QString database = installDir + "Datenbank/KORVANA.gdb";
    ASSERT_TRUE(writeFile(database, "the server's database"));
    HeldFile held(database);
    ASSERT_TRUE(held.held());
    ASSERT_TRUE(BackupProgramFiles(installDir, progress, {database}));
    EXPECT_EQ(ReadTree(root.file("Korvana.$$$")), OldInstallation());
    EXPECT_TRUE(answers.shown().isEmpty());

    ASSERT_TRUE(writeFile(database, "the database put back"));
    ASSERT_TRUE(RestoreProgramFiles(installDir, progress));
    EXPECT_EQ(readFile(database), "the database put back");
}

// A backup folder left by an earlier update may be the only copy of its program files: a new
// update does not start over it. An empty one is simply removed.
TEST_F(ProgramBackup, ABackupLeftByAnEarlierUpdateStopsANewOne) {
    ScriptedMessageAnswers answers;
    EXPECT_TRUE(NoProgramBackupLeft(installDir));
    ASSERT_TRUE(QDir().mkpath(BackupPath("")));
    EXPECT_TRUE(NoProgramBackupLeft(installDir));
    EXPECT_FALSE(QFileInfo::exists(BackupPath("")));
    EXPECT_TRUE(answers.shown().isEmpty());

    ASSERT_TRUE(writeFile(BackupPath("korvana.exe"), "the only old copy"));
    EXPECT_FALSE(NoProgramBackupLeft(installDir));
    EXPECT_EQ(readFile(BackupPath("korvana.exe")), "the only old copy");
    ASSERT_EQ(answers.shown().size(), 1);
    EXPECT_TRUE(answers.shown()[0].lines.contains("( " + root.file("Korvana.$$$") + " )"));
}

// The migration export of an update that was ended before it put the data back may be the only
// copy of the data: a new update does not export over it, and names it and the old Firebird
// database files moved aside. An empty folder is simply removed.
TEST_F(ProgramBackup, AnExportLeftByAnEarlierUpdateStopsANewOne) {
    ScriptedMessageAnswers answers;
    const QString database = root.file("db/KORVANA.FDB");
    EXPECT_TRUE(NoMigrationExportLeft(installDir, database));
    ASSERT_TRUE(QDir().mkpath(installDir + "SetupImpExp"));
    EXPECT_TRUE(NoMigrationExportLeft(installDir, database));
    EXPECT_FALSE(QFileInfo::exists(installDir + "SetupImpExp"));
    EXPECT_TRUE(answers.shown().isEmpty());

    ASSERT_TRUE(writeFile(installDir + "SetupImpExp/imtexp.dat", "the only copy of the data"));
    ASSERT_TRUE(writeFile(database + ".20261212-101010.bak", "the old database"));
    EXPECT_FALSE(NoMigrationExportLeft(installDir, database));
    EXPECT_EQ(readFile(installDir + "SetupImpExp/imtexp.dat"), "the only copy of the data");
    ASSERT_EQ(answers.shown().size(), 2);
    EXPECT_TRUE(answers.shown()[0].lines.contains("( " + installDir + "SetupImpExp )"));
    EXPECT_TRUE(answers.shown()[1].lines.contains("( " + database + ".20261212-101010.bak )"));
}

TEST_F(ProgramBackup, RecoverWithoutABackupFails) {
    ScriptedMessageAnswers answers;
    EXPECT_FALSE(RestoreProgramFiles(installDir, progress));
    EXPECT_EQ(ReadTree(root.file("Korvana")), OldInstallation());
}

// The migration folder goes to the Trash; when there is none, there is nothing to say.
TEST_F(ProgramBackup, RemoveMigrationDirectory) {
    ScriptedMessageAnswers answers;
    EXPECT_TRUE(RemoveMigrationDirectory(installDir));
    ASSERT_TRUE(writeFile(installDir + "SetupImpExp/imtexp.dat", "[EXPORT]"));
    EXPECT_TRUE(RemoveMigrationDirectory(installDir));
    EXPECT_FALSE(QFileInfo::exists(installDir + "SetupImpExp"));
    EXPECT_EQ(Trashed(), QStringList{"SetupImpExp"});
    EXPECT_TRUE(answers.shown().isEmpty());
}

}  // namespace
