// The account that gets rights on the database folder: a running server counts only where root
// put its program and it does not run under a person's account; a copy of some program under the
// server's name, started by another account, is never chosen. Acts as root and as the ordinary
// account "korvsetup" (created when missing) and the server's account "firebird".

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/FolderAccess.h"
#include "platform/ProcessTable.h"
#include "support/TempDir.h"

namespace {

// An ordinary account of the machine, created when missing.
const passwd* OrdinaryAccount(const char* name = "korvsetup") {
    if (!::getpwnam(name))
        QProcess::execute("useradd", {"--no-create-home", "--shell", "/usr/sbin/nologin", name});
    return ::getpwnam(name);
}

// A copy of sleep at path, run by account for a while; stopped when it goes.
class SleepingCopy {
  public:
    SleepingCopy(const QString& path, const passwd& account) {
        if (!QFile::copy("/usr/bin/sleep", path) ||
            !QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                             QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                                             QFile::ExeOther))
            return;
        const QString uid = QString::number(account.pw_uid), gid = QString::number(account.pw_gid);
        process_.start("setpriv",
                       {"--reuid=" + uid, "--regid=" + gid, "--clear-groups", path, "30"});
        if (!process_.waitForStarted(5000)) return;
        // setpriv becomes the program itself.
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 5000 &&
               platform::ProcessTable::executablePath(process_.processId()) != path)
            QThread::msleep(20);
        running_ = platform::ProcessTable::executablePath(process_.processId()) == path;
    }
    ~SleepingCopy() {
        process_.kill();
        process_.waitForFinished(5000);
    }
    SleepingCopy(const SleepingCopy&) = delete;
    SleepingCopy& operator=(const SleepingCopy&) = delete;
    bool running() const { return running_; }

  private:
    QProcess process_;
    bool running_ = false;
};

// A folder that only root may change, on a path of such folders (removed at the end).
class RootFolder {
  public:
    RootFolder() : path_(QStringLiteral("/run/korv-test-%1").arg(::getpid())) {
        QDir().mkpath(path_);
        QFile::setPermissions(path_, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                         QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                                         QFile::ExeOther);
    }
    ~RootFolder() { QDir(path_).removeRecursively(); }
    RootFolder(const RootFolder&) = delete;
    RootFolder& operator=(const RootFolder&) = delete;
    QString file(const QString& name) const { return path_ + '/' + name; }

  private:
    QString path_;
};

