/*
 * Tests the korvpack tool: packages (setup.inf and setup.dat built from a folder tree) and bundles
 * (an .exp beside a .dat, packed from .tab table sources) are built, listed, verified and
 * extracted, both through RunCommandLine and through the library calls. cli runs the command line
 * in process and keeps its exit code and both outputs; makeTree builds the fixed input tree. The
 * damage tests first build and verify a fresh package or bundle, then change one thing and expect
 * verify to fail. The last two tests check the shipped system data against both schema scripts and
 * the demo package the build leaves in KORV_BINARY_DIR.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <functional>

#include "cds/ClientDataSet.h"
#include "support/FileContent.h"
#include "support/TempDir.h"
#include "tools/korvpack/BundleTool.h"
#include "tools/korvpack/Cli.h"
#include "tools/korvpack/PackageTool.h"
#include "tools/korvpack/TableSource.h"
#include "util/Errors.h"
#include "util/IniFile.h"

using namespace korvpack;

namespace {

// Exit code plus everything the command wrote to its output and error streams.
struct CliRun {
    int code;
    QString out, err;
};

// Both streams write into in-memory strings; flushing before the copy matters because QTextStream
// buffers, so unflushed text would be missing from out or err.
CliRun cli(const QStringList& args) {
    QString out, err;
    QTextStream o(&out), e(&err);
    const int code = RunCommandLine(args, o, e);
    o.flush();
    e.flush();
    return {code, out, err};
}

// Three files of known size: 70000 bytes of 'k', an empty file, and a 7-byte file ("Hilfe" plus CR
// LF) in a subfolder, so listings and extraction can be checked byte for byte.
void makeTree(const QString& dir) {
    EXPECT_TRUE(writeFile(dir + "/korvana.exe", QByteArray(70000, 'k')));
    EXPECT_TRUE(writeFile(dir + "/leer.txt", ""));
    EXPECT_TRUE(writeFile(dir + "/etc/hilfe.txt", "Hilfe\r\n"));
}

// Usage errors (no arguments, no action, an extra argument, an unknown option, --setup on a
// bundle) give kExitUsage, while a failing operation gives kExitFailed.
TEST(Korvpack, CommandLineAndExitCodes) {
    EXPECT_EQ(cli({"--help"}).code, kExitOk);
    EXPECT_TRUE(cli({"--help"}).out.contains("package build"));
    EXPECT_EQ(cli({}).code, kExitUsage);
    EXPECT_EQ(cli({"package"}).code, kExitUsage);
    EXPECT_EQ(cli({"package", "pack", "a", "b"}).code, kExitUsage);
    EXPECT_EQ(cli({"bundle", "list", "x.exp", "--fast"}).code, kExitUsage);
    EXPECT_EQ(cli({"bundle", "list", "x.exp", "--setup", "s"}).code, kExitUsage);

    TempDir dir;
    makeTree(dir.file("src"));
    EXPECT_TRUE(writeFile(dir.file("setup"), "#!setup"));
    // --setup copies the given file into the package as "setup", byte for byte.
    CliRun r =
        cli({"package", "build", dir.file("src"), dir.file("pkg"), "--setup", dir.file("setup")});
    ASSERT_EQ(r.code, kExitOk) << r.err.toStdString();
    EXPECT_EQ(readFile(dir.file("pkg/setup")), "#!setup");
    r = cli({"package", "list", dir.file("pkg")});
    EXPECT_EQ(r.code, kExitOk);
    // Each list line is tab-separated: the size, then the relative name, and a subfolder is
    // written with a backslash.
    EXPECT_TRUE(r.out.contains("\t70000\tkorvana.exe\n")) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains("\t7\tetc\\hilfe.txt\n")) << r.out.toStdString();
    EXPECT_EQ(cli({"package", "verify", dir.file("pkg")}).out, "OK\n");
    ASSERT_EQ(cli({"package", "extract", dir.file("pkg"), dir.file("x")}).code, kExitOk);
    EXPECT_EQ(readFile(dir.file("x/etc/hilfe.txt")), "Hilfe\r\n");
    EXPECT_EQ(readFile(dir.file("x/korvana.exe")), QByteArray(70000, 'k'));
    // A folder that does not exist is a failed verify, not a usage error.
    EXPECT_EQ(cli({"package", "verify", dir.file("nothing")}).code, kExitFailed);
    // A library error arrives as plain lines, not in the string table's line form.
    r = cli({"package", "extract", dir.file("src"), dir.file("y")});
    // The source tree is not a package, so extract fails with kExitFailed.
    EXPECT_EQ(r.code, kExitFailed);
    EXPECT_FALSE(r.err.contains('"')) << r.err.toStdString();
}

// Two builds from the same input must give identical files, so nothing that differs between runs
// may reach setup.inf, setup.dat, the .exp or the .dat.
TEST(Korvpack, SameInputGivesSameBytes) {
    TempDir dir;
    makeTree(dir.file("src"));
    BuildPackage(dir.file("src"), dir.file("a"), QString());
    BuildPackage(dir.file("src"), dir.file("b"), QString());
    for (const char* f : {"setup.inf", "setup.dat"})
        EXPECT_EQ(readFile(dir.file("a/") + f), readFile(dir.file("b/") + f)) << f;
    // The smallest table source: a TABLE line, one FIELD with name and type, one ROW with a value.
    EXPECT_TRUE(writeFile(dir.file("T.tab"), "TABLE KRVT\nFIELD ID i4\nROW\nID = 1\n"));
    BuildBundle(dir.file("a/x.exp"), {dir.file("T.tab")});
    BuildBundle(dir.file("b/x.exp"), {dir.file("T.tab")});
    EXPECT_EQ(readFile(dir.file("a/x.exp")), readFile(dir.file("b/x.exp")));
    EXPECT_EQ(readFile(dir.file("a/x.dat")), readFile(dir.file("b/x.dat")));
}

using Damage = std::function<void(const QString& dir)>;

// Asserts that the text is there first, so a pattern that does not match fails the test instead of
// leaving the package undamaged and letting verify pass.
void replaceIn(const QString& path, const QByteArray& from, const QByteArray& to) {
    QByteArray b = readFile(path);
    ASSERT_TRUE(b.contains(from)) << from.toStdString();
    EXPECT_TRUE(writeFile(path, b.replace(from, to)));
}

// XOR with 0x55 always changes the byte, for example 'k' (0x6B) becomes 0x3E.
void flipByte(const QString& path, qint64 at) {
    QByteArray b = readFile(path);
    b[at] = static_cast<char>(b[at] ^ 0x55);
    EXPECT_TRUE(writeFile(path, b));
}

// Each damage gets its own fresh package, and verify through the command line must end with
// kExitFailed and write some error text.
TEST(Korvpack, PackageVerifyCatchesEachDamage) {
    const std::vector<std::pair<const char*, Damage>> damages = {
        {"setup.dat cut short",
         [](const QString& d) {
             // Removes exactly the last byte of the data file.
             QFile(d + "/setup.dat").resize(QFile(d + "/setup.dat").size() - 1);
         }},
        {"bytes after the last file",
         [](const QString& d) {
             // Appends one byte after the last entry.
             EXPECT_TRUE(writeFile(d + "/setup.dat", readFile(d + "/setup.dat") + "x"));
         }},
        {"a checksum byte changed",
         [](const QString& d) { flipByte(d + "/setup.dat", QFile(d + "/setup.dat").size() - 1); }},
        {"a DATA value too small",
         [](const QString& d) {
             const QString inf = d + "/setup.inf";
             // Reads the number under key "1" of section DATA and writes it back smaller by 2.
             const int size = ReadIniValue(inf, "DATA", "1", "").toInt();
             EXPECT_TRUE(WriteIniValue(inf, "DATA", "1", QString::number(size - 2)));
         }},
        {"a name that climbs out",
         [](const QString& d) { replaceIn(d + "/setup.inf", "=leer.txt", "=..\\leer.txt"); }},
        {"a name given twice",
         [](const QString& d) { replaceIn(d + "/setup.inf", "=leer.txt", "=KORVANA.EXE"); }},
        {"INSTALLART in other case",
         [](const QString& d) { replaceIn(d + "/setup.inf", "=KORVANA", "=korvana"); }},
        {"FILECOUNT not a number",
         [](const QString& d) { replaceIn(d + "/setup.inf", "FILECOUNT=3", "FILECOUNT=drei"); }},
        {"DATA 0",
         [](const QString& d) { EXPECT_TRUE(WriteIniValue(d + "/setup.inf", "DATA", "2", "0")); }},
        {"a DATA value far beyond setup.dat",
         [](const QString& d) {
             // The value lies beyond the size of setup.dat and beyond the 32-bit range.
             EXPECT_TRUE(WriteIniValue(d + "/setup.inf", "DATA", "2", "999999999999"));
         }},
        {"setup.dat missing", [](const QString& d) { QFile::remove(d + "/setup.dat"); }},
        {"FILESIZE other than the unpacked length",
         [](const QString& d) {
             // Sets FILESIZE of entry 1 to 1 byte, which differs from that entry's unpacked
             // length.
             EXPECT_TRUE(WriteIniValue(d + "/setup.inf", "FILESIZE", "1", "1"));
         }},
    };
    // A new TempDir on each pass keeps one damage from carrying over into the next case.
    for (const auto& [what, damage] : damages) {
        TempDir dir;
        makeTree(dir.file("src"));
        BuildPackage(dir.file("src"), dir.file("pkg"), QString());
        // The undamaged package must verify cleanly, so a later failure comes from the damage
        // alone.
        ASSERT_TRUE(VerifyPackage(dir.file("pkg")).isEmpty());
        damage(dir.file("pkg"));
        const CliRun r = cli({"package", "verify", dir.file("pkg")});
        EXPECT_EQ(r.code, kExitFailed) << what;
        EXPECT_FALSE(r.err.isEmpty()) << what;
    }
}

// Bundles of two tables, KRVA with one row and KRVB with one string field and no rows, are damaged
// one way at a time, and bundle verify must name the entry at fault or report bytes after the last
// entry.
TEST(Korvpack, BundleVerifyCatchesEachDamage) {
    const std::vector<std::pair<const char*, Damage>> damages = {
        {"container cut short",
         [](const QString& d) { QFile(d + "/b.dat").resize(QFile(d + "/b.dat").size() - 1); }},
        {"bytes after the last entry",
         [](const QString& d) {
             // One extra byte after the last entry of b.dat.
             EXPECT_TRUE(writeFile(d + "/b.dat", readFile(d + "/b.dat") + "x"));
         }},
        {"a byte of a stream changed", [](const QString& d) { flipByte(d + "/b.dat", 30); }},
        {"a length far beyond the container",
         [](const QString& d) {
             // Entry 1's DATA value lies far beyond the size of b.dat.
             EXPECT_TRUE(WriteIniValue(d + "/b.exp", "DATA", "1", "999999999999"));
         }},
        {"FILESIZE other than the unpacked length",
         [](const QString& d) { EXPECT_TRUE(WriteIniValue(d + "/b.exp", "FILESIZE", "1", "1")); }},
        {"a name that is no table",
         [](const QString& d) { replaceIn(d + "/b.exp", "1=KRVA.xml", "1=KRV-A.xml"); }},
        {"not a data packet",
         [](const QString& d) {
             // A file holding only an empty ROWDATA element does not count as a data packet.
             EXPECT_TRUE(writeFile(d + "/KRVA.xml", "<ROWDATA/>"));
             // Packing it into a separate bundle c.exp throws, and b.exp is left unchanged.
             BuildBundle(d + "/c.exp", {d + "/KRVA.xml"});
         }},
    };
    // Every case gets a fresh folder with A.tab, B.tab and a newly built b.exp.
    for (const auto& [what, damage] : damages) {
        TempDir dir;
        EXPECT_TRUE(writeFile(dir.file("A.tab"), "TABLE KRVA\nFIELD ID i4\nROW\nID = 1\n"));
        EXPECT_TRUE(writeFile(dir.file("B.tab"), "TABLE KRVB\nFIELD NAME string 11\n"));
        BuildBundle(dir.file("b.exp"), {dir.file("A.tab"), dir.file("B.tab")});
        ASSERT_TRUE(VerifyBundle(dir.file("b.exp")).isEmpty());
        // This case is checked by the exception BuildBundle throws, not by a later verify.
        if (QString(what) == "not a data packet") {
            // Packing checks its inputs: a file that is not a data packet is refused.
            EXPECT_THROW(damage(dir.path()), Exception) << what;
            continue;
        }
        damage(dir.path());
        const CliRun r = cli({"bundle", "verify", dir.file("b.exp")});
        EXPECT_EQ(r.code, kExitFailed) << what;
        // "Eintrag" is accepted beside "entry", so the check holds for either language of the
        // message.
        EXPECT_TRUE(r.err.contains("entry 1") || r.err.contains("entry 2") ||
                    r.err.contains("Eintrag") || r.err.contains("after the last"))
            << what << ": " << r.err.toStdString();
    }
}

// Covers the richer .tab syntax: '#' comments, a block value from "TEXT <<ENDE" up to the line
// "ENDE", a fixed type with size and decimals, and an empty ROW.
TEST(Korvpack, BundleListAndExtract) {
    TempDir dir;
    EXPECT_TRUE(writeFile(
        dir.file("A.tab"),
        "# comment\nTABLE KRVA\nFIELD ID i4\nFIELD TEXT bin.hex Text\nFIELD BETRAG fixed 15 2\n"
        "ROW\nID = 1\nTEXT <<ENDE\n  zwei\nZeilen  \nENDE\nBETRAG = 12.50\nROW\n"));
    ASSERT_EQ(cli({"bundle", "build", dir.file("b.exp"), dir.file("A.tab")}).code, kExitOk);
    const CliRun r = cli({"bundle", "list", dir.file("b.exp")});
    // List reports per table the column count (ID, TEXT, BETRAG) and the row count, including the
    // empty second row.
    EXPECT_TRUE(r.out.contains("\tKRVA\t3 columns\t2 rows\n")) << r.out.toStdString();
    ASSERT_EQ(cli({"bundle", "extract", dir.file("b.exp"), dir.file("x")}).code, kExitOk);
    cds::ClientDataSet set;
    set.loadFromFile(dir.file("x/KRVA.xml"));
    // The block's lines are joined with CR LF, and their leading and trailing spaces are kept.
    EXPECT_EQ(set.text(0, 1), "  zwei\r\nZeilen  ");
    // "fixed 15 2" gives the field 2 decimals, so 12.50 keeps its trailing zero.
    EXPECT_EQ(set.fields()[2].decimals, 2);
    EXPECT_EQ(set.text(0, 2), "12.50");
    // The second ROW sets no value, so its ID is null.
    EXPECT_TRUE(set.isNull(1, 0));
}

// Each faulty source must throw an Exception whose message names the place, for example ":3:" for
// a value given before any ROW. An unterminated block is reported where it starts (":4:"), and a
// source without TABLE says "no TABLE".
TEST(Korvpack, TableSourceErrorsNameTheLine) {
    const std::pair<const char*, const char*> bad[] = {
        {"FIELD ID i4\n", ":1:"},
        {"TABLE krv-x\n", ":1:"},
        {"TABLE KRVX\nFIELD ID nested\n", ":2:"},
        {"TABLE KRVX\nFIELD ID i4\nID = 1\n", ":3:"},
        {"TABLE KRVX\nFIELD ID i4\nROW\nID = eins\n", ":4:"},
        {"TABLE KRVX\nFIELD ID i4\nROW\nNAME = x\n", ":4:"},
        {"TABLE KRVX\nFIELD T string 5\nROW\nT <<END\nno end\n", ":4:"},
        {"TABLE KRVX\nFIELD ID i4\nROW\nFIELD N i4\n", ":4:"},
        {"# nothing\n", "no TABLE"},
    };
    for (const auto& [text, where] : bad) {
        TempDir dir;
        EXPECT_TRUE(writeFile(dir.file("s.tab"), text));
        cds::ClientDataSet set;
        QString table;
        try {
            ReadTableSource(dir.file("s.tab"), set, table);
            // Reaching this point means the bad source was read without error.
            ADD_FAILURE() << "accepted: " << text;
        } catch (const Exception& e) {
            EXPECT_TRUE(e.message().contains(where)) << text << " -> " << e.what();
        }
    }
}

// The shipped system data: every column exists in both schema scripts with the snapshot type
// that the bundle writer gives such a column, and the rows the setup relies on are there.
TEST(Korvpack, ShippedSystemDataFitsTheSchema) {
    // The sources are found through KORV_SOURCE_DIR, which must be set.
    const QString root = qEnvironmentVariable("KORV_SOURCE_DIR");
    ASSERT_FALSE(root.isEmpty());
    // Parses the schema script into table → column → type: each CREATE TABLE body runs up to a
    // line that starts with ")". Each line with at least two words gives column = word one and
    // type = word two in upper case, so "  NAME varchar(10)," yields NAME → "VARCHAR(10),". The
    // trailing comma is harmless because the type checks below match only a prefix.
    auto schema = [](const QString& path) {
        QMap<QString, QMap<QString, QString>> tables;
        const QString sql = QString::fromUtf8(readFile(path));
        QRegularExpression create("CREATE TABLE (\\w+) \\((.*?)\\n\\)",
                                  QRegularExpression::DotMatchesEverythingOption);
        for (auto it = create.globalMatch(sql); it.hasNext();) {
            const auto m = it.next();
            for (const QString& line : m.captured(2).split('\n')) {
                const QStringList w = line.trimmed().split(QRegularExpression("\\s+"));
                if (w.size() >= 2) tables[m.captured(1)][w[0]] = w[1].toUpper();
            }
        }
        return tables;
    };
    const auto mysql = schema(root + "/data/MYSQL_KORVANA.SQL");
    const auto firebird = schema(root + "/data/FB_KORVANA.SQL");
    ASSERT_FALSE(mysql.isEmpty());
    ASSERT_FALSE(firebird.isEmpty());

    QMap<QString, cds::ClientDataSet> sets;
    for (const char* name : {"SYSSUCHEK", "SYSSUCHEP", "LGRDRUCKLAYOUT"}) {
        QString table;
        // Each .tab must declare the same table name as its file name.
        ReadTableSource(root + "/data/systemdata/" + name + ".tab", sets[name], table);
        EXPECT_EQ(table, name);
        // The same checks are run against the MySQL script and the Firebird script.
        for (const auto* tables : {&mysql, &firebird}) {
            ASSERT_TRUE(tables->contains(table)) << name;
            for (const cds::FieldDef& f : sets[name].fields()) {
                const QString type = tables->value(table).value(f.name);
                ASSERT_FALSE(type.isEmpty()) << name << "." << f.name.toStdString();
                // A CHAR or VARCHAR column must be a String field one longer than its declared
                // length, e.g. VARCHAR(10) needs size 11.
                const auto text = QRegularExpression("^(VAR)?CHAR\\((\\d+)\\)").match(type);
                if (text.hasMatch()) {
                    EXPECT_EQ(f.type, cds::FieldType::String) << f.name.toStdString();
                    EXPECT_EQ(f.size, text.captured(2).toInt() + 1) << f.name.toStdString();
                } else if (type.startsWith("INTEGER")) {
                    EXPECT_EQ(f.type, cds::FieldType::Int32) << f.name.toStdString();
                } else {
                    EXPECT_EQ(f.type, cds::FieldType::Memo)
                        << f.name.toStdString() << " " << type.toStdString();
                }
            }
        }
    }
    // The fire brigade search of the update shows these columns in this order.
    const cds::ClientDataSet& p = sets["SYSSUCHEP"];
    QStringList fire;
    // Gathers "FELD_POS:FELD" for the KRVFEUERWEHRENSUCHE rows in file order, so both the order of
    // the rows and their position numbers are checked.
    for (int r = 0; r < p.rowCount(); ++r)
        if (p.text(r, p.fieldIndex("ID")) == "KRVFEUERWEHRENSUCHE")
            fire << p.text(r, p.fieldIndex("FELD_POS")) + ":" + p.text(r, p.fieldIndex("FELD"));
    EXPECT_EQ(fire, QStringList({"1:ID", "2:BEZEICHNUNG", "3:DIENSTSTELLE", "4:FEUERWEHR",
                                 "5:FEUERWEHRART"}));
    // Every print layout is a system row, and every print area of the initial data has one.
    const cds::ClientDataSet& l = sets["LGRDRUCKLAYOUT"];
    QSet<QString> areas;
    for (int r = 0; r < l.rowCount(); ++r) {
        EXPECT_EQ(l.text(r, l.fieldIndex("MANDANT")), "-1");
        EXPECT_EQ(l.text(r, l.fieldIndex("KZ_SYSTEM")), "T");
        areas.insert(l.text(r, l.fieldIndex("BEREICH")));
    }
    // The layouts cover exactly 28 distinct BEREICH values.
    EXPECT_EQ(areas.size(), 28);
    for (const char* a :
         {"HYDRANTENSTAMM", "MITGLIEDERSTAMM", "AUSWERTUNGEN", "SCHLAUCHVERWALTUNG"})
        EXPECT_TRUE(areas.contains(a)) << a;

    // The build made the bundles from these sources, and they are sound.
    const QString built = qEnvironmentVariable("KORV_BINARY_DIR") + "/data/systemdata/";
    // The bundles built from these sources must verify with no problems listed.
    for (const char* b : {"SYSSUCHE.EXP", "LGRDRUCKLAYOUT.EXP"})
        EXPECT_EQ(VerifyBundle(built + b), QStringList()) << b;
}

// The demo package that the build makes is sound and carries the files a package must carry.
TEST(Korvpack, DemoPackageIsSound) {
    const QString demo = qEnvironmentVariable("KORV_BINARY_DIR") + "/demo";
    QStringList lines;
    // The lines returned for the entries carry the file name in their fourth tab-separated field.
    EXPECT_EQ(VerifyPackage(demo, &lines), QStringList());
    QStringList names;
    for (const QString& line : lines) names << line.section('\t', 3);
    for (const char* name : {"FB_KORVANA.SQL", "MYSQL_KORVANA.SQL", "SYSSUCHE.EXP", "SYSSUCHE.DAT",
                             "LGRDRUCKLAYOUT.EXP", "LGRDRUCKLAYOUT.DAT", "VERSION.TXT"})
        EXPECT_TRUE(names.contains(name)) << name;
    // The package's setup file must have its execute permission.
    EXPECT_TRUE(QFileInfo(demo + "/setup").isExecutable());
}

}  // namespace
