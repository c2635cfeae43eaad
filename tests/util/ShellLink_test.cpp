#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QtEndian>

#include "support/FileContent.h"
#include "support/TempDir.h"
#include "util/ShellLink.h"

namespace {

// What Debian's lnkinfo (liblnk-utils, an independent reader) reads from a link file: its
// "name : value" lines.
QMap<QString, QString> lnkinfo(const QString& file) {
    QProcess process;
    process.start("lnkinfo", {file});
    if (!process.waitForFinished(30000) || process.exitCode() != 0) {
        ADD_FAILURE() << "lnkinfo (package liblnk-utils) could not read " << file.toStdString()
                      << ": " << process.errorString().toStdString()
                      << process.readAllStandardError().toStdString();
        return {};
    }
    QMap<QString, QString> fields;
    for (const QString& line : QString::fromUtf8(process.readAllStandardOutput()).split('\n')) {
        const qsizetype colon = line.indexOf(QLatin1String(": "));
        if (colon > 0) fields.insert(line.left(colon).trimmed(), line.mid(colon + 2));
    }
    return fields;
}

TEST(ShellLink, WritesALinkThatAnIndependentReaderUnderstands) {
    TempDir dir;
    const QString target = dir.file("Körvana/korvana.exe");
    ASSERT_TRUE(writeFile(target, QByteArray(1234, 'x')));

    ShellLink link;
    ASSERT_TRUE(link.SetPath('"' + target + '"'));
    ASSERT_TRUE(link.SetWorkingDirectory('"' + dir.file("Körvana") + '"'));
    ASSERT_TRUE(link.SetArguments(""));
    ASSERT_TRUE(link.Save(dir.file("Korvana.lnk")));

    const QMap<QString, QString> info = lnkinfo(dir.file("Korvana.lnk"));
    EXPECT_EQ(info.value("Local path"), target);
    EXPECT_EQ(info.value("Working directory"), '"' + dir.file("Körvana") + '"');
    EXPECT_FALSE(info.contains("Command line arguments"));
    EXPECT_EQ(info.value("File size"), "1234 bytes");
    EXPECT_EQ(info.value("File attribute flags"), "0x00000020");
    EXPECT_EQ(info.value("Drive type"), "Fixed (3)");
    EXPECT_NE(info.value("Modification time"), "Not set (0)");

    const QByteArray bytes = readFile(dir.file("Korvana.lnk"));
    ASSERT_GT(bytes.size(), 0x4C);
    EXPECT_EQ(qFromLittleEndian<quint32>(bytes.constData()), 0x4Cu);
    EXPECT_EQ(bytes.mid(4, 16), QByteArray::fromHex("0114020000000000c000000000000046"));
    EXPECT_EQ(qFromLittleEndian<quint32>(bytes.constData() + 0x3C), 1u) << "shown normally";
    EXPECT_EQ(bytes.right(4), QByteArray(4, '\0')) << "ends with the terminal block";

    // The same object, re-pointed, writes the second link; the first stays as it was.
    ASSERT_TRUE(link.SetPath(dir.file("Körvana/uninstall.exe")));
    ASSERT_TRUE(link.SetWorkingDirectory(dir.file("Körvana/")));
    ASSERT_TRUE(link.SetArguments("uninstall"));
    ASSERT_TRUE(link.Save(dir.file("Uninstall.lnk")));
    const QMap<QString, QString> second = lnkinfo(dir.file("Uninstall.lnk"));
    EXPECT_EQ(second.value("Local path"), dir.file("Körvana/uninstall.exe"));
    EXPECT_EQ(second.value("Working directory"), dir.file("Körvana/"));
    EXPECT_EQ(second.value("Command line arguments"), "uninstall");
    EXPECT_EQ(second.value("File size"), "0 bytes") << "the target does not exist yet";
    EXPECT_EQ(lnkinfo(dir.file("Korvana.lnk")), info);
}

TEST(ShellLink, SetPathRemovesOnePairOfQuotesAndRefusesOthers) {
    struct Case {
        const char* given;
        bool accepted;
        const char* path;  // the target afterwards
    } cases[] = {
        {"/opt/Korvana/korvana.exe", true, "/opt/Korvana/korvana.exe"},
        {"\"/opt/Korvana/korvana.exe\"", true, "/opt/Korvana/korvana.exe"},
        {"\"/opt/Kor\"vana\"", false, "/before"},
        {"\"/opt/Korvana", false, "/before"},
        {"/opt/Korvana\"", false, "/before"},
        {"\"\"\"\"", false, "/before"},
    };
    for (const Case& c : cases) {
        ShellLink link;
        ASSERT_TRUE(link.SetPath("/before"));
        EXPECT_EQ(link.SetPath(c.given), c.accepted) << c.given;
        EXPECT_EQ(link.path(), c.path) << c.given;
    }
}

TEST(ShellLink, SaveReplacesALinkAndFailsWhereItCannotWrite) {
    TempDir dir;
    ShellLink link;
    ASSERT_TRUE(link.SetPath("/opt/Korvana/korvana.exe"));
    ASSERT_TRUE(writeFile(dir.file("Korvana.lnk"), "old content"));
    EXPECT_TRUE(link.Save(dir.file("Korvana.lnk")));
    EXPECT_EQ(readFile(dir.file("Korvana.lnk")), link.toBytes());
    EXPECT_FALSE(link.Save(dir.file("missing/Korvana.lnk")));
    EXPECT_FALSE(link.SetArguments(QString(70000, 'a')));
    EXPECT_EQ(link.arguments(), "");
}

}  // namespace