TEST(ServerAccount, OnlyARootProgramOfNoPersonCounts) {
    ASSERT_EQ(::geteuid(), 0u) << "this test starts programs as other accounts";
    // getpwnam answers in one buffer: the entries are copied (only the ids are used).
    const passwd* found = OrdinaryAccount();
    ASSERT_NE(found, nullptr);
    const passwd person = *found;
    found = ::getpwnam("firebird");
    ASSERT_NE(found, nullptr) << "the Firebird server's account is missing";
    const passwd server = *found;
    const uid_t personUid = person.pw_uid;
    TempDir userDir;
    ASSERT_TRUE(QFile::setPermissions(
        userDir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ExeOther));
    RootFolder rootDir;

    {
        // The case of the report: a copy of sleep named firebird, started by another account.
        const QString program = userDir.file("firebird");
        SleepingCopy copy(program, person);
        ASSERT_TRUE(copy.running());
        ASSERT_EQ(::chown(QFile::encodeName(program).constData(), personUid, person.pw_gid), 0);
        const auto account = platform::serverAccount({"firebird"}, "firebird");
        ASSERT_TRUE(account.has_value());
        EXPECT_NE(account->uid, personUid);
        EXPECT_EQ(account->name.toStdString(), "firebird");
    }

    // A name of its own, so that a real server does not answer; the fallback tells when the
    // running copy was passed over.
    struct Case {
        const char* name;
        bool rootFolder;
        const passwd* runner;
        const char* expected;
    };
    const Case cases[] = {
        {"in a folder below /tmp, run by the server's account", false, &server, "daemon"},
        {"in a root folder, run by a person", true, &person, "daemon"},
        {"in a root folder, run by the server's account", true, &server, "firebird"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString program =
            (c.rootFolder ? rootDir.file("korvfbprobe") : userDir.file("korvfbprobe"));
        QFile::remove(program);
        SleepingCopy copy(program, *c.runner);
        ASSERT_TRUE(copy.running());
        const auto account = platform::serverAccount({"korvfbprobe"}, "daemon");
        ASSERT_TRUE(account.has_value());
        EXPECT_EQ(account->name.toStdString(), c.expected);
    }
}

// The way to an installation directory, judged for a user: ordinary users 1000 (anna) and 1001
// (bob), root 0. The first folder is the target unless the case says it is still to be created.
TEST(JudgeFolderChain, OnlyFoldersNoOtherAccountMayChange) {
    using platform::FolderFacts;
    using platform::FolderSafety;
    const auto folder = [](const char* path, uid_t owner, mode_t mode) {
        FolderFacts f;
        f.path = path;
        f.owner = owner;
        f.mode = S_IFDIR | mode;
        return f;
    };
    const auto privateGroup = [](FolderFacts f, bool acl = false) {
        f.ownersGroup = true;
        f.extendedAcl = acl;
        return f;
    };
    const auto link = [](const char* path, uid_t owner) {
        FolderFacts f;
        f.path = path;
        f.owner = owner;
        f.mode = S_IFLNK | 0777;
        f.symlink = true;
        return f;
    };
    const FolderFacts root = folder("/", 0, 0755), home = folder("/home", 0, 0755),
                      annasHome = folder("/home/anna", 1000, 0750), tmp = folder("/tmp", 0, 01777),
                      opt = folder("/opt", 0, 0755);
    struct Case {
        const char* name;
        uid_t user;
        std::vector<FolderFacts> chain;
        bool firstIsTarget;
        FolderSafety safety;
        const char* folder;  // the deciding folder; empty when safe
    };
    const Case cases[] = {
        {"own folder in the home",
         1000,
         {folder("/home/anna/K", 1000, 0755), annasHome, home, root},
         true,
         FolderSafety::Safe,
         ""},
        {"own folder writable by all",
         1000,
         {folder("/home/anna/K", 1000, 0777), annasHome, home, root},
         true,
         FolderSafety::OthersMayChange,
         "/home/anna/K"},
        {"own folder writable by all, sticky",
         1000,
         {folder("/home/anna/K", 1000, 01777), annasHome, home, root},
         true,
         FolderSafety::OthersMayChange,
         "/home/anna/K"},
        {"own folder writable by the owner's own group",
         1000,
         {privateGroup(folder("/home/anna/K", 1000, 0775)), annasHome, home, root},
         true,
         FolderSafety::Safe,
         ""},
        {"own folder writable by a shared group",
         1000,
         {folder("/home/anna/K", 1000, 0775), annasHome, home, root},
         true,
         FolderSafety::OthersMayChange,
         "/home/anna/K"},
        {"own group, with ACL entries for others",
         1000,
         {privateGroup(folder("/home/anna/K", 1000, 0775), true), annasHome, home, root},
         true,
         FolderSafety::OthersMayChange,
         "/home/anna/K"},
        {"below a folder writable by all, without sticky bit",
         1000,
         {folder("/srv/share/K", 1000, 0755), folder("/srv/share", 0, 0777),
          folder("/srv", 0, 0755), root},
         true,
         FolderSafety::OthersMayChange,
         "/srv/share"},
        {"own folder below /tmp",
         1000,
         {folder("/tmp/K", 1000, 0755), tmp, root},
         true,
         FolderSafety::Safe,
         ""},
        {"below a sticky folder of another person",
         1000,
         {folder("/tmp/bob/K", 1000, 0755), folder("/tmp/bob", 1001, 01777), tmp, root},
         true,
         FolderSafety::OthersMayChange,
         "/tmp/bob"},
        {"below a folder of another person",
         1000,
         {folder("/srv/bob/K", 1000, 0755), folder("/srv/bob", 1001, 0755), folder("/srv", 0, 0755),
          root},
         true,
         FolderSafety::OthersMayChange,
         "/srv/bob"},
        {"through a link of another person",
         1000,
         {folder("/home/anna/K", 1000, 0755), link("/home/anna/link", 1001), annasHome, home, root},
         true,
         FolderSafety::OthersMayChange,
         "/home/anna/link"},
        {"through a link of root",
         1000,
         {folder("/home/anna/K", 1000, 0755), link("/home/anna/link", 0), annasHome, home, root},
         true,
         FolderSafety::Safe,
         ""},
        {"a person in a folder of root",
         1000,
         {folder("/opt/Korvana", 0, 0755), opt, root},
         true,
         FolderSafety::NotOwned,
         "/opt/Korvana"},
        {"a person in a folder of another person",
         1000,
         {folder("/home/bob/K", 1001, 0755), folder("/home/bob", 1001, 0755), home, root},
         true,
         FolderSafety::NotOwned,
         "/home/bob/K"},
        {"a person, to be created below /tmp", 1000, {tmp, root}, false, FolderSafety::Safe, ""},
        {"a person, to be created in the home",
         1000,
         {annasHome, home, root},
         false,
         FolderSafety::Safe,
         ""},
        {"a person, to be created below a folder writable by all",
         1000,
         {folder("/srv/share", 0, 0777), folder("/srv", 0, 0755), root},
         false,
         FolderSafety::OthersMayChange,
         "/srv/share"},
        {"root in /opt",
         0,
         {folder("/opt/Korvana", 0, 0755), opt, root},
         true,
         FolderSafety::Safe,
         ""},
        {"root, to be created in /opt", 0, {opt, root}, false, FolderSafety::Safe, ""},
        {"root in a folder of root's group",
         0,
         {privateGroup(folder("/opt/Korvana", 0, 0775)), opt, root},
         true,
         FolderSafety::Safe,
         ""},
        {"root in a folder of a person",
         0,
         {folder("/home/anna/K", 1000, 0755), annasHome, home, root},
         true,
         FolderSafety::OthersMayChange,
         "/home/anna/K"},
        {"root below a folder writable by all",
         0,
         {folder("/srv/share/K", 0, 0755), folder("/srv/share", 0, 0777), folder("/srv", 0, 0755),
          root},
         true,
         FolderSafety::OthersMayChange,
         "/srv/share"},
        // Above the first folder of root that no other account may write nothing is asked.
        {"root, above a closed folder of root",
         0,
         {folder("/mnt/data/K", 0, 0755), folder("/mnt/data", 0, 0755), folder("/mnt", 0, 0777),
          root},
         true,
         FolderSafety::Safe,
         ""},
    };
    for (const Case& c : cases) {
        const platform::FolderVerdict verdict =
            platform::JudgeFolderChain(c.user, c.chain, c.firstIsTarget);
        EXPECT_EQ(verdict.safety, c.safety) << c.name;
        EXPECT_EQ(verdict.folder.toStdString(), c.folder) << c.name;
    }
}

// Real folders, judged for this process (root): a folder writable by all, and one below such a
// folder, are refused, also through a link and before they exist; below a sticky folder writable
// by all a folder of root's own is taken, and so is a new folder in /opt.
TEST(JudgeFolderForWriting, RealFolders) {
    ASSERT_EQ(::geteuid(), 0u) << "the folders of root are judged";
    TempDir dir;
    const auto make = [&dir](const char* name, QFile::Permissions mode) {
        const QString path = dir.file(name);
        return QDir().mkpath(path) && QFile::setPermissions(path, mode);
    };
    const QFile::Permissions open = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                    QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                    QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
    const QFile::Permissions closed = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                      QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                                      QFile::ExeOther;
    ASSERT_TRUE(make("offen", open));
    ASSERT_TRUE(make("offen/Korvana", closed));
    ASSERT_TRUE(make("klebrig", open));
    ASSERT_EQ(::chmod(QFile::encodeName(dir.file("klebrig")).constData(), 01777), 0);
    ASSERT_TRUE(make("klebrig/Korvana", closed));
    ASSERT_TRUE(QFile::link(dir.file("offen/Korvana"), dir.file("verweis")));
    const struct {
        QString folder;
        platform::FolderSafety safety;
        QString deciding;
    } cases[] = {
        {dir.file("offen"), platform::FolderSafety::OthersMayChange, dir.file("offen")},
        {dir.file("offen/Korvana/"), platform::FolderSafety::OthersMayChange, dir.file("offen")},
        {dir.file("offen/neu/Korvana"), platform::FolderSafety::OthersMayChange, dir.file("offen")},
        {dir.file("verweis"), platform::FolderSafety::OthersMayChange, dir.file("offen")},
        {dir.file("klebrig/Korvana"), platform::FolderSafety::Safe, QString()},
        {"/opt/korv-test-nicht-da/Korvana/", platform::FolderSafety::Safe, QString()},
    };
    for (const auto& c : cases) {
        const platform::FolderVerdict verdict = platform::JudgeFolderForWriting(c.folder);
        EXPECT_EQ(verdict.safety, c.safety) << c.folder.toStdString();
        EXPECT_EQ(verdict.folder, c.deciding) << c.folder.toStdString();
    }
}

// The verdict on folder for account, judged in a child process that runs as it; -1 when the child
// could not judge.
int JudgedAs(const passwd& account, const QString& folder) {
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setgid(account.pw_gid) != 0 ||
            ::setuid(account.pw_uid) != 0)
            ::_exit(99);
        ::_exit(static_cast<int>(platform::JudgeFolderForWriting(folder).safety));
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
        WEXITSTATUS(status) == 99)
        return -1;
    return WEXITSTATUS(status);
}

