// The version record on the product schema of both servers.

#include <gtest/gtest.h>

#include "db/Clock.h"
#include "db/VersionRecord.h"
#include "support/DatabaseSteps.h"
#include "util/IniFile.h"

namespace {

class VersionRecordTest : public StepsFixture<ProductSchemaTest> {
  protected:
    void TearDown() override {
        SetClock(QDateTime());
        StepsFixture::TearDown();
    }
    QString Record() {
        return Rows(
                   "select ID, PRG_VERSION, DB_VERSION, PRG_BUILD_NR, DB_BUILD_NR, "
                   "PRG_IN_WARTUNG, FIRST_DATE, FIRST_TIME, LAST_DATE, LAST_TIME from "
                   "SYS_PRG_DB_VERSION")
            .join('\n');
    }
};

// The installation writes versions and build numbers, with equal stamps (a database made by a
// package's script is of that package's build); an update writes everything again and keeps the
// first stamps; the reader gives the four texts.
TEST_P(VersionRecordTest, WriteAndRead) {
    TVersionRecord read{"x", "x", "x", "x"};
    ASSERT_TRUE(ReadVersionRecord(Params(), read));  // no record yet: build 0
    EXPECT_EQ(read.prgVersion + read.prgBuildNr, QString());

    SetClock(QDateTime(QDate(2012, 12, 9), QTime(10, 0, 0)));
    ASSERT_TRUE(WriteVersionRecord(Params(), InstallDir()));
    EXPECT_EQ(Record(), "DEF|2.3.4|2.3.4|1260|1260|F|09.12.2012|10:00:00|09.12.2012|10:00:00");

    // A long free version text fits; a missing key writes "1.0"; an empty build stays empty.
    const QString version = InstallDir() + "VERSION.TXT";
    const QString longVersion = "2.4.0-rc.1+build.2013-01-15.nightly (Testversion)";
    ASSERT_TRUE(WriteIniValue(version, "VERSION", "PRG_VERSION", longVersion));
    ASSERT_TRUE(WriteIniValue(version, "VERSION", "DB_VERSION", ""));
    ASSERT_TRUE(WriteIniValue(version, "VERSION", "DB_BUILD_NR", ""));
    SetClock(QDateTime(QDate(2013, 1, 15), QTime(8, 30, 0)));
    ASSERT_TRUE(WriteVersionRecord(Params(), InstallDir()));
    EXPECT_EQ(Record(),
              "DEF|" + longVersion + "|1.0|1260||F|09.12.2012|10:00:00|15.01.2013|08:30:00");

    ASSERT_TRUE(ReadVersionRecord(Params(), read));
    EXPECT_EQ(read.prgVersion, longVersion);
    EXPECT_EQ(read.dbVersion, "1.0");
    EXPECT_EQ(read.prgBuildNr, "1260");
    EXPECT_EQ(read.dbBuildNr, "");
    EXPECT_TRUE(dialogs_.texts().isEmpty());
}

// A connection that does not open is reported, and neither writer nor reader pretends success.
// A write that fails is rolled back and answers false.
TEST_P(VersionRecordTest, Failures) {
    TConnectionParams wrong = Params();
    wrong.password = "falsch";
    EXPECT_FALSE(WriteVersionRecord(wrong, InstallDir()));
    EXPECT_EQ(dialogs_.shown().size(), 1);
    TVersionRecord read;
    EXPECT_FALSE(ReadVersionRecord(wrong, read));
    ASSERT_EQ(dialogs_.shown().size(), 3);  // the connection's error, then the reader's message
    EXPECT_TRUE(dialogs_.texts().last().contains("SYS_PRG_DB_VERSION"));

    dialogs_.clearShown();
    ASSERT_TRUE(WriteIniValue(InstallDir() + "VERSION.TXT", "VERSION", "PRG_BUILD_NR", "zwölf"));
    EXPECT_FALSE(WriteVersionRecord(Params(), InstallDir()));
    EXPECT_EQ(dialogs_.shown().size(), 1);
    EXPECT_EQ(Count("SYS_PRG_DB_VERSION"), 0);
}

// Only a database without the row "DEF" is of build 0. A query that fails and several rows
// "DEF" (a table without its key) answer false, after a message that names the table, and
// several rows say that exactly one must stay. A row without build number reads as empty.
TEST_P(VersionRecordTest, ReaderKnowsTheBuildOrSaysWhy) {
    Exec({"drop table SYS_PRG_DB_VERSION",
          "create table SYS_PRG_DB_VERSION (ID varchar(10) not null, PRG_VERSION varchar(100), "
          "DB_VERSION varchar(100), PRG_BUILD_NR integer, DB_BUILD_NR integer)",
          "insert into SYS_PRG_DB_VERSION (ID, PRG_VERSION, PRG_BUILD_NR) values ('DEF', "
          "'2.3.4', 1260)",
          "insert into SYS_PRG_DB_VERSION (ID, PRG_VERSION) values ('DEF', '2.1.0')"});
    TVersionRecord read;
    EXPECT_FALSE(ReadVersionRecord(Params(), read));
    EXPECT_EQ(read.prgBuildNr, QString());
    ASSERT_EQ(dialogs_.texts().size(), 1);
    EXPECT_TRUE(dialogs_.texts().first().contains("SYS_PRG_DB_VERSION"));
    EXPECT_TRUE(dialogs_.texts().first().contains("Genau einer davon"));

    dialogs_.clearShown();
    Exec({"delete from SYS_PRG_DB_VERSION where PRG_BUILD_NR = 1260"});
    ASSERT_TRUE(ReadVersionRecord(Params(), read));
    EXPECT_EQ(read.prgVersion, "2.1.0");
    EXPECT_EQ(read.prgBuildNr, QString());
    EXPECT_TRUE(dialogs_.texts().isEmpty());

    Exec({"drop table SYS_PRG_DB_VERSION"});
    EXPECT_FALSE(ReadVersionRecord(Params(), read));
    ASSERT_EQ(dialogs_.texts().size(), 2);  // the server's error, then the reader's message
    EXPECT_TRUE(dialogs_.texts().last().contains("SYS_PRG_DB_VERSION"));
}

INSTANTIATE_TEST_SUITE_P(Servers, VersionRecordTest, KORV_DB_SERVERS);

}  // namespace
