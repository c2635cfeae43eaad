#include <gtest/gtest.h>
#include <sys/resource.h>

#include <QDir>
#include <QFile>
#include <csignal>

#include "platform/cds/PacketStream.h"
#include "support/FileContent.h"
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
    struct SizeLimit {
        rlimit old{};
        explicit SizeLimit(rlim_t bytes) {
            std::signal(SIGXFSZ, SIG_IGN);  // a write beyond the limit fails with EFBIG instead
            getrlimit(RLIMIT_FSIZE, &old);
            const rlimit limit{bytes, old.rlim_max};
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        ~SizeLimit() {
            setrlimit(RLIMIT_FSIZE, &old);
            std::signal(SIGXFSZ, SIG_DFL);
        }
    };
    const QString expected = Messages::format("CDS_WRITE_ERROR", path);
    for (const int rows : {200, 50000}) {
        QString raised;
        int appended = 0;
        {
            const SizeLimit limit(4096);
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

}  // namespace