// Real folders, judged for an ordinary account: its own folder (and a folder still to be made in
// it) is taken, a folder of root's is not its own.
TEST(JudgeFolderForWriting, RealFoldersOfAnOrdinaryAccount) {
    ASSERT_EQ(::geteuid(), 0u) << "the test becomes an ordinary account";
    const passwd* found = OrdinaryAccount();
    ASSERT_NE(found, nullptr);
    const passwd person = *found;
    TempDir dir;
    const QFile::Permissions closed = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                      QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                                      QFile::ExeOther;
    ASSERT_TRUE(QFile::setPermissions(dir.path(), closed));
    ASSERT_TRUE(QDir().mkpath(dir.file("eigen")) && QDir().mkpath(dir.file("root")));
    ASSERT_EQ(
        ::chown(QFile::encodeName(dir.file("eigen")).constData(), person.pw_uid, person.pw_gid), 0);
    EXPECT_EQ(JudgedAs(person, dir.file("eigen")), int(platform::FolderSafety::Safe));
    EXPECT_EQ(JudgedAs(person, dir.file("eigen/neu/Korvana")), int(platform::FolderSafety::Safe));
    EXPECT_EQ(JudgedAs(person, dir.file("root")), int(platform::FolderSafety::NotOwned));
    // Its own folder, opened to all.
    ASSERT_TRUE(QFile::setPermissions(dir.file("eigen"), closed | QFile::WriteOther));
    EXPECT_EQ(JudgedAs(person, dir.file("eigen")), int(platform::FolderSafety::OthersMayChange));
}

}  // namespace
