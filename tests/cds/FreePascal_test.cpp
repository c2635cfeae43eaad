// Checks the data packet layout against an independent implementation of it: Free Pascal's
// TBufDataset (fcl-db) reads what we write and we read what it writes. Free Pascal parses date
// and time values with the locale's format, so dates and times are left out here; their
// packet forms are pinned by ClientDataSet_test.
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include "cds/ClientDataSet.h"
#include "support/TempDir.h"

using namespace cds;

namespace {

// Each test gets a fresh fixture, so every test compiles the checker anew into its own TempDir;
// the compiled program and the packet files it reads or writes share that directory.
class FreePascal : public ::testing::Test {
  protected:
    // Compiles support/cdscheck.pas once into dir_.
    void SetUp() override {
        const QString fpc = QStandardPaths::findExecutable("fpc");
        // A fatal assertion in SetUp stops the test before its body runs, so a machine without fpc
        // reports a failure rather than a skip.
        ASSERT_FALSE(fpc.isEmpty()) << "Free Pascal (fpc, fp-units-db) is not installed";
        // qEnvironmentVariable answers an empty string when the variable is unset, so the path
        // becomes "/tests/cds/..." and the copy below fails with that path in its message.
        const QString source =
            qEnvironmentVariable("KORV_SOURCE_DIR") + "/tests/cds/support/cdscheck.pas";
        // Compiling a copy inside dir_ keeps every file fpc produces out of the source tree.
        ASSERT_TRUE(QFile::copy(source, dir_.file("cdscheck.pas"))) << source.toStdString();
        QProcess p;
        p.setWorkingDirectory(dir_.path());
        p.start(fpc, {"-v0", "cdscheck.pas"});
        // Allows the compiler two minutes (120000 ms); waitForFinished answers false on a timeout.
        ASSERT_TRUE(p.waitForFinished(120000));
        ASSERT_EQ(p.exitCode(), 0) << p.readAll().toStdString();
    }

    // Runs the program; answers its standard output.
    QString run(const QString& mode, const QString& file) {
        QProcess p;
        p.setWorkingDirectory(dir_.path());
        p.start(dir_.file("cdscheck"), {mode, file});
        // EXPECT rather than ASSERT, because fatal gtest assertions only work in functions
        // returning void; on failure the output is still returned and the comparison in the test
        // shows what went wrong.
        EXPECT_TRUE(p.waitForFinished(30000));
        // Only standard output is parsed; standard error is shown just when the exit code is not
        // zero.
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        return QString::fromUtf8(p.readAllStandardOutput());
    }

    TempDir dir_;
};

// The second row sets only ID, AKTIV and PREIS, so its other four columns must come back as
// <NULL>.
TEST_F(FreePascal, ReadsWhatWeWrite) {
    ClientDataSet set;
    set.addField("ID", FieldType::Int32);
    set.addField("NAME", FieldType::String, 41);
    set.addField("ANZAHL", FieldType::Int64);
    set.addField("KLEIN", FieldType::Int16);
    set.addField("AKTIV", FieldType::Boolean);
    set.addField("PREIS", FieldType::Float);
    set.addField("BIG", FieldType::String, 20);
    int r = set.appendRow();
    set.setText(r, 0, "1");
    // Quotes, ampersand, angle brackets and umlauts must survive the packet's XML escaping and
    // UTF-8 encoding.
    set.setText(r, 1, QString::fromUtf8("Müller & \"Söhne\" <Ä> ß"));
    set.setText(r, 2, "-9223372036854775808");
    set.setText(r, 3, "-32768");
    set.setText(r, 4, "True");
    set.setText(r, 5, "23.89");
    // The largest Int64 goes into a String column of width 20; its 19 digits fit.
    set.setText(r, 6, "9223372036854775807");
    r = set.appendRow();
    set.setText(r, 0, "2");
    set.setText(r, 4, "False");
    set.setText(r, 5, "7500");
    set.saveToFile(dir_.file("ours.xml"));

    // SkipEmptyParts drops the empty piece after the final newline.
    const QStringList lines = run("read", dir_.file("ours.xml")).split('\n', Qt::SkipEmptyParts);
    // Each line is tab separated; the size column reads 0 for every type but String.
    EXPECT_EQ(lines,
              QStringList({
                  "FIELD\tID\tInteger\t0",
                  "FIELD\tNAME\tString\t41",
                  "FIELD\tANZAHL\tLargeint\t0",
                  "FIELD\tKLEIN\tSmallint\t0",
                  "FIELD\tAKTIV\tBoolean\t0",
                  "FIELD\tPREIS\tFloat\t0",
                  "FIELD\tBIG\tString\t20",
                  QString::fromUtf8("ROW\t1\tMüller & \"Söhne\" <Ä> ß\t-9223372036854775808\t"
                                    "-32768\tTrue\t23.89\t9223372036854775807"),
                  "ROW\t2\t<NULL>\t<NULL>\t<NULL>\tFalse\t7500\t<NULL>",
              }));
}

// The program's own packet has a different column order from ReadsWhatWeWrite: Boolean third,
// Int16 fifth and a Memo last.
TEST_F(FreePascal, WeReadWhatItWrites) {
    run("write", dir_.file("theirs.xml"));
    ClientDataSet set;
    set.loadFromFile(dir_.file("theirs.xml"));
    ASSERT_EQ(set.fieldCount(), 7);
    const FieldType types[] = {FieldType::Int32,   FieldType::String, FieldType::Int64,
                               FieldType::Boolean, FieldType::Float,  FieldType::Int16,
                               FieldType::Memo};
    for (int f = 0; f < 7; ++f) EXPECT_EQ(set.fields()[f].type, types[f]) << f;
    EXPECT_EQ(set.fields()[1].size, 40);
    ASSERT_EQ(set.rowCount(), 2);
    const QStringList first = {"1",
                               QString::fromUtf8("Müller & \"Söhne\" <Ä>"),
                               "9223372036854775807",
                               "True",
                               "23.89",
                               "-32768",
                               QString::fromUtf8("Zeile 1\r\nZeile 2 ß")};
    for (int f = 0; f < 7; ++f) EXPECT_EQ(set.text(0, f), first[f]) << f;
    EXPECT_EQ(set.text(1, 0), "2");
    EXPECT_EQ(set.text(1, 3), "False");
    // The second row carries only ID and the Boolean (column 3), so every other column is NULL.
    for (int f : {1, 2, 4, 5, 6}) EXPECT_TRUE(set.isNull(1, f)) << f;
}

}  // namespace
