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

// The installation writes the versions only, with equal stamps; an update writes everything and
// keeps the first stamps; the reader gives the four texts.
TEST_P(VersionRecordTest, WriteAndRead) {
    EXPECT_EQ(ReadVersionRecord(Params()).prgVersion, QString());  // no record yet

    SetClock(QDateTime(QDate(2012, 12, 9), QTime(10, 0, 0)));
    ASSERT_TRUE(WriteVersionRecord(Params(), InstallDir(), VersionRecordWrite::VersionsOnly));
    EXPECT_EQ(Record(), "DEF|2.3.4|2.3.4|||F|09.12.2012|10:00:00|09.12.2012|10:00:00");

    // A long free version text fits; a missing key writes "1.0"; the builds are written.
    const QString version = InstallDir() + "VERSION.TXT";
    const QString longVersion = "2.4.0-rc.1+build.2013-01-15.nightly (Testversion)";
    ASSERT_TRUE(WriteIniValue(version, "VERSION", "PRG_VERSION", longVersion));
    ASSERT_TRUE(WriteIniValue(version, "VERSION", "DB_VERSION", ""));
    ASSERT_TRUE(WriteIniValue(version, "VERSION", "DB_BUILD_NR", ""));
    SetClock(QDateTime(QDate(2013, 1, 15), QTime(8, 30, 0)));
    ASSERT_TRUE(WriteVersionRecord(Params(), InstallDir(), VersionRecordWrite::Full));
    EXPECT_EQ(Record(),
              "DEF|" + longVersion + "|1.0|1260||F|09.12.2012|10:00:00|15.01.2013|08:30:00");

    const TVersionRecord read = ReadVersionRecord(Params());
    EXPECT_EQ(read.prgVersion, longVersion);
    EXPECT_EQ(read.dbVersion, "1.0");
    EXPECT_EQ(read.prgBuildNr, "1260");
    EXPECT_EQ(read.dbBuildNr, "");
    EXPECT_TRUE(dialogs_.texts().isEmpty());
}

// A connection that does not open is reported; the writer then answers true without writing, the
// reader gives empty texts. A write that fails is rolled back and answers false.
TEST_P(VersionRecordTest, Failures) {
    TConnectionParams wrong = Params();
    wrong.password = "falsch";
    EXPECT_TRUE(WriteVersionRecord(wrong, InstallDir(), VersionRecordWrite::Full));
    EXPECT_EQ(ReadVersionRecord(wrong).prgBuildNr, QString());
    EXPECT_EQ(dialogs_.shown().size(), 2);

    dialogs_.clearShown();
    ASSERT_TRUE(WriteIniValue(InstallDir() + "VERSION.TXT", "VERSION", "PRG_BUILD_NR", "zwölf"));
    EXPECT_FALSE(WriteVersionRecord(Params(), InstallDir(), VersionRecordWrite::Full));
    EXPECT_EQ(dialogs_.shown().size(), 1);
    EXPECT_EQ(Count("SYS_PRG_DB_VERSION"), 0);
}

INSTANTIATE_TEST_SUITE_P(Servers, VersionRecordTest, KORV_DB_SERVERS);

}  // namespace
