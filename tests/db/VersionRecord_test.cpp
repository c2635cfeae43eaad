// The build gate and the lookup of shipped files without regard to letter case.

#include <gtest/gtest.h>

#include <QFile>

#include "db/VersionRecord.h"
#include "support/TempDir.h"

namespace {

using Check = PostMigrationCheck;

// The cases step through the build thresholds: every check below 1110, then StockRecount drops
// out, then InvoicingOffice, then OwnHydrantNumbers, and from 1250 none is left. An empty text,
// blanks around the number and a negative number still give all four, while "12a" gives none.
TEST(BuildGate, ThresholdsChooseTheChecks) {
    const QList<Check> all{Check::StockRecount, Check::InvoicingOffice, Check::OwnHydrantNumbers,
                           Check::DigitalFileKeys};
    const struct {
        const char* build;
        QList<Check> checks;
    } cases[] = {
        {"", all},
        {"0", all},
        {" 1109 ", all},
        {"1110", {Check::InvoicingOffice, Check::OwnHydrantNumbers, Check::DigitalFileKeys}},
        {"1205", {Check::OwnHydrantNumbers, Check::DigitalFileKeys}},
        {"1249", {Check::DigitalFileKeys}},
        {"1250", {}},
        {"1260", {}},
        {"12a", {}},  // not a whole number: no check at all
        {"-5", all},
    };
    // Streaming c.build after the comparison names the failing case in the test output.
    for (const auto& c : cases) EXPECT_EQ(ChecksForBuild(c.build), c.checks) << c.build;
}

// An existing file comes back with the case it has on disk; a missing file, even in a missing
// folder, comes back joined exactly as asked.
TEST(PathIgnoringCase, FindsTheFileWhateverItsCase) {
    TempDir dir;
    const QString base = dir.path() + '/';
    QFile(base + "SYSSUCHE.EXP").open(QIODevice::WriteOnly);
    EXPECT_EQ(PathIgnoringCase(base, "syssuche.exp"), base + "SYSSUCHE.EXP");
    EXPECT_EQ(PathIgnoringCase(base, "SYSSUCHE.EXP"), base + "SYSSUCHE.EXP");
    EXPECT_EQ(PathIgnoringCase(base, "version.txt"), base + "version.txt");  // missing: as asked
    EXPECT_EQ(PathIgnoringCase(base + "nodir/", "x"), base + "nodir/x");
}

}  // namespace
