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

#include <pwd.h>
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

}  // namespace
