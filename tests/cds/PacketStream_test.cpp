#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <csignal>
#include <cstring>

#include "cds/PacketStream.h"
#include "cds/RowScanner.h"
#include "support/FileContent.h"
#include "support/FileSizeLimit.h"
#include "support/ScopedUmask.h"
#include "support/TempDir.h"
#include "util/Errors.h"
#include "util/Messages.h"

using namespace cds;

namespace {

// Columns of every kind a table snapshot carries, including a name that is no XML name.
QList<FieldDef> columns() {
    return {{"ID", FieldType::Int32},          {"NAME", FieldType::String, 200},
            {"BIG", FieldType::String, 20},    {"PREIS", FieldType::Float},
            {"BETRAG", FieldType::Bcd, 15, 2}, {"GEBDAT", FieldType::Date},
            {"BEGINN", FieldType::Time},       {"LAST_TIME", FieldType::DateTime},
            {"NOTIZ", FieldType::Memo},        {"BILD", FieldType::Blob},
            {"KOSTEN$", FieldType::Int32}};
}

// Row r: hard texts (quotes, markup, umlauts, control characters, line ends), NULLs in every
// third row.
QList<QVariant> row(int r) {
    if (r % 3 == 2) return QList<QVariant>(columns().size());
    QByteArray bytes;
    for (int i = 0; i < 40; ++i) bytes.append(char((i * 11 + r) & 0xff));
    return {r,
            QStringLiteral("Müller \"&\" <%1> \x01\x1f Ende").arg(r),
            QStringLiteral("-9223372036854775808"),
            r + 0.1,
            QStringLiteral("%1.25").arg(r),
            QDate(2020, 2, 29).addDays(r),
            QTime(23, 59, 59, 123),
            QDateTime(QDate(2017, 10, 1), QTime(8, 15, r % 60)),
            QStringLiteral("Zeile 1\r\nZeile 2\tTab %1").arg(r),
            bytes,
            -r};
}

// The rows of path as the row-by-row reader gives them; the message of its error in error.
QList<QList<QVariant>> streamedRows(const QString& path, QString& error) {
    QList<QList<QVariant>> rows;
    try {
        PacketFileReader reader(path);
        QList<QVariant> values;
        while (reader.next(values)) rows.append(values);
    } catch (const Exception& e) {
        error = e.message();
    }
    return rows;
}

// Both readers give the same rows for path (values of the same type, floats to the bit), or
// both refuse it and the row-by-row reader names the file; answers the rows.
QList<QList<QVariant>> expectSameRows(const QString& path) {
    ClientDataSet whole;
    QString wholeError;
    try {
        whole.loadFromFile(path);
    } catch (const Exception& e) {
        wholeError = e.message();
    }
    QString error;
    const QList<QList<QVariant>> rows = streamedRows(path, error);
    if (!wholeError.isEmpty()) {
        EXPECT_TRUE(error.contains(path)) << "the whole file is refused: " << qPrintable(wholeError)
                                          << "\nrow by row: " << qPrintable(error);
        return {};
    }
    EXPECT_EQ(error, QString());
    EXPECT_EQ(rows.size(), whole.rowCount());
    for (int r = 0; r < std::min<int>(rows.size(), whole.rowCount()); ++r) {
        for (int f = 0; f < whole.fieldCount(); ++f) {
            const QVariant a = rows.at(r).value(f), b = whole.value(r, f);
            EXPECT_EQ(a.typeId(), b.typeId()) << "row " << r << " column " << f;
            EXPECT_EQ(a, b) << "row " << r << " column " << f;
            if (a.typeId() == QMetaType::Double) {
                const double x = a.toDouble(), y = b.toDouble();
                EXPECT_EQ(std::memcmp(&x, &y, sizeof x), 0) << "row " << r << " column " << f;
            }
        }
    }
    return rows;
}

QByteArray packetWithRows(const QByteArray& rows) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
           "<DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
           "<FIELD attrname=\"ID\" fieldtype=\"i4\"/>"
           "<FIELD attrname=\"NAME\" fieldtype=\"string\" WIDTH=\"50\"/>"
           "<FIELD attrname=\"PREIS\" fieldtype=\"r8\"/>"
           "<FIELD attrname=\"BILD\" fieldtype=\"bin.hex\" SUBTYPE=\"Binary\"/>"
           "</FIELDS><PARAMS/></METADATA><ROWDATA>" +
           rows + "</ROWDATA></DATAPACKET>\r\n";
}

