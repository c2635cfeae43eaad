#include "platform/FileLock.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>

#include "support/FileContent.h"
#include "support/TempDir.h"

using platform::RemoveStaleWorkFiles;
using platform::ReplaceFileContents;

namespace {

mode_t modeOf(const QString& path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

QStringList entries(const TempDir& dir) {
    return QDir(dir.path())
        .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

}  // namespace

// A replaced file keeps its mode (the settings stay readable by their owner alone), a new one
// gets the umask's mode, and no work file stays beside either.
TEST(ReplaceFileContents, KeepsTheModeAndLeavesOnlyTheFile) {
    TempDir dir;
    const QString settings = dir.file("settings.dat");
    ASSERT_TRUE(writeFile(settings, "alt"));
    ASSERT_EQ(::chmod(QFile::encodeName(settings).constData(), 0600), 0);
    ASSERT_TRUE(ReplaceFileContents(settings, "neu"));
    EXPECT_EQ(readFile(settings), "neu");
    EXPECT_EQ(modeOf(settings), mode_t(0600));

    const mode_t mask = ::umask(022);
    const QString fresh = dir.file("setup.inf");
    EXPECT_TRUE(ReplaceFileContents(fresh, ""));
    ::umask(mask);
    EXPECT_EQ(modeOf(fresh), mode_t(0644));
    EXPECT_EQ(entries(dir), QStringList({"settings.dat", "setup.inf"}));
}

// A symbolic link stays a link; its target gets the new contents.
TEST(ReplaceFileContents, ReplacesTheTargetOfALink) {
    TempDir dir;
    ASSERT_TRUE(QDir().mkdir(dir.file("echt")));
    ASSERT_TRUE(writeFile(dir.file("echt/setup.inf"), "alt"));
    ASSERT_TRUE(QFile::link(dir.file("echt/setup.inf"), dir.file("setup.inf")));
    ASSERT_TRUE(ReplaceFileContents(dir.file("setup.inf"), "neu"));
    EXPECT_TRUE(QFileInfo(dir.file("setup.inf")).isSymLink());
    EXPECT_EQ(readFile(dir.file("echt/setup.inf")), "neu");
}

// A replacement that cannot be renamed into place (a folder of that name) fails, leaves the
// folder as it was and no work file.
TEST(ReplaceFileContents, FailureLeavesNoWorkFile) {
    TempDir dir;
    ASSERT_TRUE(QDir().mkdir(dir.file("settings.dat")));
    ASSERT_TRUE(writeFile(dir.file("settings.dat/inhalt"), "x"));
    EXPECT_FALSE(ReplaceFileContents(dir.file("settings.dat"), "neu"));
    EXPECT_EQ(entries(dir), QStringList{"settings.dat"});
    EXPECT_EQ(readFile(dir.file("settings.dat/inhalt")), "x");
    EXPECT_FALSE(ReplaceFileContents(dir.file("fehlt/settings.dat"), "neu"));
}

// Only the work files of the named file go; the user's files with similar names stay.
TEST(RemoveStaleWorkFiles, RemovesOnlyWorkFilesOfThatFile) {
    TempDir dir;
    const QStringList kept = {"setup.inf",
                              "setup.inf.backup",
                              ".setup.inf.korvwork-",
                              ".setup.inf.korvwork-abcdefg",
                              "settings.dat",
                              ".settings.dat.korvwork-abc123"};
    for (const QString& name : kept) ASSERT_TRUE(writeFile(dir.file(name), "x"));
    ASSERT_TRUE(writeFile(dir.file(".setup.inf.korvwork-aB3xYz"), "halb"));
    RemoveStaleWorkFiles(dir.file("setup.inf"));
    QStringList expected = kept;
    expected.sort();
    EXPECT_EQ(entries(dir), expected);
}
