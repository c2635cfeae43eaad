/*
 * Tests how ClientDataSet stores table snapshots as XML data packets. A set is built with addField
 * and appendRow, filled through setText and setValue, written with toXml or saveToFile, and read
 * back with fromXml or loadFromFile. The cases check that values, NULLs and field metadata survive
 * a round trip, that the written text matches an exact packet layout, and that packets from other
 * writers and in an ANSI encoding can be read. They also check how each column type parses text,
 * and that a failure names the file in line form while leaving the set or an older file as it was.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <ctime>

#include "cds/ClientDataSet.h"
#include "support/FileContent.h"
#include "support/FileSizeLimit.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"
#include "util/Errors.h"
#include "util/Messages.h"
#include "util/StringList.h"

using namespace cds;

namespace {

// A set with one column of each kind that table snapshots carry.
ClientDataSet sampleSet() {
    // Field indexes follow the order of the calls, from 0 for ID to 11 for BILD, and the tests
    // below address columns only by these numbers.
    ClientDataSet set;
    set.addField("ID", FieldType::Int32);
    set.addField("NAME", FieldType::String, 51);
    set.addField("BIG", FieldType::String, 20);
    set.addField("ANZAHL", FieldType::Int64);
    set.addField("PREIS", FieldType::Float);
    // The Bcd column is given as a whole FieldDef rather than a name, type and size; the round
    // trip below compares its size and decimals with what is read back.
    set.addField(FieldDef{"BETRAG", FieldType::Bcd, 15, 2, false});
    set.addField("GEBDAT", FieldType::Date);
    set.addField("BEGINN", FieldType::Time);
    set.addField("LAST_TIME", FieldType::DateTime);
    set.addField("AKTIV", FieldType::Boolean);
    set.addField("NOTIZ", FieldType::Memo);
    set.addField("BILD", FieldType::Blob);
    return set;
}

TEST(ClientDataSet, FileRoundTripKeepsEveryValueAndNull) {
    ClientDataSet set = sampleSet();
    // Row 0 fills every column, each with a value at an edge of its type or of its text form.
    int r = set.appendRow();
    set.setText(r, 0, "1");
    // Non-ASCII letters and the characters that XML attributes must escape (&, quote, < and >)
    // have to come back unchanged.
    set.setText(r, 1, QString::fromUtf8("Größe & \"Maß\" <Übung>"));
    // Column 2 is a String of width 20, and the smallest qint64 is stored into it through
    // setValue; its decimal text is exactly 20 characters long.
    set.setValue(r, 2, QVariant(qint64(-9223372036854775807LL - 1)));
    set.setText(r, 3, "9223372036854775807");
    set.setText(r, 4, "23.89");
    // A comma as the decimal separator is accepted for Bcd, and the text reads back with a dot and
    // both decimals kept.
    set.setText(r, 5, "-12,50");
    // The day-month-year form with dots is accepted, and the text reads back in year-month-day
    // form.
    set.setText(r, 6, "09.12.2012");
    set.setText(r, 7, "14:30:05.007");
    set.setText(r, 8, "2017-10-01 23:59:58.123");
    set.setText(r, 9, "T");
    // CR LF and a tab inside a memo must survive the attribute encoding; the layout test shows CR
    // LF written as character references.
    set.setText(r, 10, "Zeile 1\r\nZeile 2\tTab");
    // The length is given explicitly because the literal starts with a NUL byte; the blob also
    // holds 0xff and markup characters.
    set.setValue(r, 11, QByteArray("\x00\x01\xff<&", 5));
    r = set.appendRow();  // every value NULL but an empty text
    // Control characters and a NUL that XML cannot carry as such, plus literal text that looks
    // like a character reference, must all read back as this same text.
    set.setText(r, 10, QString::fromUtf8("bell \x07, vt \x0b, nul ") + QChar(0) + "; &#1; as text");
    // An empty string is a value, not NULL; this is checked on the reloaded set below.
    set.setText(r, 1, "");

    TempDir dir;
    set.saveToFile(dir.file("T.xml"));
    ClientDataSet back;
    back.loadFromFile(dir.file("T.xml"));

    ASSERT_EQ(back.fieldCount(), set.fieldCount());
    for (int f = 0; f < set.fieldCount(); ++f) {
        EXPECT_EQ(back.fields()[f].name, set.fields()[f].name);
        EXPECT_EQ(back.fields()[f].type, set.fields()[f].type) << f;
        EXPECT_EQ(back.fields()[f].size, set.fields()[f].size) << f;
        EXPECT_EQ(back.fields()[f].decimals, set.fields()[f].decimals) << f;
    }
    ASSERT_EQ(back.rowCount(), 2);
    for (int f = 0; f < set.fieldCount(); ++f) {
        // Both the stored value and its text form must match for every column of the full row.
        EXPECT_EQ(back.value(0, f), set.value(0, f)) << f;
        EXPECT_EQ(back.text(0, f), set.text(0, f)) << f;
    }
    EXPECT_EQ(back.text(0, 2), "-9223372036854775808");
    EXPECT_EQ(back.text(0, 5), "-12.50");
    EXPECT_EQ(back.text(0, 6), "2012-12-09");
    EXPECT_EQ(back.text(0, 7), "14:30:05.007");
    EXPECT_EQ(back.text(0, 8), "2017-10-01 23:59:58.123");
    EXPECT_EQ(back.text(0, 9), "True");
    EXPECT_FALSE(back.isNull(1, 1));
    EXPECT_EQ(back.text(1, 1), "");
    EXPECT_EQ(back.text(1, 10), set.text(1, 10));
    // Apart from the empty NAME and the memo, no value was set in row 1, so every other column
    // must still be NULL after the reload.
    for (int f = 0; f < set.fieldCount(); ++f) {
        if (f != 1 && f != 10) {
            EXPECT_TRUE(back.isNull(1, f)) << f;
        }
    }
}

// A disk that refuses the last bytes (here a file size limit) fails the save with the file's
// name and leaves an older file of that name as it was; a small snapshot is still in the
// file's buffer when it is put in place, so this is only seen when the buffer is flushed.
TEST(ClientDataSet, SaveThatTheDiskRefusesFailsAndKeepsTheOldFile) {
    ClientDataSet set = sampleSet();
    set.setText(set.appendRow(), 1, "Wert");
    TempDir dir;
    const QString path = dir.file("T.xml");
    set.saveToFile(path);
    // The first, successful save gives the bytes the failed save must leave untouched.
    const QByteArray before = readFile(path);
    // A second row makes the new snapshot differ from the file already on disk.
    set.setText(set.appendRow(), 1, "noch ein Wert");
    QString raised;
    {
        // The limit holds only inside this block, so the readFile call below runs without it.
        const FileSizeLimit limit(100);
        try {
            set.saveToFile(path);
        } catch (const Exception& e) {
            raised = e.message();
        }
    }
    // The whole message must be the formatted write error carrying the path.
    EXPECT_EQ(raised, Messages::format("CDS_WRITE_ERROR", path));
    EXPECT_EQ(readFile(path), before);
}

TEST(ClientDataSet, WritesTheDataPacketLayout) {
    ClientDataSet set;
    set.addField("ID", FieldType::Int32);
    set.addField("BEZ", FieldType::String, 11);
    set.addField("DAT", FieldType::DateTime);
    set.addField("ZEIT", FieldType::Time);
    set.addField("TAG", FieldType::Date);
    set.addField("OK", FieldType::Boolean);
    set.addField("MEMO", FieldType::Memo);
    set.addField("RDB$NAME", FieldType::String, 5);
    set.appendRow();
    set.setText(0, 0, "7");
    set.setText(0, 1, "a\r\nb");
    set.setText(0, 2, "2017-10-01 00:00:00");
    set.setText(0, 3, "08:05:00");
    set.setText(0, 4, "2012-12-09");
    set.setText(0, 5, "False");
    set.setText(0, 6, QString::fromUtf8("ä"));
    set.appendRow();
    // RDB$NAME is no XML name, so its attrname has $ replaced by _ and the real name goes into
    // fieldname. Memo is declared bin.hex with SUBTYPE Text but its value is written as plain
    // text. Date-times lose their separators, and times end in three millisecond digits with no
    // dot. Booleans are upper case, a NULL column has no attribute at all, and the second, empty
    // row is a bare ROW element.
    EXPECT_EQ(QString::fromUtf8(set.toXml()),
              QString::fromUtf8(
                  "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
                  "<DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
                  "<FIELD attrname=\"ID\" fieldtype=\"i4\"/>"
                  "<FIELD attrname=\"BEZ\" fieldtype=\"string\" WIDTH=\"11\"/>"
                  "<FIELD attrname=\"DAT\" fieldtype=\"dateTime\"/>"
                  "<FIELD attrname=\"ZEIT\" fieldtype=\"time\"/>"
                  "<FIELD attrname=\"TAG\" fieldtype=\"date\"/>"
                  "<FIELD attrname=\"OK\" fieldtype=\"boolean\"/>"
                  "<FIELD attrname=\"MEMO\" fieldtype=\"bin.hex\" SUBTYPE=\"Text\"/>"
                  "<FIELD attrname=\"RDB_NAME\" fieldname=\"RDB$NAME\" fieldtype=\"string\" "
                  "WIDTH=\"5\"/>"
                  "</FIELDS><PARAMS/></METADATA><ROWDATA>"
                  "<ROW ID=\"7\" BEZ=\"a&#013;&#010;b\" DAT=\"20171001T00:00:00000\" "
                  "ZEIT=\"08:05:00000\" TAG=\"20121209\" OK=\"FALSE\" MEMO=\"ä\"/><ROW/>"
                  "</ROWDATA></DATAPACKET>\r\n"));
}

TEST(ClientDataSet, ColumnsThatAreNoXmlNamesRoundTrip) {
    ClientDataSet set;
    // Each name either is no XML name, repeats another, or could clash with another name after
    // mapping or with the RowState attribute of change-log rows.
    for (const char* name : {"A B", "A_B", "ID", "ID", "RowState", "1X", "ÄÖ"})
        set.addField(QString::fromUtf8(name), FieldType::Int32);
    set.appendRow();
    // Column f gets the value f, so a column that is read into the wrong place shows up.
    for (int f = 0; f < set.fieldCount(); ++f) set.setValue(0, f, f);
    ClientDataSet back;
    back.fromXml(set.toXml(), "names");
    ASSERT_EQ(back.fieldCount(), set.fieldCount());
    for (int f = 0; f < set.fieldCount(); ++f) {
        EXPECT_EQ(back.fields()[f].name, set.fields()[f].name);
        EXPECT_EQ(back.text(0, f), QString::number(f));
    }
}

// An empty binary value is written as an empty attribute and must come back empty, not NULL
// (a table bundle turned empty pictures into NULL).
TEST(ClientDataSet, EmptyBinaryValueStaysApartFromNull) {
    ClientDataSet set;
    set.addField("BILD", FieldType::Blob);
    // QByteArray("") is empty but not null, unlike a value that is never set.
    set.setValue(set.appendRow(), 0, QByteArray(""));
    set.appendRow();
    ClientDataSet back;
    back.fromXml(set.toXml(), "empty");
    ASSERT_EQ(back.rowCount(), 2);
    EXPECT_FALSE(back.isNull(0, 0));
    // QByteArray equality ignores null-ness, so only the isNull check above proves that the value
    // is not NULL.
    EXPECT_EQ(back.value(0, 0).toByteArray(), QByteArray());
    EXPECT_TRUE(back.isNull(1, 0));
    // Writing the reloaded set must give the same packet, so the empty value is not lost on a
    // second save either.
    EXPECT_EQ(back.toXml(), set.toXml());
}

// A packet as other writers make it: original value forms, lower-case width/subtype and
// fieldname (Free Pascal), type names in other case, variants of date-times, a change log.
TEST(ClientDataSet, ReadsPacketsOfOtherWriters) {
    const QByteArray xml =
        "<?xml version=\"1.0\" standalone=\"yes\"?>\n"
        "<DATAPACKET Version=\"2.0\">\n <METADATA>\n  <FIELDS>\n"
        "   <FIELD attrname=\"ID\" fieldtype=\"i4\" SUBTYPE=\"Autoinc\" required=\"true\"/>\n"
        "   <FIELD fieldname=\"Species No\" attrname=\"Species_No\" fieldtype=\"r8\"/>\n"
        "   <FIELD attrname=\"NAME\" fieldtype=\"string\" width=\"30\"/>\n"
        "   <FIELD attrname=\"NOTES\" fieldtype=\"bin.hex\" subtype=\"Text\" WIDTH=\"1\"/>\n"
        "   <FIELD attrname=\"WHEN\" fieldtype=\"datetime\"/>\n"
        "   <FIELD attrname=\"DAY\" fieldtype=\"date\"/>\n"
        "   <FIELD attrname=\"OK\" fieldtype=\"boolean\"/>\n"
        "   <FIELD attrname=\"PIC\" fieldtype=\"bin.hex\" SUBTYPE=\"Graphics\"/>\n"
        "  </FIELDS>\n  <PARAMS CHANGE_LOG=\"1 3 8 4 0 2\" LCID=\"1031\"/>\n </METADATA>\n"
        " <ROWDATA>\n"
        "  <ROW ID=\"1\" Species_No=\"90020\" NAME=\"M&#252;ller\" NOTES=\"a&#013;&#010;b\" "
        "WHEN=\"20171001T12:30:45000\" DAY=\"19800101\" OK=\"TRUE\" PIC=\"AAH/\"/>\n"
        "  <ROW ID=\"2\" RowState=\"1\" NAME=\"old\"/>\n"
        "  <ROW ID=\"2\" RowState=\"8\" NAME=\"new\" WHEN=\"2017-10-01 12:30:45\" OK=\"true\"/>\n"
        "  <ROW ID=\"3\" RowState=\"2\" NAME=\"gone\"/>\n"
        "  <ROW ID=\"4\" RowState=\"4\" Species_No=\"7.5E3\" WHEN=\"20171001T12:30:45\"/>\n"
        " </ROWDATA>\n</DATAPACKET>\n";
    ClientDataSet set;
    set.fromXml(xml, "test");
    ASSERT_EQ(set.fieldCount(), 8);
    // SUBTYPE Autoinc turns an i4 field into AutoInc, and required="true" is read as well.
    EXPECT_EQ(set.fields()[0].type, FieldType::AutoInc);
    EXPECT_TRUE(set.fields()[0].required);
    // When both are given, fieldname rather than attrname becomes the column name.
    EXPECT_EQ(set.fields()[1].name, "Species No");
    // A lower-case width attribute is read like WIDTH.
    EXPECT_EQ(set.fields()[2].size, 30);
    EXPECT_EQ(set.fields()[3].type, FieldType::Memo);
    EXPECT_EQ(set.fields()[4].type, FieldType::DateTime);
    // The Graphics subtype of bin.hex gives a Graphic column.
    EXPECT_EQ(set.fields()[7].type, FieldType::Graphic);
    ASSERT_EQ(set.rowCount(), 3);
    EXPECT_EQ(set.text(0, 1), "90020");
    EXPECT_EQ(set.text(0, 2), QString::fromUtf8("Müller"));
    EXPECT_EQ(set.text(0, 3), "a\r\nb");
    EXPECT_EQ(set.text(0, 4), "2017-10-01 12:30:45");
    EXPECT_EQ(set.text(0, 5), "1980-01-01");
    EXPECT_EQ(set.value(0, 6), QVariant(true));
    EXPECT_EQ(set.value(0, 7).toByteArray(), QByteArray("\x00\x01\xff", 3));
    EXPECT_EQ(set.text(1, 2), "new");
    EXPECT_EQ(set.text(1, 4), "2017-10-01 12:30:45");
    EXPECT_EQ(set.text(2, 0), "4");
    // An r8 value in exponent form reads back as plain 7500.
    EXPECT_EQ(set.text(2, 1), "7500");
    // A date-time without milliseconds in the packet form is accepted.
    EXPECT_EQ(set.text(2, 4), "2017-10-01 12:30:45");
    // The last row has no NAME attribute, so that column is NULL.
    EXPECT_TRUE(set.isNull(2, 2));
}

TEST(ClientDataSet, ReadsPacketsInTheAnsiForm) {
    // One header has no encoding declaration and the other names windows-1252. The raw bytes in
    // NAME are not UTF-8, yet with either header they must read as the text the assertion gives.
    for (const char* header : {"<?xml version=\"1.0\" standalone=\"yes\"?>",
                               "<?xml version=\"1.0\" encoding=\"windows-1252\"?>"}) {
        const QByteArray xml =
            QByteArray(header) +
            "<DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
            "<FIELD attrname=\"NAME\" fieldtype=\"string\" WIDTH=\"20\"/>"
            "</FIELDS><PARAMS/></METADATA><ROWDATA><ROW NAME=\"M\xfcller \x80\"/>"
            "</ROWDATA></DATAPACKET>";
        ClientDataSet set;
        set.fromXml(xml, "ansi");
        ASSERT_EQ(set.rowCount(), 1) << header;
        EXPECT_EQ(set.text(0, 0), QString::fromUtf8("Müller €")) << header;
    }
}

struct TextCase {
    FieldType type;
    const char* in;
    const char* out;  // nullptr: the text is refused
};

class SetText : public ::testing::TestWithParam<TextCase> {};

TEST_P(SetText, ConvertsToTheColumnType) {
    const TextCase& c = GetParam();
    ClientDataSet set;
    // Each case gets one column of the case's type and one row, so row 0 and column 0 are the only
    // cell.
    set.addField("F", c.type, 10);
    set.appendRow();
    // A case with no expected text must throw; the stored value is not examined afterwards.
    if (!c.out) {
        EXPECT_THROW(set.setText(0, 0, QString::fromUtf8(c.in)), Exception) << c.in;
        return;
    }
    set.setText(0, 0, QString::fromUtf8(c.in));
    EXPECT_EQ(set.text(0, 0), QString::fromUtf8(c.out)) << c.in;
}

// Int32 trims blanks but refuses one beyond its maximum, while String keeps blanks. Float prints
// 1e20 as 1e+20. Bcd keeps leading and trailing zeros, but .5 gains a leading zero. Date refuses a
// day its month lacks and drops the time part of a date-time. Time accepts the packet form without
// a dot before the milliseconds and refuses hour 25. Boolean takes 1 as True. Blob refuses text it
// cannot decode.
INSTANTIATE_TEST_SUITE_P(
    Cases, SetText,
    ::testing::Values(
        TextCase{FieldType::Int32, " 42 ", "42"}, TextCase{FieldType::Int32, "", ""},
        TextCase{FieldType::Int32, "2147483648", nullptr}, TextCase{FieldType::Int16, "x", nullptr},
        TextCase{FieldType::Int64, "-9223372036854775808", "-9223372036854775808"},
        TextCase{FieldType::Float, "1,5", "1.5"}, TextCase{FieldType::Float, "1e20", "1e+20"},
        TextCase{FieldType::Float, "0.1", "0.1"}, TextCase{FieldType::Float, "abc", nullptr},
        TextCase{FieldType::Bcd, "0012.340", "0012.340"}, TextCase{FieldType::Bcd, ".5", "0.5"},
        TextCase{FieldType::Date, "20121209", "2012-12-09"},
        TextCase{FieldType::Date, "2012-02-30", nullptr},
        TextCase{FieldType::Date, "2012-12-09 10:00:00", "2012-12-09"},
        TextCase{FieldType::Time, "07:08", "07:08:00"},
        TextCase{FieldType::Time, "07:08:09123", "07:08:09.123"},
        TextCase{FieldType::Time, "25:00", nullptr},
        TextCase{FieldType::DateTime, "20171001T00:00:00000", "2017-10-01 00:00:00"},
        TextCase{FieldType::DateTime, "01.10.2017 13:14", "2017-10-01 13:14:00"},
        TextCase{FieldType::Boolean, "false", "False"}, TextCase{FieldType::Boolean, "1", "True"},
        TextCase{FieldType::Boolean, "vielleicht", nullptr},
        TextCase{FieldType::Blob, "AAH/", "AAH/"}, TextCase{FieldType::Blob, "**", nullptr},
        TextCase{FieldType::String, "  blanks kept ", "  blanks kept "}));

// Date-times are wall-clock values: one that the local time zone skips when summer time begins
// (02:30 on 28 March 2021 in Germany) is a value like any other.
TEST(ClientDataSet, DateTimesInTheSummerTimeGapSurvive) {
    ClientDataSet got;
    {
        // TZ applies only inside this block; tzset makes the C library read it again, and the
        // tzset after the block reads the restored value.
        const ScopedEnv tz("TZ", "Europe/Berlin");
        tzset();
        ClientDataSet set;
        set.addField("NAECHSTE_ERINNERUNG", FieldType::DateTime);
        const int r = set.appendRow();
        set.setText(r, 0, "2021-03-28 02:30:00");
        EXPECT_EQ(set.text(r, 0), "2021-03-28 02:30:00");
        // The same value as the database layer hands it over: a local time, invalid as such.
        const int local = set.appendRow();
        // A QDateTime built here is a local time in the skipped hour; the set must still keep
        // 02:45 and not shift it.
        set.setValue(local, 0, QDateTime(QDate(2021, 3, 28), QTime(2, 45)));
        EXPECT_EQ(set.text(local, 0), "2021-03-28 02:45:00");
        EXPECT_TRUE(set.toXml().contains("NAECHSTE_ERINNERUNG=\"20210328T02:30:00000\""));
        // Reading happens while TZ is still set, so the loaded values must not be moved by the gap
        // either.
        got.fromXml(set.toXml(), "KRVTEST.xml");
        ASSERT_EQ(got.rowCount(), 2);
        EXPECT_EQ(got.text(0, 0), "2021-03-28 02:30:00");
        EXPECT_EQ(got.text(1, 0), "2021-03-28 02:45:00");
    }
    tzset();
}

TEST(ClientDataSet, DamagedPacketsNameTheFile) {
    // Empty input, text that is not XML, a wrong root element, a missing METADATA, an unknown
    // field type, a field without attrname, a non-number in an integer column and a document cut
    // off before its end.
    const char* bad[] = {
        "",
        "not xml at all",
        "<?xml version=\"1.0\"?><TABLE/>",
        "<DATAPACKET Version=\"2.0\"><ROWDATA/></DATAPACKET>",
        "<DATAPACKET><METADATA><FIELDS><FIELD attrname=\"A\" fieldtype=\"nested\"/></FIELDS>"
        "</METADATA><ROWDATA/></DATAPACKET>",
        "<DATAPACKET><METADATA><FIELDS><FIELD fieldtype=\"i4\"/></FIELDS></METADATA>"
        "</DATAPACKET>",
        "<DATAPACKET><METADATA><FIELDS><FIELD attrname=\"A\" fieldtype=\"i4\"/></FIELDS>"
        "</METADATA><ROWDATA><ROW A=\"zwölf\"/></ROWDATA></DATAPACKET>",
        "<DATAPACKET><METADATA><FIELDS><FIELD attrname=\"A\" fieldtype=\"i4\"/></FIELDS>"
        "</METADATA><ROWDATA><ROW A=\"1\"/>",
    };
    for (const char* xml : bad) {
        ClientDataSet set;
        // The KEEP field shows whether a failed load changed the set.
        set.addField("KEEP", FieldType::Int32);
        try {
            set.fromXml(QByteArray(xml), "KRVTEST.xml");
            ADD_FAILURE() << "accepted: " << xml;
        } catch (const Exception& e) {
            // The message is in line form: the file on a line of its own, then the detail.
            const QStringList lines = StringList::fromCommaText(e.message()).lines();
            EXPECT_TRUE(lines.contains("( KRVTEST.xml )")) << e.what();
            // At least four lines: the opening line, the file line, the statement that the file is
            // damaged, and the detail.
            EXPECT_GE(lines.size(), 4) << e.what();
        }
        EXPECT_EQ(set.fieldCount(), 1) << "set changed by a failed load";
    }
    ClientDataSet set;
    // A file that cannot be opened fails as well.
    EXPECT_THROW(set.loadFromFile("/nonexistent/KRVTEST.xml"), Exception);
    // The whole message, nested detail included, reads back line by line; a quote in the file
    // name stays part of its line.
    try {
        set.fromXml("<?xml version=\"1.0\"?><TABLE/>", "KRV\"TEST.xml");
        ADD_FAILURE() << "accepted a packet without DATAPACKET";
    } catch (const Exception& e) {
        EXPECT_EQ(StringList::fromCommaText(e.message()).lines(),
                  QStringList({"Die Tabellendatei", "( KRV\"TEST.xml )", "ist beschädigt:",
                               "Zeile 1:", "Das Wurzelelement DATAPACKET fehlt."}))
            << e.what();
    }
}

// A data packet is read into memory whole only up to a limit: a longer file is refused as
// unreadable before it is read, and the set keeps what it held.
TEST(ClientDataSet, APacketBeyondTheMemoryLimitIsNotRead) {
    TempDir dir;
    const QString path = dir.file("KRVGROSS.xml");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The file is one byte longer than kMaxPacketInMemory, which is the smallest size the limit
    // must refuse.
    ASSERT_TRUE(file.resize(kMaxPacketInMemory + 1));  // sparse: no disk space used
    file.close();
    ClientDataSet set;
    set.addField("KEEP", FieldType::Int32);
    try {
        set.loadFromFile(path);
        ADD_FAILURE() << "read a packet beyond the limit";
    } catch (const Exception& e) {
        // The message has only three lines and no detail, since nothing of the file was parsed.
        EXPECT_EQ(
            StringList::fromCommaText(e.message()).lines(),
            QStringList({"Die Tabellendatei", "( " + path + " )", "konnte nicht gelesen werden."}))
            << e.what();
    }
    // The refused load leaves the single KEEP field in place.
    EXPECT_EQ(set.fieldCount(), 1);
}

}  // namespace
