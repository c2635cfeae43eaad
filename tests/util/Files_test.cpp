#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QThread>
#include <thread>

#include "platform/SpecialFolders.h"
#include "support/FileContent.h"
#include "support/ScopedEnv.h"
#include "support/ScopedUmask.h"
#include "support/TempDir.h"
#include "util/Files.h"

namespace {

// A second process that keeps a file open, or runs it, until the test ends.
class OtherProcess {
  public:
    // Starts program with the arguments and waits until it prints its first line.
    OtherProcess(
        const QString& program, const QStringList& arguments,
        const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment()) {
        process_.setProcessEnvironment(environment);
        process_.start(program, arguments);
        started_ = process_.waitForStarted(10000);
    }
    // Holds file open for reading from a shell.
    static QStringList holding(const QString& file) {
        return {"-c", "exec 3<\"$1\"; echo ready; exec sleep 60", "sh", file};
    }
    // Waits for the line "ready".
    bool ready() {
        while (started_ && !process_.canReadLine())
            if (!process_.waitForReadyRead(10000)) return false;
        return started_ && process_.readLine().trimmed() == "ready";
    }
    bool started() const { return started_; }
    // True once the process has the file at path mapped into memory (within ten seconds).
    bool maps(const QString& path) const {
        const QDeadlineTimer deadline(10000);
        do {
            if (readFile(QStringLiteral("/proc/%1/maps").arg(process_.processId()))
                    .contains(QFile::encodeName(path)))
                return true;
            QThread::msleep(10);
        } while (!deadline.hasExpired());
        return false;
    }
    ~OtherProcess() {
        process_.kill();
        process_.waitForFinished(10000);
    }

