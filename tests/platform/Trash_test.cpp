/*
 * Tests moving folder trees to the desktop trash for a user whose home has no trash yet. The
 * fixture points HOME and XDG_DATA_HOME into a temporary base, once with each parameter value, and
 * switches to a working directory of its own. The helper trashTreeBelow builds a small tree and
 * trashes it. It then checks that the tree landed in files/ of the expected trash, with a matching
 * .trashinfo in info/, and that nothing appeared in the working directory. The tests cover a tree
 * from the temporary folder, a tree from /opt on a volume that may differ, name clashes and
 * refused paths.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "platform/Trash.h"
#include "support/FileContent.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

using platform::Trash;

namespace {

// Answers dev_t(-1) when stat fails.
dev_t deviceOf(const QString& path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_dev : dev_t(-1);
}

// The top folder of the volume that holds path.
QString volumeTop(const QString& path) {
    // The walk climbs from the canonical path while the parent is on the same device. If /opt is
    // its own mount, the answer is /opt; otherwise the walk goes on up to "/".
    QString top = QFileInfo(path).canonicalFilePath();
    const dev_t device = deviceOf(top);
    while (top != "/") {
        const QString parent = QFileInfo(top).path();
        if (deviceOf(parent) != device) break;
        top = parent;
    }
    return top;
}

// A fresh user: HOME without ~/.local/share, XDG_DATA_HOME as given (null: unset), and a working
// directory of its own, where nothing must appear.
class TrashOfAFreshUser : public ::testing::TestWithParam<const char*> {
  protected:
    void SetUp() override {
        QDir().mkpath(base.file("home"));
        QDir().mkpath(base.file("cwd"));
        // The working directory is saved and changed so that tests can prove nothing is written
        // there; TearDown restores it.
        oldCwd = QDir::currentPath();
        QDir::setCurrent(base.file("cwd"));
    }
    void TearDown() override { QDir::setCurrent(oldCwd); }

    // With the parameter "xdg/data" this is base/xdg/data/Trash; without it, it is
    // base/home/.local/share/Trash.
    QString expectedHomeTrash() const {
        return GetParam() ? base.file(GetParam()) + "/Trash"
                          : base.file("home") + "/.local/share/Trash";
    }

    // Moves a small tree below parent to the trash and checks where it went; answers that place.
    QString trashTreeBelow(const QString& parent, const QString& expectedTrash) {
        // The XXXXXX pattern gives the holder a unique name below parent, and the holder removes
        // itself when the helper returns.
        QTemporaryDir holder(parent + "/korv-trash-XXXXXX");
        EXPECT_TRUE(holder.isValid());
        const QString tree = holder.path() + "/Programm Sicherung";
        EXPECT_TRUE(writeFile(tree + "/korvana.exe", "program"));
        EXPECT_TRUE(writeFile(tree + "/etc/settings.dat", "settings"));
        QDir().mkpath(tree + "/leer");

        QString trashed;
        // The trailing slash checks that such a path is accepted. trashed receives the tree's new
        // place.
        EXPECT_TRUE(Trash::moveToTrash(tree + "/", &trashed));
        EXPECT_FALSE(QFileInfo::exists(tree));
        EXPECT_EQ(QFileInfo(trashed).path(), expectedTrash + "/files");
        EXPECT_EQ(readFile(trashed + "/korvana.exe"), "program");
        EXPECT_EQ(readFile(trashed + "/etc/settings.dat"), "settings");
        EXPECT_TRUE(QFileInfo(trashed + "/leer").isDir());
        const QByteArray info =
            readFile(expectedTrash + "/info/" + QFileInfo(trashed).fileName() + ".trashinfo");
        EXPECT_TRUE(info.startsWith("[Trash Info]\n")) << info.toStdString();
        // The recorded Path is the original path with the space encoded, so "Programm Sicherung"
        // appears as "Programm%20Sicherung".
        EXPECT_TRUE(info.contains("Path=" + QFile::encodeName(tree).replace(" ", "%20")))
            << info.toStdString();
        EXPECT_TRUE(QDir(base.file("cwd")).isEmpty()) << "nothing lands in the working directory";
        return trashed;
    }

    // base is declared before home and dataHome, whose initializers call base.file, so it is
    // already built when they run.
    TempDir base;
    QString oldCwd;
    ScopedEnv home{"HOME", QFile::encodeName(base.file("home"))};
    ScopedEnv dataHome{"XDG_DATA_HOME",
                       GetParam() ? QFile::encodeName(base.file(GetParam())) : QByteArray()};
};

TEST_P(TrashOfAFreshUser, ATreeFromTmpGoesToTheHomeTrash) {
    ASSERT_FALSE(QFileInfo::exists(expectedHomeTrash()));
    trashTreeBelow(QDir::tempPath(), expectedHomeTrash());
}

TEST_P(TrashOfAFreshUser, ATreeFromOptGoesToATrashOnItsVolume) {
    if (::access("/opt", W_OK) != 0) GTEST_SKIP() << "/opt is not writable for this user";
    // The home trash is made first so that its device can be compared. On the same device the tree
    // goes there; otherwise it goes to .Trash-uid at the top of /opt's volume.
    QDir().mkpath(expectedHomeTrash());
    const bool sameVolume = deviceOf("/opt") == deviceOf(expectedHomeTrash());
    const QString volumeTrash = volumeTop("/opt") + "/.Trash-" + QString::number(::getuid());
    const bool hadVolumeTrash = QFileInfo::exists(volumeTrash);
    const QString trashed = trashTreeBelow("/opt", sameVolume ? expectedHomeTrash() : volumeTrash);
    if (!sameVolume) {  // clean up what the test left on the system's volume
        QDir(trashed).removeRecursively();
        QFile::remove(volumeTrash + "/info/" + QFileInfo(trashed).fileName() + ".trashinfo");
        if (!hadVolumeTrash) QDir(volumeTrash).removeRecursively();
    }
}

// The same path is trashed twice; the second tree must get a different name instead of replacing
// the first.
TEST_P(TrashOfAFreshUser, NameClashesInTheTrashKeepBothTrees) {
    QStringList trashed;
    for (int i = 0; i < 2; ++i) {
        const QString tree = base.file("same/tree");
        ASSERT_TRUE(writeFile(tree + "/file.txt", QByteArray::number(i)));
        QString where;
        ASSERT_TRUE(Trash::moveToTrash(tree, &where));
        trashed.append(where);
    }
    EXPECT_NE(trashed[0], trashed[1]);
    EXPECT_EQ(readFile(trashed[0] + "/file.txt"), "0");
    EXPECT_EQ(readFile(trashed[1] + "/file.txt"), "1");
}

TEST_P(TrashOfAFreshUser, WhatIsMissingCannotBeTrashed) {
    // A missing path, an empty path and "/" are all refused, and none of them leaves anything in
    // the working directory.
    EXPECT_FALSE(Trash::moveToTrash(base.file("nicht-da")));
    EXPECT_FALSE(Trash::moveToTrash(""));
    EXPECT_FALSE(Trash::moveToTrash("/"));
    EXPECT_TRUE(QDir(base.file("cwd")).isEmpty());
}

// Each test runs twice, named Default (XDG_DATA_HOME unset) and XdgDataHome.
INSTANTIATE_TEST_SUITE_P(DataHome, TrashOfAFreshUser, ::testing::Values(nullptr, "xdg/data"),
                         [](const auto& info) { return info.param ? "XdgDataHome" : "Default"; });

}  // namespace
