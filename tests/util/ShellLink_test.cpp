/*
 * Tests ShellLink, which builds, writes and parses Windows shortcut (.lnk) files. Written links
 * are checked in two ways: by the lnkinfo tool, whose output the helper collects into a
 * name-to-value map, and by their raw header bytes. Parsing is checked against a link assembled
 * byte by byte in another layout and against damaged or truncated input. SetPath,
 * SetWorkingDirectory and SetArguments fill the object, Save and toBytes serialize it, and the
 * tests expect Load and FromBytes to change its fields only when parsing succeeds.
 */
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
    // A missing tool or a failed read adds a non-fatal failure and gives an empty map, so the
    // field checks after it fail visibly too.
    if (!process.waitForFinished(30000) || process.exitCode() != 0) {
        ADD_FAILURE() << "lnkinfo (package liblnk-utils) could not read " << file.toStdString()
                      << ": " << process.errorString().toStdString()
                      << process.readAllStandardError().toStdString();
        return {};
    }
    QMap<QString, QString> fields;
    for (const QString& line : QString::fromUtf8(process.readAllStandardOutput()).split('\n')) {
        const qsizetype colon = line.indexOf(QLatin1String(": "));
        // Names are trimmed and values are kept exactly as they follow ": "; a colon at the very
        // start of a line is not taken as a separator.
        if (colon > 0) fields.insert(line.left(colon).trimmed(), line.mid(colon + 2));
    }
    return fields;
}

TEST(ShellLink, WritesALinkThatAnIndependentReaderUnderstands) {
    TempDir dir;
    const QString target = dir.file("Körvana/korvana.exe");
    // A real 1234-byte target lets the link record the file's size.
    ASSERT_TRUE(writeFile(target, QByteArray(1234, 'x')));

    ShellLink link;
    // SetPath drops the quotes around the target, as the Local path read back shows; the working
    // directory keeps its quotes.
    ASSERT_TRUE(link.SetPath('"' + target + '"'));
    ASSERT_TRUE(link.SetWorkingDirectory('"' + dir.file("Körvana") + '"'));
    ASSERT_TRUE(link.SetArguments(""));
    ASSERT_TRUE(link.Save(dir.file("Korvana.lnk")));

    const QMap<QString, QString> info = lnkinfo(dir.file("Korvana.lnk"));
    EXPECT_EQ(info.value("Local path"), target);
    EXPECT_EQ(info.value("Working directory"), '"' + dir.file("Körvana") + '"');
    // Empty arguments are left out of the link entirely.
    EXPECT_FALSE(info.contains("Command line arguments"));
    EXPECT_EQ(info.value("File size"), "1234 bytes");
    EXPECT_EQ(info.value("File attribute flags"), "0x00000020");
    EXPECT_EQ(info.value("Drive type"), "Fixed (3)");
    EXPECT_NE(info.value("Modification time"), "Not set (0)");

    const QByteArray bytes = readFile(dir.file("Korvana.lnk"));
    ASSERT_GT(bytes.size(), 0x4C);
    // The first four bytes hold the header size 0x4C, little-endian; the next sixteen must match
    // the fixed identifier exactly.
    EXPECT_EQ(qFromLittleEndian<quint32>(bytes.constData()), 0x4Cu);
    EXPECT_EQ(bytes.mid(4, 16), QByteArray::fromHex("0114020000000000c000000000000046"));
    // The show-command field sits at offset 0x3C.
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
    // Re-reading the first link must give the same fields, so saving the second one did not touch
    // it.
    EXPECT_EQ(lnkinfo(dir.file("Korvana.lnk")), info);
}

TEST(ShellLink, SetPathRemovesOnePairOfQuotesAndRefusesOthers) {
    // Only one enclosing pair of quotes is removed. A quote inside the path, an unmatched quote at
    // either end, or quotes alone make SetPath refuse.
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
    // Each case starts from a fresh link already pointing at /before, so a refused path must leave
    // that target.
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
    // Save replaced the old content with exactly the bytes toBytes gives.
    EXPECT_EQ(readFile(dir.file("Korvana.lnk")), link.toBytes());
    EXPECT_FALSE(link.Save(dir.file("missing/Korvana.lnk")));
    // 70000 characters exceed 65535, the largest 16-bit count, and the refused call keeps the
    // previous empty arguments.
    EXPECT_FALSE(link.SetArguments(QString(70000, 'a')));
    EXPECT_EQ(link.arguments(), "");
}

TEST(ShellLink, LoadReadsWhatSaveWrote) {
    TempDir dir;
    ShellLink link;
    ASSERT_TRUE(link.SetPath(dir.file("Körvana/uninstall.exe")));
    ASSERT_TRUE(link.SetWorkingDirectory(dir.file("Körvana/")));
    ASSERT_TRUE(link.SetArguments("uninstall"));
    ASSERT_TRUE(link.Save(dir.file("Uninstall.lnk")));
    ShellLink read;
    // Load fills a fresh object with the fields Save wrote.
    ASSERT_TRUE(read.Load(dir.file("Uninstall.lnk")));
    EXPECT_EQ(read.path(), dir.file("Körvana/uninstall.exe"));
    EXPECT_EQ(read.workingDirectory(), dir.file("Körvana/"));
    EXPECT_EQ(read.arguments(), "uninstall");
}