  private:
    QProcess process_;
    bool started_ = false;
};

class Files : public ::testing::Test {
  protected:
    TempDir dir;
};

TEST_F(Files, ProgramFilesIsOptWhereWritableElseBelowHome) {
    const ScopedEnv home("HOME", QFile::encodeName(dir.file("home")));
    QDir().mkpath(dir.file("home"));
    platform::SpecialFolders::setSystemRoot(dir.file("root"));
    EXPECT_EQ(GetSpecialFolder("CSIDL_PROGRAM_FILES"), dir.file("home/.local/opt"));
    EXPECT_TRUE(QFileInfo(dir.file("home/.local/opt")).isDir()) << "created on demand";
    QDir().mkpath(dir.file("root/opt"));
    if (::access(QFile::encodeName(dir.file("root/opt")).constData(), W_OK) == 0) {
        EXPECT_EQ(GetSpecialFolder("CSIDL_PROGRAM_FILES"), dir.file("root/opt"));
    }
    platform::SpecialFolders::setSystemRoot(QString());
    if (::access("/opt", W_OK) == 0) {
        EXPECT_EQ(GetSpecialFolder("CSIDL_PROGRAM_FILES"), "/opt");
    }
    EXPECT_EQ(GetSpecialFolder("CSIDL_FONTS"), "");
    EXPECT_EQ(GetSpecialFolder("csidl_program_files"), "");
}

TEST_F(Files, EnsureFileDirectoryCreatesMissingLevels) {
    QDir().mkpath(dir.file("C"));
    ASSERT_TRUE(writeFile(dir.file("C/datei"), "x"));
    struct Case {
        QString path;
        bool answer;
        QString existsAfter;
    } cases[] = {
        {"", true, ""},
        {"setup.inf", false, ""},
        {dir.file("C/Korvana/etc/settings.dat"), true, dir.file("C/Korvana/etc")},
        {dir.file("C/Korvana/etc/other.dat"), true, dir.file("C/Korvana/etc")},
        {dir.file("C/Neu/"), true, dir.file("C/Neu")},
        {dir.file("C/datei/unter/x.txt"), false, ""},
        {"/x.txt", true, "/"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EnsureFileDirectory(c.path), c.answer) << c.path.toStdString();
        if (!c.existsAfter.isEmpty()) {
            EXPECT_TRUE(QFileInfo(c.existsAfter).isDir()) << c.path.toStdString();
        }
    }
    EXPECT_EQ(readFile(dir.file("C/datei")), "x");
}

TEST_F(Files, CopyFileSharedCopiesTheWholeFileAndItsPermissions) {
    QByteArray big(200000, '\0');
    for (int i = 0; i < big.size(); ++i) big[i] = char(i * 7);
    ASSERT_TRUE(writeFile(dir.file("big"), big));
    ASSERT_TRUE(writeFile(dir.file("empty"), ""));
    ASSERT_TRUE(writeFile(dir.file("program"), "#!/bin/sh\n"));
    QFile::setPermissions(dir.file("program"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    ASSERT_TRUE(writeFile(dir.file("target"), QByteArray(300000, 'x')));

    EXPECT_TRUE(CopyFileShared(dir.file("big"), dir.file("target")));
    EXPECT_EQ(readFile(dir.file("target")), big) << "a longer old target is cut";
    EXPECT_TRUE(CopyFileShared(dir.file("empty"), dir.file("copy-of-empty")));
    EXPECT_EQ(readFile(dir.file("copy-of-empty")), "");
    EXPECT_TRUE(CopyFileShared(dir.file("program"), dir.file("uninstall.exe")));
    EXPECT_TRUE(QFileInfo(dir.file("uninstall.exe")).isExecutable());

    EXPECT_FALSE(CopyFileShared(dir.file("missing"), dir.file("t2")));
    EXPECT_FALSE(QFileInfo::exists(dir.file("t2")));
    EXPECT_FALSE(CopyFileShared(dir.file("big"), dir.file("no/such/dir/t")));
    EXPECT_FALSE(CopyFileShared(dir.file("big"), dir.file("./big")));
    EXPECT_EQ(readFile(dir.file("big")), big) << "copying a file onto itself loses nothing";
}

// A copy has its mode before its first byte: the copy of a file of its owner's alone is never
// open to others, not even while it is written (the source here is a FIFO, so the copy waits in
// the middle until the test has looked), and an existing target is restricted before it is
// overwritten. A mode given to the copy is the one it gets, whatever the umask.
TEST_F(Files, ACopyHasTheSourcesModeFromItsFirstByte) {
    const ScopedUmask umask(022);
    struct Case {
        const char* target;
        const char* existing;  // content of a target that is there already (0644), or none
    };
    for (const Case& c : {Case{"new-settings.dat", nullptr}, Case{"old-settings.dat", "old"}}) {
        const QString source = dir.file(QStringLiteral("settings-%1.fifo").arg(c.target));
        const QString target = dir.file(c.target);
        ASSERT_EQ(::mkfifo(QFile::encodeName(source).constData(), 0600), 0);
        if (c.existing) {
            ASSERT_TRUE(writeFile(target, c.existing));
        }
        // Opened for reading and writing, the FIFO does not wait for the copy to open it; the
        // copy reads the first line and then waits for more until it is closed here.
        int fifo = ::open(QFile::encodeName(source).constData(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(fifo, 0);
        ASSERT_EQ(::write(fifo, "PASSWORT=geheim\n", 16), 16);
        bool copied = false;
        std::thread copier([&] { copied = CopyFileShared(source, target); });
        const auto finish = qScopeGuard([&] {
            if (fifo >= 0) ::close(fifo);
            if (copier.joinable()) copier.join();
        });
        const QDeadlineTimer deadline(10000);
        while (QFileInfo(target).size() != 16 && !deadline.hasExpired()) QThread::msleep(1);
        EXPECT_EQ(QFileInfo(target).size(), 16) << c.target;
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(target).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u) << c.target << " is being written";
        ::close(fifo);
        fifo = -1;
        copier.join();
        EXPECT_TRUE(copied) << c.target;
        EXPECT_EQ(readFile(target), "PASSWORT=geheim\n");
    }

    ASSERT_TRUE(writeFile(dir.file("korvana.exe"), "program"));
    ASSERT_TRUE(CopyFileShared(dir.file("korvana.exe"), dir.file("saved.exe"), 0700));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(dir.file("saved.exe")).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_TRUE(CopyFileShared(dir.file("saved.exe"), dir.file("korvana.exe"), 0755));
    ASSERT_EQ(::stat(QFile::encodeName(dir.file("korvana.exe")).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0755u) << "bits the umask takes are given back";
}

TEST_F(Files, CopyFileExclusiveFailsWhileAnotherProcessHoldsTheSource) {
    ASSERT_TRUE(writeFile(dir.file("korvana.dll"), "library"));
    {
        OtherProcess holder("/bin/sh", OtherProcess::holding(dir.file("korvana.dll")));
        ASSERT_TRUE(holder.ready());
        EXPECT_FALSE(CopyFileExclusive(dir.file("korvana.dll"), dir.file("backup.dll")));
        EXPECT_TRUE(CopyFileShared(dir.file("korvana.dll"), dir.file("shared.dll")));
        EXPECT_EQ(readFile(dir.file("shared.dll")), "library");
    }
    EXPECT_TRUE(CopyFileExclusive(dir.file("korvana.dll"), dir.file("backup.dll")));
    EXPECT_EQ(readFile(dir.file("backup.dll")), "library");
}

TEST_F(Files, CopyFileExclusiveFailsWhileTheProgramRuns) {
    ASSERT_TRUE(QFile::copy("/bin/sleep", dir.file("korvana.exe")));
    {
        OtherProcess running(dir.file("korvana.exe"), {"60"});
        ASSERT_TRUE(running.started());
        EXPECT_FALSE(CopyFileExclusive(dir.file("korvana.exe"), dir.file("saved.exe")));
    }
    EXPECT_TRUE(CopyFileExclusive(dir.file("korvana.exe"), dir.file("saved.exe")));
    EXPECT_TRUE(QFileInfo(dir.file("saved.exe")).isExecutable());
}

TEST_F(Files, CopyFileExclusiveFailsWhileALibraryIsLoaded) {
    // A copy of a library this test runs with, loaded into a second process that has no open
    // descriptor of it: only the memory map shows that it is in use.
    QString library;
    for (const QByteArray& line : readFile("/proc/self/maps").split('\n'))
        if (line.contains("/libz.so")) library = QFile::decodeName(line.mid(line.indexOf('/')));
    ASSERT_FALSE(library.isEmpty()) << "zlib is not loaded";
    ASSERT_TRUE(QFile::copy(library, dir.file("libkorvana.so")));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("LD_PRELOAD", dir.file("libkorvana.so"));
    {
        OtherProcess running("/bin/sleep", {"60"}, environment);
        ASSERT_TRUE(running.started());
        ASSERT_TRUE(running.maps(dir.file("libkorvana.so")));
        EXPECT_FALSE(CopyFileExclusive(dir.file("libkorvana.so"), dir.file("saved.so")));
    }
    EXPECT_TRUE(CopyFileExclusive(dir.file("libkorvana.so"), dir.file("saved.so")));
}

// Temporary names lie in a folder of this account alone (mode 0700, whatever the umask), made
// below the temporary directory; one that was removed or opened to others is replaced.
TEST_F(Files, MakeTempFileNameGivesFreshNamesInAPrivateTempFolder) {
    const ScopedUmask umask(022);
    const ScopedEnv tmp("TMPDIR", QFile::encodeName(dir.path()));
    QString first, second;
    ASSERT_TRUE(MakeTempFileName(first, "PSQ"));
    ASSERT_TRUE(MakeTempFileName(second, "PSQ"));
    EXPECT_NE(first, second);
    const QString folder = QFileInfo(first).path();
    EXPECT_EQ(QFileInfo(folder).path(), dir.path());
    EXPECT_TRUE(QFileInfo(folder).fileName().startsWith("korvana-")) << folder.toStdString();
    struct stat st {};
    ASSERT_EQ(::lstat(QFile::encodeName(folder).constData(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_uid, ::geteuid());
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    const QRegularExpression form("^" + QRegularExpression::escape(folder) +
                                  "/PSQ[0-9A-F]{1,4}\\.tmp$");
    EXPECT_TRUE(form.match(first).hasMatch()) << first.toStdString();
    EXPECT_TRUE(form.match(second).hasMatch()) << second.toStdString();
    EXPECT_FALSE(QFileInfo::exists(first));
    EXPECT_FALSE(QFileInfo::exists(second));

    QString cut;
    ASSERT_TRUE(MakeTempFileName(cut, "Korvana"));
    EXPECT_TRUE(QFileInfo(cut).fileName().startsWith("Kor")) << cut.toStdString();
    EXPECT_FALSE(QFileInfo(cut).fileName().startsWith("Korv")) << cut.toStdString();

    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
    QString again;
    ASSERT_TRUE(MakeTempFileName(again, "PSQ"));
    EXPECT_NE(QFileInfo(again).path(), folder) << "a folder opened to others is not used";
    ASSERT_TRUE(QDir(QFileInfo(again).path()).removeRecursively());
    ASSERT_TRUE(MakeTempFileName(again, "PSQ"));
    EXPECT_TRUE(QFileInfo(QFileInfo(again).path()).isDir()) << "a removed folder is made anew";

    const ScopedEnv gone("TMPDIR", QFile::encodeName(dir.file("gone")));
    QString kept = "unchanged";
    EXPECT_FALSE(MakeTempFileName(kept, "PSQ"));
    EXPECT_EQ(kept, "unchanged");
}

// Work files are claimed beside their target under names of their own, never a file that is
// there: two for the same target differ.
TEST_F(Files, CreateWorkFileClaimsAFreshFileBesideTheTarget) {
    const QString target = dir.file("Programm/korvana.exe");
    ASSERT_TRUE(QDir().mkpath(dir.file("Programm")));
    ASSERT_TRUE(writeFile(target, "alt"));
    const QString first = CreateWorkFile(target);
    const QString second = CreateWorkFile(target);
    EXPECT_NE(first, second);
    for (const QString& work : {first, second}) {
        EXPECT_EQ(QFileInfo(work).absolutePath(), QFileInfo(target).absolutePath());
        EXPECT_TRUE(QFileInfo(work).fileName().startsWith(".korvana.exe.")) << work.toStdString();
        EXPECT_EQ(readFile(work), "");
    }
    EXPECT_EQ(readFile(target), "alt");
    // A name as long as a file system allows still gets a work file.
    EXPECT_FALSE(CreateWorkFile(dir.file("Programm/") + QString(255, 'n')).isEmpty());
    EXPECT_TRUE(CreateWorkFile(dir.file("fehlt/korvana.exe")).isEmpty());
}

TEST_F(Files, DeleteDirectoryTreeMovesTheTreeToTheTrash) {
    const ScopedEnv home("HOME", QFile::encodeName(dir.file("home")));
    const ScopedEnv data("XDG_DATA_HOME", QByteArray());
    QDir().mkpath(dir.file("home"));
    QDir().mkpath(dir.file("Programm/Sicherung/etc"));
    ASSERT_TRUE(writeFile(dir.file("Programm/Sicherung/etc/settings.dat"), "s"));
    EXPECT_TRUE(DeleteDirectoryTree(dir.file("Programm/Sicherung")));
    EXPECT_FALSE(QFileInfo::exists(dir.file("Programm/Sicherung")));
    EXPECT_EQ(readFile(dir.file("home/.local/share/Trash/files/Sicherung/etc/settings.dat")), "s");
    EXPECT_FALSE(DeleteDirectoryTree(dir.file("Programm/Sicherung")));
}

}  // namespace
