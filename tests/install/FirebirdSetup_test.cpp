// The Firebird server's installer and the folder of a new database file, which the server, running
// under its own account, must be able to create.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <pwd.h>
#include <unistd.h>

#include "install/FirebirdSetup.h"
#include "platform/FolderAccess.h"
#include "support/InstallFixture.h"
#include "ui/FMoxMessageDlg.h"

namespace {

// StartFirebirdSetup must launch the installer found in the given folder with a fixed argument
// list and return before that installer ends; the script sleeps 0.3 s before it writes, which is
// what lets the early return be seen.
TEST(FirebirdSetup, TheInstallerGetsItsArgumentsAndIsNotWaitedFor) {
    TempDir dir;
    const QString installDir = dir.file("Korvana") + "/";
    const QString record = dir.file("arguments.txt");
    // A stand-in installer that writes one argument a line, after a moment.
    ASSERT_TRUE(
        writeFile(installDir + "firebirdserver1-5.exe",
                  "#!/bin/sh\nsleep 0.3\nprintf '%s\\n' \"$@\" > '" + record.toUtf8() + "'\n"));
    // Only the owner's execute bit is needed for the launch; without it the record would never
    // appear and the wait below would run its full ten seconds.
    ASSERT_TRUE(QFile::setPermissions(installDir + "firebirdserver1-5.exe",
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QElapsedTimer t;
    t.start();
    EXPECT_TRUE(StartFirebirdSetup(installDir));
    // This runs straight after the call, well inside the script's 0.3 s sleep, so a setup that
    // waited for its child would already have produced the record.
    EXPECT_FALSE(QFile::exists(record)) << "the setup does not wait for the installer";
    while (!QFile::exists(record) && t.elapsed() < 10000) QThread::msleep(20);
    // The record exists as soon as the shell opens it for the redirection, before printf's output
    // lands, so a short pause lets the write finish before the file is read.
    QThread::msleep(50);
    // The argument text is split into items at blanks and commas, a quoted item kept whole.
    EXPECT_EQ(readFile(record),
              "/SP-\n/VERYSILENT\n/NORESTART\n/COMPONENTS=\"SuperServerComponent\n"
              "ServerComponent\nClientComponent\"\n");

    // Without the installer (a database-only installation) nothing happens.
    EXPECT_TRUE(StartFirebirdSetup(dir.file("leer") + "/"));
}

// IsLocalHost must take an empty host, localhost in any case, any 127.x.x.x address, ::1 and this
// machine's own name as local, and other addresses and names as remote.
TEST(FirebirdSetup, LocalHosts) {
    char name[256] = {};
    // One byte is held back and the buffer starts zeroed, so the name stays null-terminated even
    // if gethostname cuts it short.
    ASSERT_EQ(::gethostname(name, sizeof name - 1), 0);
    const std::pair<QString, bool> cases[] = {
        {"", true},          {"localhost", true},  {"LOCALHOST", true},
        {"127.0.0.1", true}, {"127.1.2.3", true},  {"::1", true},
        {name, true},        {"192.0.2.7", false}, {"db.example", false},
        {"::2", false}};
    // The host is streamed with a failure, so the failing case is named.
    for (const auto& [host, local] : cases)
        EXPECT_EQ(IsLocalHost(host), local) << host.toStdString();
}

// The folder tests need the server's account, and root to act as it.
class DatabaseFolder : public ::testing::Test {
  protected:
    void SetUp() override {
        // Root is needed because serverCanCreate uses setpriv to take on the firebird account's
        // user and group IDs, which an unprivileged process cannot do.
        ASSERT_EQ(::geteuid(), 0u) << "these tests act as the server's account";
        const passwd* pw = ::getpwnam("firebird");
        ASSERT_NE(pw, nullptr) << "the Firebird server's account is missing";
        // The numeric uid and gid come from the password database, so AccountMay and
        // GrantFolderAccess judge the account's real IDs.
        server_ = platform::Account{pw->pw_uid, pw->pw_gid, "firebird"};
        // The test's folder itself is open for searching, as a home folder usually is.
        ASSERT_TRUE(QFile::setPermissions(dir_.path(), QFile::ReadOwner | QFile::WriteOwner |
                                                           QFile::ExeOwner | QFile::ExeGroup |
                                                           QFile::ExeOther));
    }

    // Whether the server's account can create a file in folder.
    static bool serverCanCreate(const QString& folder) {
        // setpriv switches to the firebird user and group, with that account's supplementary
        // groups, and runs touch; exit status 0 means the account could create probe.fdb in the
        // folder, and that file is left there.
        return QProcess::execute("setpriv", {"--reuid=firebird", "--regid=firebird",
                                             "--init-groups", "touch", folder + "/probe.fdb"}) == 0;
    }

    // The host defaults to the loopback address, so the preparation treats the server as running
    // on this machine.
    static TConnectionParams firebird(const QString& database, const QString& host = "127.0.0.1") {
        return {host, "sysdba", "plumbgate", database, false, false, "", "", ""};
    }

    TempDir dir_;
    platform::Account server_;
};

// Both missing levels of the database's folder must be created without any message, and the server
// account must get write and search rights there.
TEST_F(DatabaseFolder, TheServerGetsRightsOnTheNewFolderButNobodyElse) {
    const QString folder = dir_.file("Korvana/Datenbank");
    ScriptedMessageAnswers answers;
    ASSERT_TRUE(PrepareFirebirdDatabaseFolder(firebird(folder + "/KORVANA.gdb")));
    EXPECT_TRUE(answers.shown().isEmpty());
    EXPECT_TRUE(platform::AccountMay(server_, folder, platform::kWrite | platform::kSearch));
    EXPECT_TRUE(serverCanCreate(folder));
    // This confirms the account's rights were not obtained by making the folder writable for every
    // account.
    EXPECT_FALSE(QFile::permissions(folder) & QFile::WriteOther) << "never writable for all";
    // A second run finds the rights in place.
    EXPECT_TRUE(PrepareFirebirdDatabaseFolder(firebird(folder + "/KORVANA.gdb")));
}

// The home folder has mode 0700, so the firebird account cannot search it; the preparation must
// fail with one message naming the blocking folder and the database, and offer a setfacl command
// that grants search only.
TEST_F(DatabaseFolder, AFolderAboveThatBlocksTheServerIsNamed) {
    const QString home = dir_.file("home");
    ASSERT_TRUE(QDir().mkpath(home));
    ASSERT_TRUE(
        QFile::setPermissions(home, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    const QString database = home + "/Korvana/Datenbank/KORVANA.gdb";
    ScriptedMessageAnswers answers;
    EXPECT_FALSE(PrepareFirebirdDatabaseFolder(firebird(database)));
    ASSERT_EQ(answers.shown().size(), 1);
    const QStringList lines = answers.shown()[0].lines;
    // The lines are joined with '|' in the failure output, so the whole message shows when the
    // check fails.
    EXPECT_TRUE(lines.contains("( " + home + " )")) << lines.join('|').toStdString();
    EXPECT_TRUE(lines.contains("( " + database + " )"));
    EXPECT_TRUE(lines.contains("setfacl -m u:firebird:x \"" + home + "\""));
}

// A remote host or a MySQL connection makes the preparation succeed without touching the file
// system: the folder is not created and no message appears.
TEST_F(DatabaseFolder, NothingIsDoneForAnotherMachineOrForMySql) {
    const QString folder = dir_.file("Korvana/Datenbank");
    ScriptedMessageAnswers answers;
    EXPECT_TRUE(PrepareFirebirdDatabaseFolder(firebird(folder + "/K.gdb", "db.example")));
    TConnectionParams mysql = firebird(folder + "/K.gdb");
    mysql.mySql = true;
    EXPECT_TRUE(PrepareFirebirdDatabaseFolder(mysql));
    EXPECT_FALSE(QFile::exists(folder));
    EXPECT_TRUE(answers.shown().isEmpty());
}

TEST_F(DatabaseFolder, AFolderThatCannotBeCreatedIsNamed) {
    // A plain file named Korvana stands where the first folder level should be, so creating
    // Korvana/Datenbank fails and the message must name that full folder.
    ASSERT_TRUE(writeFile(dir_.file("Korvana"), "im Weg"));
    ScriptedMessageAnswers answers;
    EXPECT_FALSE(PrepareFirebirdDatabaseFolder(firebird(dir_.file("Korvana/Datenbank/K.gdb"))));
    ASSERT_EQ(answers.shown().size(), 1);
    EXPECT_TRUE(answers.shown()[0].lines.contains("( " + dir_.file("Korvana/Datenbank") + " )"));
}

// With root as owner, the firebird account falls to the bits for others: 0700 denies search, 0501
// grants search, and 0501 still denies write.
TEST_F(DatabaseFolder, AccountRightsFollowOwnerGroupAclAndOthers) {
    const QString folder = dir_.file("f");
    ASSERT_TRUE(QDir().mkpath(folder));
    struct Case {
        QFile::Permissions mode;
        int rights;
        bool expected;
    };
    const Case cases[] = {
        {QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner, platform::kSearch, false},
        {QFile::ReadOwner | QFile::ExeOwner | QFile::ExeOther, platform::kSearch, true},
        {QFile::ReadOwner | QFile::ExeOwner | QFile::ExeOther, platform::kWrite, false},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(QFile::setPermissions(folder, c.mode));
        EXPECT_EQ(platform::AccountMay(server_, folder, c.rights), c.expected);
    }
    QString error;
    // Failures are reported through the error string, which is printed here if the grant fails.
    ASSERT_TRUE(platform::GrantFolderAccess(folder, server_, error)) << error.toStdString();
    EXPECT_TRUE(platform::AccountMay(server_, folder, platform::kWrite | platform::kSearch));
    // For a folder that does not exist the grant must fail and leave a non-empty error.
    EXPECT_FALSE(platform::GrantFolderAccess(dir_.file("fehlt"), server_, error));
    EXPECT_FALSE(error.isEmpty());
}

}  // namespace