// A link as other programs write it: a target ID list, link info without Unicode paths (the
// short header) with a common path suffix, and strings in the code page.
TEST(ShellLink, LoadReadsALinkOfAnotherMaker) {
    QByteArray bytes;
    // u16 and u32 append values little-endian, as the format stores them.
    auto u16 = [&](quint16 v) { bytes.append(char(v & 0xFF)).append(char(v >> 8)); };
    auto u32 = [&](quint32 v) {
        u16(quint16(v & 0xFFFF));
        u16(quint16(v >> 16));
    };
    u32(0x4C);
    bytes.append(QByteArray::fromHex("0114020000000000c000000000000046"));
    u32(0x1 | 0x2 | 0x4 | 0x10);  // ID list, link info, name, working directory; not Unicode
    // The rest of the 0x4C-byte header is left zero.
    bytes.append(QByteArray(0x4C - bytes.size(), '\0'));
    // A three-byte ID list; the parser skips its contents.
    u16(3);
    bytes.append("abc");  // the ID list, skipped
    const QByteArray base = "C:\\Programme\\K\xf6rvana\\";
    const QByteArray suffix = "korvana.exe";
    // Link info layout: a 0x1C-byte header, then the volume block at 0x1C taking 0x11 bytes, then
    // the base path at 0x2D. The base is 21 bytes, so its zero sits at 0x42 and the suffix starts
    // at 0x43.
    const quint32 header = 0x1C, volume = header, basePath = volume + 0x11;
    const quint32 suffixAt = basePath + quint32(base.size()) + 1;
    // The link info size is 0x43 plus the 11 suffix bytes and their zero: 79 bytes.
    u32(suffixAt + quint32(suffix.size()) + 1);
    u32(header);
    // Flag 1 marks a local volume and base path; the network part is absent, so its offset is 0.
    u32(0x1);
    u32(volume);
    u32(basePath);
    u32(0);
    u32(suffixAt);
    bytes.append(QByteArray(0x11, '\0'));
    // The path is read as the base joined with the suffix, with the non-ASCII byte taken from the
    // code page.
    bytes.append(base + '\0' + suffix + '\0');
    // Name and working directory are each a 16-bit count followed by that many code-page bytes.
    u16(4);
    bytes.append("Name");
    u16(2);
    bytes.append("C:");
    // A four-byte zero is the terminal block.
    u32(0);

    ShellLink link;
    ASSERT_TRUE(link.FromBytes(bytes));
    EXPECT_EQ(link.path(), "C:\\Programme\\Körvana\\korvana.exe");
    EXPECT_EQ(link.workingDirectory(), "C:");
    // No arguments flag was set, so the arguments stay empty.
    EXPECT_EQ(link.arguments(), "");
}

TEST(ShellLink, LoadRefusesWhatIsNoLinkAndKeepsTheObject) {
    ShellLink made;
    ASSERT_TRUE(made.SetPath("/opt/Korvana/korvana.exe"));
    ASSERT_TRUE(made.SetArguments("uninstall"));
    const QByteArray good = made.toBytes();
    QByteArray otherClass = good;
    // Byte 4 is the first byte of the sixteen-byte identifier.
    otherClass[4] = 0x02;
    QByteArray infoTooShort = good;
    infoTooShort[0x4C] = 0x08;  // the link info claims 8 bytes: its offsets lie outside
    // The list also holds an empty array, a text file, and a wrong header size in byte 0.
    QList<QByteArray> bad = {QByteArray(), "[DB]\r\nINSTALLDB=True\r\n", otherClass, infoTooShort,
                             QByteArray(1, 0x4B) + good.mid(1)};
    // Every cut before the end of the strings (the terminal block is not needed).
    for (qsizetype n = 1; n < good.size() - 4; ++n) bad << good.left(n);
    for (const QByteArray& bytes : bad) {
        ShellLink link;
        ASSERT_TRUE(link.SetPath("/before"));
        // Every refused parse must leave the earlier path in place.
        EXPECT_FALSE(link.FromBytes(bytes)) << bytes.size();
        EXPECT_EQ(link.path(), "/before");
    }
    ShellLink link;
    // Dropping only the terminal block is still accepted.
    EXPECT_TRUE(link.FromBytes(good.left(good.size() - 4)));
    EXPECT_EQ(link.path(), "/opt/Korvana/korvana.exe");
    TempDir dir;
    // Loading a file that does not exist fails and keeps the fields parsed before.
    EXPECT_FALSE(link.Load(dir.file("nicht-da.lnk")));
    EXPECT_EQ(link.path(), "/opt/Korvana/korvana.exe");
}

}  // namespace
