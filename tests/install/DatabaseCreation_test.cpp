// The statements that the database creation builds from user input.

#include <gtest/gtest.h>

#include "install/DatabaseCreation.h"
#include "support/TempDir.h"

namespace {

// The schema is quoted as an identifier (wildcards escaped), the user as a text: neither can end
// the statement.
TEST(DatabaseCreation, GrantStatementQuotesSchemaAndUser) {
    const struct {
        const char* schema;
        const char* user;
        const char* statement;
    } cases[] = {
        {"KORVANA", "root", "GRANT ALL PRIVILEGES ON `KORVANA`.* TO 'root'@'%' WITH GRANT OPTION;"},
        {"Feuerwehr2", "admin",
         "GRANT ALL PRIVILEGES ON `Feuerwehr2`.* TO 'admin'@'%' WITH GRANT OPTION;"},
        {"ff_nord", "o'brien",
         "GRANT ALL PRIVILEGES ON `ff\\_nord`.* TO 'o''brien'@'%' WITH GRANT OPTION;"},
        {"a`b;c", "x\\' OR 1;--",
         "GRANT ALL PRIVILEGES ON `a``b;c`.* TO 'x\\\\'' OR 1;--'@'%' WITH GRANT OPTION;"},
        {"100%", "u", "GRANT ALL PRIVILEGES ON `100\\%`.* TO 'u'@'%' WITH GRANT OPTION;"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GrantStatement(c.schema, c.user), QString::fromUtf8(c.statement)) << c.schema;
}

TEST(DatabaseCreation, ProductObjectNames) {
    for (const char* name : {"KRVMITGLIED", "sysparams", "LgrDruckLayout", "VIEW_KRVMITGLIED"})
        EXPECT_TRUE(IsProductObjectName(name)) << name;
    for (const char* name : {"ABC", "VIEW_ABC", "KR", "my_krv"})
        EXPECT_FALSE(IsProductObjectName(name)) << name;
}

// An old database file is moved to a name with the moment, never onto a file that exists.
TEST(DatabaseCreation, FirebirdAsidePathIsFree) {
    TempDir dir;
    const QString path = dir.file("KORVANA.gdb");
    const QDateTime when(QDate(2013, 1, 15), QTime(8, 30, 5));
    EXPECT_EQ(FirebirdAsidePath(path, when), path + ".20130115-083005.bak");
    QFile(path + ".20130115-083005.bak").open(QIODevice::WriteOnly);
    EXPECT_EQ(FirebirdAsidePath(path, when), path + ".20130115-083005-2.bak");
}

}  // namespace
