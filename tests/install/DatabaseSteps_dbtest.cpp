// The database steps of an installation in the run's order on both servers, run twice over the
// same database: the second run changes none of the users' data.

#include <gtest/gtest.h>

#include "db/InitialData.h"
#include "db/VersionRecord.h"
#include "install/DatabaseCreation.h"
#include "install/SystemDataImport.h"
#include "support/DatabaseSteps.h"

namespace {

class DatabaseStepsTest : public StepsFixture<DbTest> {
  protected:
    // The steps after the schema, as the installation runs them.
    bool DataSteps() {
        return ImportSystemSearches(Params(), InstallDir(), progress_) &&
               ImportSystemPrintLayouts(Params(), InstallDir(), progress_) &&
               WriteInitialData(Params(), progress_) && WriteVersionRecord(Params(), InstallDir());
    }
    // Every row of the users' data that the test made, all columns.
    QStringList UserData() {
        QStringList rows;
        for (const char* sql : {"select * from KRVHYDRANTENTYP where ID in (1, 1000)",
                                "select * from KRVFEUERWEHREN order by ID",
                                "select * from LGRDRUCKLAYOUT where MANDANT = 5",
                                "select * from KRVBENUTZER order by ID", "select * from SYSPARAMS",
                                "select * from SYSCOUNTER where NAME = 'KRVHYDRANTENTYP'",
                                "select * from KRVMITGLIEDER"})
            rows << Rows(sql);
        return rows;
    }
};

TEST_P(DatabaseStepsTest, SecondRunChangesNoUserData) {
    dialogs_.push("YES");  // Firebird: the test's empty database file is moved aside
    ASSERT_TRUE(IsMySql() ? CreateMySQLDatabase(Params(), InstallDir(), true, progress_)
                          : CreateFirebirdDatabase(Params(), InstallDir(), progress_, ask_));
    ASSERT_TRUE(DataSteps()) << dialogs_.texts().join('\n').toStdString();
    EXPECT_EQ(dialogs_.shown().size(), IsMySql() ? 0 : 1);
    const QStringList version =
        Rows("select FIRST_DATE, FIRST_TIME, LAST_DATE, LAST_TIME from SYS_PRG_DB_VERSION");
    ASSERT_EQ(version.size(), 1);
    const QStringList stamps = version.at(0).split('|');
    EXPECT_EQ(stamps.at(0) + stamps.at(1), stamps.at(2) + stamps.at(3));

    // The brigade works with the database.
    Exec({"update KRVHYDRANTENTYP set BEZEICHNUNG = 'Unterflur DN 80' where ID = 1",
          "insert into KRVHYDRANTENTYP (ID, BEZEICHNUNG, KZ_SYSTEM) values (1000, 'Eigener', "
          "'F')",
          "update SYSCOUNTER set COUNTER_INT = 1001 where NAME = 'KRVHYDRANTENTYP'",
          "insert into KRVFEUERWEHREN (ID, BEZEICHNUNG) values (4711, 'FF Nachbarort')",
          "insert into LGRDRUCKLAYOUT (ID, MANDANT, BEZEICHNUNG, KZ_SYSTEM) values ('MEIN', 5, "
          "'Meine Liste', 'T')",
          "insert into KRVBENUTZER (ID, NAME) values ('KASSE', 'Kassenwart')",
          "insert into KRVMITGLIEDER (ID, NAME, VORNAME) values (1, 'Müller', 'Anna')"});
    const QStringList before = UserData();
    const int layouts = Count("LGRDRUCKLAYOUT");
    const int searches = Count("SYSSUCHEP");

    dialogs_.clearShown();
    ASSERT_TRUE(DataSteps()) << dialogs_.texts().join('\n').toStdString();
    EXPECT_TRUE(dialogs_.shown().isEmpty());
    EXPECT_EQ(UserData(), before);
    EXPECT_EQ(Count("LGRDRUCKLAYOUT"), layouts);
    EXPECT_EQ(Count("SYSSUCHEP"), searches);
    EXPECT_EQ(Count("SYS_PRG_DB_VERSION"), 1);
    // The new fire brigade got its links.
    EXPECT_EQ(Count("KRVSCHLAUCHARTEN_FEUERWEHREN", "FEUERWEHRNUMMER = 4711"), 19);
}

INSTANTIATE_TEST_SUITE_P(Servers, DatabaseStepsTest, KORV_DB_SERVERS);

}  // namespace