// Packets in which rows read straight from the bytes meet a form that only the XML reader reads,
// in the middle of the file: both readers give the same rows, and the values that matter.
TEST(PacketStream, AgreesWithTheWholeFileReader) {
    struct Case {
        const char* name;
        QByteArray packet;
        int rows;           // -1: refused
        const char* name1;  // NAME of the first row, when given
    };
    const QByteArray ansiHead = packetWithRows("").replace(" encoding=\"UTF-8\"", "");
    const Case cases[] = {
        {"line ends in a value read as one blank each; references keep them",
         packetWithRows("<ROW ID=\"1\" NAME=\"a\r\nb\rc\td&#13;&#10;\"/>"), 1, "a b c d\r\n"},
        {"masked control characters", packetWithRows("<ROW NAME=\"&#1;&#x1F;&#0;\xef\xb7\x92\"/>"),
         1, nullptr},
        {"a change log after rows read straight",
         packetWithRows("<ROW ID=\"1\"/><ROW ID=\"2\" RowState=\"1\"/><ROW ID=\"2\" "
                        "RowState=\"8\" NAME=\"neu\"/><ROW ID=\"3\"/>"),
         3, nullptr},
        {"a comment and text between rows",
         packetWithRows("<ROW ID=\"1\"/><!-- x --><ROW ID=\"2\"/>t<ROW ID=\"3\"/>"), 3, nullptr},
        {"a second ROWDATA", packetWithRows("<ROW ID=\"1\"/></ROWDATA><ROWDATA><ROW ID=\"2\"/>"), 2,
         nullptr},
        {"an attribute given twice", packetWithRows("<ROW ID=\"1\"/><ROW ID=\"2\" ID=\"3\"/>"), -1,
         nullptr},
        {"a bad value after good rows", packetWithRows("<ROW ID=\"1\"/><ROW ID=\"1.5\"/>"), -1,
         nullptr},
        {"an empty binary value is no NULL", packetWithRows("<ROW BILD=\"\"/>"), 1, nullptr},
        {"columns given twice",
         packetWithRows("<ROW ID=\"1\"/></ROWDATA><METADATA><FIELDS/></METADATA><ROWDATA>"), -1,
         nullptr},
        {"ANSI",
         ansiHead.left(ansiHead.indexOf("</ROWDATA>")) + "<ROW NAME=\"M\xfc\x80\"/>" +
             "</ROWDATA></DATAPACKET>",
         1, "M\xc3\xbc\xe2\x82\xac"},
        {"an attribute name beyond ASCII",
         packetWithRows("<ROW ID=\"1\" GR\xc3\x96SSE=\"x\"/><ROW GR\xc3\x96SSE=\"y\" ID=\"2\"/>")
             .replace("attrname=\"NAME\"", "attrname=\"GR\xc3\x96SSE\""),
         2, "x"},
        {"a column whose attribute is no XML name",
         packetWithRows("<ROW ID=\"1\"/><ROW 1A=\"x\"/>")
             .replace("attrname=\"NAME\"", "attrname=\"1A\""),
         -1, nullptr},
        {"a ROWDATA with a namespace prefix before the plain one",
         packetWithRows("<ROW ID=\"2\"/>")
             .replace("<DATAPACKET Version=\"2.0\">",
                      "<DATAPACKET Version=\"2.0\" xmlns:k=\"urn:k\">")
             .replace("<ROWDATA>", "<k:ROWDATA><ROW ID=\"1\" NAME=\"k\"/></k:ROWDATA><ROWDATA>"),
         2, "k"},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.file("paket.xml");
        ASSERT_TRUE(writeFile(path, c.packet));
        const QList<QList<QVariant>> rows = expectSameRows(path);
        if (c.rows < 0) {
            QString error;
            streamedRows(path, error);
            EXPECT_FALSE(error.isEmpty());
            continue;
        }
        ASSERT_EQ(rows.size(), c.rows);
        if (c.name1) {
            EXPECT_EQ(rows.at(0).at(1).toString(), QString::fromUtf8(c.name1));
        }
    }
}

