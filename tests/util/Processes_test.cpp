/*
 * Tests process lookup and launch against real processes. FindRunningProgram is checked with
 * renamed copies of sleep, and StartProgram with small shell scripts that report their arguments,
 * working directory, descriptors and session into a file. Each script writes a .part file and
 * renames it, and the test polls for the final name, so it never reads half-written output.
 * RunningCopy owns each started copy and kills and waits for it when its scope closes, which gives
 * the not-found checks after each scope their meaning. Reaping is judged by watching /proc until
 * the pid's entry disappears.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <QUuid>

#include "support/FileContent.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"
#include "util/Processes.h"
#include "util/StringList.h"

namespace {

// A name no other process on this machine runs under.
QString uniqueProgramName() {
    // Eight hex digits from a fresh UUID keep the name unique. The mixed-case prefix and suffix
    // mean toUpper and toLower give names that really differ from the original, so the
    // case-insensitive lookup is exercised.
    return "KorvTest" + QUuid::createUuid().toString(QUuid::Id128).left(8) + ".Exe";
}

// A copy of sleep under the given path, started; killed at the end of the test.
class RunningCopy {
  public:
    explicit RunningCopy(const QString& path) {
        QDir().mkpath(QFileInfo(path).path());
        // Copying the binary gives the process an executable whose file name is the unique name
        // the lookup searches for.
        QFile::copy("/bin/sleep", path);
        // Sleeping 60 seconds keeps the copy alive far longer than any check needs; the destructor
        // ends it.
        process_.start(path, {"60"});
        process_.waitForStarted(10000);
    }
    ~RunningCopy() {
        // Killing and then waiting also reaps the child, so once the scope closes the name must no
        // longer be found.
        process_.kill();
        process_.waitForFinished(10000);
    }
    // Returned as text because FindRunningProgram answers with a string, "-1" when nothing
    // matches.
    QString pid() const { return QString::number(process_.processId()); }

  private:
    QProcess process_;
};

// True once the process is gone from the process table, reaped by its parent.
bool reapedWithin(qint64 pid, int ms) {
    const QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) {
        // A zombie keeps its /proc entry until its parent waits for it, so the entry vanishing
        // means the child was reaped and not merely ended.
        if (!QFileInfo::exists(QStringLiteral("/proc/%1").arg(pid))) return true;
        QThread::msleep(20);
    }
    return false;
}

TEST(FindRunningProgram, FindsTheProgramByFileNameInAnyLetterCase) {
    TempDir dir;
    const QString name = uniqueProgramName();
    // Before any copy starts, the unique name must match nothing.
    EXPECT_EQ(FindRunningProgram(name), "-1");
    QString firstPid;
    {
        const RunningCopy first(dir.file("a/" + name));
        firstPid = first.pid();
        EXPECT_EQ(FindRunningProgram(name), first.pid());
        EXPECT_EQ(FindRunningProgram(name.toUpper()), first.pid());
        EXPECT_EQ(FindRunningProgram(name.toLower()), first.pid());
        // A name with a directory part matches nothing, even though the copy runs from a path
        // ending in it.
        EXPECT_EQ(FindRunningProgram("a/" + name), "-1") << "only the file name counts";
        {
            const RunningCopy second(dir.file("b/" + name));
            const QString found = FindRunningProgram(name);
            EXPECT_TRUE(found == first.pid() || found == second.pid());
            // With two copies under the same name, the expected answer is the numerically larger
            // pid.
            EXPECT_EQ(found, QString::number(
                                 std::max(first.pid().toLongLong(), second.pid().toLongLong())))
                << "the last one in the list wins";
        }
        // Removing the executable checks that the match does not depend on the file still existing
        // on disk.
        QFile::remove(dir.file("a/" + name));
        EXPECT_EQ(FindRunningProgram(name), first.pid())
            << "still running after its file was removed";
    }
    // Both scopes have closed, so both copies are killed and reaped; an empty name also finds
    // nothing.
    EXPECT_EQ(FindRunningProgram(name), "-1");
    EXPECT_EQ(FindRunningProgram(""), "-1");
}

TEST(StartProgram, StartsWithTheItemsOfTheArgumentTextAndReapsTheProgram) {
    TempDir dir;
    const QString script = dir.file("installer.sh");
    // The script prints each argument on its own line and then its working directory. It sleeps a
    // second so it is still running when StartProgram returns.
    ASSERT_TRUE(writeFile(
        script,
        "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$KORV_OUT.part\"; pwd >> \"$KORV_OUT.part\"\n"
        "mv \"$KORV_OUT.part\" \"$KORV_OUT\"; sleep 1\n"));
    QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const ScopedEnv out("KORV_OUT", QFile::encodeName(dir.file("args.txt")));

    // Both outputs start at 77 so the test can see that StartProgram overwrote them.
    qint64 thread = 77, process = 77;
    // The argument text splits on blanks and commas, with double quotes grouping. The sample
    // yields five items: /SP-, /VERYSILENT, the quoted /DIR=... with its space and comma, eins and
    // zwei. Surrounding blanks give no empty items. With an empty third argument, pwd reports the
    // test's own current directory.
    const qint64 handle =
        StartProgram(script, " /SP-,/VERYSILENT  \"/DIR=C:\\Program Files\\x, y\" eins,zwei ", "",
                     thread, process);
    ASSERT_GT(handle, 0);
    // The returned handle is the child's pid, and both out parameters receive that same number.
    EXPECT_EQ(process, handle);
    EXPECT_EQ(thread, handle);
    const QDeadlineTimer deadline(10000);
    while (!QFileInfo::exists(dir.file("args.txt")) && !deadline.hasExpired()) QThread::msleep(20);
    EXPECT_EQ(readFile(dir.file("args.txt")),
              "/SP-\n/VERYSILENT\n/DIR=C:\\Program Files\\x, y\neins\nzwei\n" +
                  QFile::encodeName(QDir::currentPath()) + "\n");
    // The script ends a second after StartProgram returned, so this checks that the reaping still
    // happens afterwards.
    EXPECT_TRUE(reapedWithin(handle, 10000)) << "no zombie stays behind";
}

TEST(StartProgram, TheProgramRunsInASessionOfItsOwnWithoutOurOpenFiles) {
    TempDir dir;
    // Opened without O_CLOEXEC, so this descriptor would survive exec in any child unless the
    // child side closes it.
    const int fd =
        ::open(QFile::encodeName(dir.file("open.txt")).constData(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(fd, 3);
    // The script records three things: whether the descriptor number is still open, field 6 of
    // /proc/$$/stat (the session id), and where descriptors 0 to 2 point. A session id equal to
    // the pid means the child leads its own session.
    const QString script =
        QStringLiteral(
            "s=$(readlink /proc/$$/fd/0 /proc/$$/fd/1 /proc/$$/fd/2); "
            "if [ -e /proc/$$/fd/%1 ]; then echo inherited; else echo closed; fi > %2.part; "
            "cut -d' ' -f6 /proc/$$/stat >> %2.part; echo \"$s\" >> %2.part; mv %2.part %2; "
            "sleep 1")
            .arg(fd)
            .arg(dir.file("out.txt"));
    qint64 thread = 0, process = 0;
    const qint64 pid =
        StartProgram("/bin/sh", StringList{"-c", script}.commaText(), "", thread, process);
    ::close(fd);
    ASSERT_GT(pid, 0);
    const QDeadlineTimer deadline(10000);
    while (!QFileInfo::exists(dir.file("out.txt")) && !deadline.hasExpired()) QThread::msleep(20);
    EXPECT_EQ(readFile(dir.file("out.txt")),
              "closed\n" + QByteArray::number(pid) + "\n/dev/null\n/dev/null\n/dev/null\n")
        << "no inherited descriptors, standard streams on /dev/null, a session of its own";
    EXPECT_TRUE(reapedWithin(pid, 10000));
}

TEST(StartProgram, AnswersMinusOneWhenTheProgramDidNotRun) {
    TempDir dir;
    struct Case {
        QString program;
        const char* why;
    } cases[] = {
        {"/bin/true", "ends at once"},
        {dir.file("missing.exe"), "does not exist"},
        {dir.path(), "a directory"},
        {"", "no program"},
    };
    for (const Case& c : cases) {
        qint64 thread = 77, process = 77;
        // Each case must answer -1 and leave both out parameters at 77; a program that exits at
        // once counts as not having run.
        EXPECT_EQ(StartProgram(c.program, "/SP-", "", thread, process), -1) << c.why;
        EXPECT_EQ(thread, 77) << c.why;
        EXPECT_EQ(process, 77) << c.why;
    }
}

}  // namespace
