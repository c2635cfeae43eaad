// The installation run without a page: its options and an ask sink that answers by key. A
// Firebird database file already at the path is the run's question: "Nein" ends the run with the
// file as it was and nothing registered, "Ja" moves it aside and the run goes on to the end.

#include <gtest/gtest.h>

#include <QHash>

#include "install/InstallRun.h"
#include "support/DatabaseSteps.h"
#include "support/InstallFixture.h"
#include "util/Registry.h"

namespace {

// Answers each message by its key with a button ID and records the keys with their arguments.
class KeyedAsk final : public Ask {
  public:
    explicit KeyedAsk(QHash<QString, QString> answers) : answers_(std::move(answers)) {}
    int message(const char* key, const QStringList& args, int, const char*,
                const QString&) override {
        asked << QString::fromLatin1(key) + '|' + args.join('|');
        return ButtonResultOf(answers_.value(QString::fromLatin1(key)));
    }
    QString chooseFileToWrite(const char*, const char*) override { return QString(); }

    QStringList asked;

  private:
    QHash<QString, QString> answers_;
};

class InstallRunTest : public StepsFixture<DbTest> {
  protected:
    // A run of the database alone from a package of the shipped database files, on the test's
    // Firebird database.
    InstallOptions DatabaseOnly() {
        QMap<QString, QByteArray> files;
        for (const char* name : {"FB_KORVANA.SQL", "MYSQL_KORVANA.SQL", "SYSSUCHE.EXP",
                                 "SYSSUCHE.DAT", "LGRDRUCKLAYOUT.EXP", "LGRDRUCKLAYOUT.DAT"})
            files.insert(name, readFile(DbFile(name)));
        files.insert("VERSION.TXT", readFile(dir_.file("VERSION.TXT")));
        package_ = std::make_unique<TestPackage>(files);
        InstallOptions o;
        o.installDir = dir_.file("Korvana") + '/';
        o.programFiles = false;
        o.database = true;
        o.connection = Params();
        o.packageDir = package_->dir();
        o.setupExecutable = DbFile("FB_KORVANA.SQL");  // any file serves as the uninstaller
        o.setupArt = "KORVANA";
        return o;
    }
    // The database files beside the test's database that a run moved aside.
    QStringList Aside() const {
        const QFileInfo file(Database());
        return QDir(file.path()).entryList({file.fileName() + ".*.bak"}, QDir::Files);
    }

    ScopedRegistry registry_{dir_.file("registry")};
    std::unique_ptr<TestPackage> package_;
};

TEST_P(InstallRunTest, AnExistingFirebirdFileIsTheRunsQuestion) {
    Exec({"CREATE TABLE BRIGADE_DATA (ID INTEGER)", "INSERT INTO BRIGADE_DATA VALUES (42)"});
    const InstallOptions options = DatabaseOnly();
    for (const char* answer : {"NO", "YES"}) {
        SCOPED_TRACE(answer);
        KeyedAsk ask({{"DBCREATE_FB_EXISTS", answer}});
        const bool ok = InstallRun(options, progress_, ask).run();
        EXPECT_TRUE(dialogs_.shown().isEmpty()) << dialogs_.texts().join('\n').toStdString();
        ASSERT_EQ(ask.asked.size(), 1);
        EXPECT_TRUE(
            ask.asked[0].startsWith("DBCREATE_FB_EXISTS|" + Database() + '|' + Database() + '.'))
            << ask.asked[0].toStdString();
        const QString registered =
            RegistryAccess("READ", HKEY_LOCAL_MACHINE, "Software\\Korvana", "InstallExe");
        if (QString(answer) == "NO") {
            EXPECT_FALSE(ok);
            EXPECT_EQ(Rows("select ID from BRIGADE_DATA"), QStringList{"42"});
            EXPECT_EQ(Aside(), QStringList{});
            EXPECT_EQ(registered, QString());
        } else {
            EXPECT_TRUE(ok);
            EXPECT_EQ(Aside().size(), 1);
            EXPECT_EQ(Count("SYS_PRG_DB_VERSION"), 1);
            EXPECT_EQ(registered, options.installDir);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Servers, InstallRunTest, ::testing::Values(DbServer::Firebird),
                         [](const auto& info) { return std::string(DbServerName(info.param)); });

}  // namespace