// A packet many times the read buffer, with values longer than the buffer and values across its
// boundaries, reads as the whole-file reader reads it.
TEST(PacketStream, PacketLargerThanTheReadBuffer) {
    QByteArray rows;
    const QByteArray longText = QByteArray("\xc3\xa4&amp;").repeated(detail::kScanBufferSize / 3);
    for (int r = 0; r < 20000; ++r) {
        rows += "<ROW ID=\"" + QByteArray::number(r) + "\" NAME=\"Zeile &#" +
                QByteArray::number(r % 31 + 1) + "; \xc3\xbc\"" + " PREIS=\"" +
                QByteArray::number(r) + ".5\"/>\n";
        if (r % 5000 == 17) rows += "<ROW ID=\"-1\" NAME=\"" + longText + "\"/>";
    }
    TempDir dir;
    const QString path = dir.file("gross.xml");
    ASSERT_TRUE(writeFile(path, packetWithRows(rows)));
    ASSERT_GT(QFileInfo(path).size(), 4 * detail::kScanBufferSize);
    const QList<QList<QVariant>> got = expectSameRows(path);
    ASSERT_EQ(got.size(), 20004);
    EXPECT_EQ(got.at(18).at(1).toString().size(), longText.size() / 7 * 2);
    EXPECT_EQ(got.last().at(0).toLongLong(), 19999);
}

// Rows written one by one read back as a whole data set, and a data set saved as a whole reads
// back row by row, with every value the same; large enough to cross the reader's pieces.
TEST(PacketStream, RoundTripsWithWholeDataSets) {
    TempDir dir;
    const int rows = 5000;
    const QString streamed = dir.file("streamed.xml");
    {
        PacketFileWriter w(streamed, columns());
        for (int r = 0; r < rows; ++r) w.appendRow(row(r));
        w.commit();
        EXPECT_EQ(w.rowCount(), rows);
    }
    ClientDataSet whole;
    whole.loadFromFile(streamed);
    ASSERT_EQ(whole.rowCount(), rows);
    ASSERT_EQ(whole.fields().size(), columns().size());
    EXPECT_EQ(whole.fields().last().name, "KOSTEN$");
    EXPECT_EQ(CountPacketRows(streamed), rows);

    const QString saved = dir.file("saved.xml");
    whole.saveToFile(saved);
    PacketFileReader reader(saved);
    ASSERT_EQ(reader.fields().size(), columns().size());
    QList<QVariant> got;
    int r = 0;
    while (reader.next(got)) {
        ASSERT_LT(r, rows);
        for (int f = 0; f < got.size(); ++f)
            ASSERT_EQ(got.at(f), whole.value(r, f)) << "row " << r << " field " << f;
        ++r;
    }
    EXPECT_EQ(r, rows);
}

// An empty table has its columns and no row; a damaged or missing file raises naming it.
TEST(PacketStream, EmptyDamagedAndMissingFiles) {
    TempDir dir;
    const QString empty = dir.file("leer.xml");
    {
        PacketFileWriter w(empty, columns());
        w.commit();
    }
    PacketFileReader reader(empty);
    QList<QVariant> got;
    EXPECT_EQ(reader.fields().size(), columns().size());
    EXPECT_FALSE(reader.next(got));
    EXPECT_EQ(CountPacketRows(empty), 0);

    const QString cut = dir.file("kaputt.xml");
    {
        PacketFileWriter w(cut, columns());
        for (int r = 0; r < 10; ++r) w.appendRow(row(r));
        w.commit();
    }
    QFile f(cut);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    f.resize(f.size() - 200);
    f.close();
    try {
        PacketFileReader damaged(cut);
        while (damaged.next(got)) {
        }
        FAIL() << "a cut packet was read to its end";
    } catch (const Exception& e) {
        EXPECT_TRUE(e.message().contains("kaputt.xml"));
    }
    EXPECT_THROW(PacketFileReader(dir.file("fehlt.xml")), Exception);
    EXPECT_EQ(CountPacketRows(dir.file("fehlt.xml")), -1);
    // A writer that is not committed leaves no file.
    { PacketFileWriter w(dir.file("halb.xml"), columns()); }
    EXPECT_FALSE(QFile::exists(dir.file("halb.xml")));
}

// The threads of this process.
int threadCount() {
    return int(QDir(QStringLiteral("/proc/self/task"))
                   .entryList(QDir::Dirs | QDir::NoDotAndDotDot)
                   .size());
}

// Every file of dir, hidden ones (work files) included.
QStringList filesIn(const TempDir& dir) {
    return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
}

// Rows written through the writer's thread give the very bytes of a whole data set saved at once,
// across many batches and pieces of the file.
TEST(PacketStream, StreamedFileIsTheSavedDataSet) {
    TempDir dir;
    ClientDataSet whole;
    for (const FieldDef& f : columns()) whole.addField(f);
    PacketFileWriter w(dir.file("streamed.xml"), columns());
    for (int r = 0; r < 20000; ++r) {
        w.appendRow(row(r));
        const int target = whole.appendRow();
        for (int f = 0; f < columns().size(); ++f) whole.setValue(target, f, row(r).at(f));
    }
    w.commit(PacketFileWriter::Sync::Later);
    whole.saveToFile(dir.file("saved.xml"));
    EXPECT_TRUE(readFile(dir.file("streamed.xml")) == readFile(dir.file("saved.xml")));
    EXPECT_EQ(filesIn(dir), QStringList({"saved.xml", "streamed.xml"}));
}

// A write that fails in the writer's thread (here a file size limit, as a full disk) is raised
// with the message that names the file: from commit when the rows never filled a piece of the
// file, from a later appendRow otherwise. A writer dropped without commit stops its thread too.
// Neither leaves a file or a thread behind.
TEST(PacketStream, WriteErrorOfTheThreadIsRaisedAndLeavesNothing) {
    TempDir dir;
    const QString path = dir.file("voll.xml");
    const int threads = threadCount();
    const QString expected = Messages::format("CDS_WRITE_ERROR", path);
    for (const int rows : {200, 50000}) {
        QString raised;
        int appended = 0;
        {
            const FileSizeLimit limit(4096);
            try {
                PacketFileWriter w(path, columns());
                for (; appended < rows; ++appended) w.appendRow(row(appended));
                w.commit();
            } catch (const Exception& e) {
                raised = e.message();
            }
        }
        EXPECT_EQ(raised, expected) << rows;
        EXPECT_EQ(appended<rows, rows> 200) << rows << " rows, raised after " << appended;
        EXPECT_EQ(filesIn(dir), QStringList()) << rows;
        EXPECT_EQ(threadCount(), threads) << rows;
    }
    {
        PacketFileWriter w(path, columns());
        for (int r = 0; r < 5000; ++r) w.appendRow(row(r));
        EXPECT_EQ(threadCount(), threads + 1);
    }
    EXPECT_EQ(filesIn(dir), QStringList());
    EXPECT_EQ(threadCount(), threads);
}

// A snapshot holds a table's rows: it is its owner's alone (mode 0600) whatever the umask, and a
// symbolic link that someone placed where its work file goes is removed, never written through.
TEST(PacketStream, TheFileIsPrivateAndItsWorkFileFollowsNoLink) {
    const ScopedUmask umask(022);
    TempDir dir, elsewhere;
    const QString path = dir.file("KRVMITGLIEDER.xml");
    const QString victim = elsewhere.file("bashrc");
    ASSERT_TRUE(writeFile(victim, "unchanged"));
    ASSERT_TRUE(QFile::link(victim, dir.file(".KRVMITGLIEDER.xml.part")));
    PacketFileWriter w(path, columns());
    for (int r = 0; r < 100; ++r) w.appendRow(row(r));
    w.commit();
    EXPECT_EQ(readFile(victim), "unchanged");
    const QFileInfo written(path);
    EXPECT_FALSE(written.isSymLink());
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(filesIn(dir), QStringList({"KRVMITGLIEDER.xml"}));
}

}  // namespace
