/*
 * Tests how SQL scripts are loaded, split into statements, trimmed to their first CREATE and
 * rewritten to a chosen schema name, and checks that the shipped MySQL and Firebird scripts keep
 * the rules those steps rely on. SplitStatements ends a statement on the first line that holds a
 * semicolon, without regard to literals, and SqlStatementBuffer applies the same rule one line at
 * a time. ShippedScripts reads the real files through DataFile, so it needs KORV_SOURCE_DIR.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>

#include "db/SqlScript.h"
#include "support/TempDir.h"

namespace {

// With KORV_SOURCE_DIR unset the path starts at /data/ and the load of a shipped script fails.
QString DataFile(const char* name) {
    return qEnvironmentVariable("KORV_SOURCE_DIR") + QStringLiteral("/data/") +
           QString::fromLatin1(name);
}

// One split expectation: a case name, the input lines, and the lines of each resulting statement.
struct SplitCase {
    const char* name;
    QStringList lines;
    QStringList statements;  // texts joined by "|"
};

class ScriptSplit : public ::testing::TestWithParam<SplitCase> {};

TEST_P(ScriptSplit, EndsEachStatementOnItsFirstLineWithASemicolon) {
    const SplitCase& c = GetParam();
    QStringList texts;
    for (const SqlStatement& s : SplitStatements(c.lines)) texts.append(s.lines.join('|'));
    EXPECT_EQ(texts, c.statements) << c.name;
}

// Any line before a statement joins it, a comment or an empty line alike, as in "|DROP TABLE B;";
// a statement still open at the end is dropped.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScriptSplit,
    ::testing::Values(SplitCase{"multi-line",
                                {"CREATE TABLE A (", "  X INTEGER", ");"},
                                {"CREATE TABLE A (|  X INTEGER|);"}},
                      SplitCase{"comment joins the next statement",
                                {"-- Members", "CREATE TABLE B (X INTEGER);", "", "DROP TABLE B;"},
                                {"-- Members|CREATE TABLE B (X INTEGER);", "|DROP TABLE B;"}},
                      SplitCase{"semicolon in a literal cuts the statement",
                                {"INSERT INTO T VALUES ('a;b',", "  2);"},
                                {"INSERT INTO T VALUES ('a;b',", "  2);"}},
                      SplitCase{"lines after the last semicolon are never run",
                                {"USE `KORVANA`;", "CREATE TABLE C (", "  X INTEGER)"},
                                {"USE `KORVANA`;"}},
                      SplitCase{"empty script", {}, {}}));

TEST(ScriptSplit, BufferReportsTheEndOfEachStatement) {
    SqlStatementBuffer buffer;
    // addLine returns true only for a line that ends the statement, and text() joins the lines
    // with CRLF.
    EXPECT_FALSE(buffer.addLine("CREATE TABLE A ("));
    EXPECT_TRUE(buffer.addLine(");"));
    EXPECT_EQ(buffer.text(), "CREATE TABLE A (\r\n);");
    buffer.clear();
    EXPECT_TRUE(buffer.isEmpty());
}

// At most four characters before CREATE on the first line are cut, so five X's keep one; a prefix
// on an earlier line is dropped with that whole line.
TEST(ScriptTrim, RemovesAtMostFourCharactersBeforeCreate) {
    struct Case {
        QString text;
        QString first;
    } cases[] = {
        {QString(QChar(0xFEFF)) + "CREATE DATABASE `KORVANA`;", "CREATE DATABASE `KORVANA`;"},
        {QString::fromUtf8("\xC3\xAF\xC2\xBB\xC2\xBF") + "CREATE X;",
         "CREATE X;"},  // BOM read as ANSI
        {"CREATE X;", "CREATE X;"},
        {"ABCREATE X;", "CREATE X;"},
        {"XXXXXCREATE X;", "XCREATE X;"},
        {"ab\nCREATE X;", "CREATE X;"},
    };
    for (const Case& c : cases) {
        // Splitting on newline puts "ab" on a line of its own, which the trim must remove
        // entirely.
        QStringList lines = c.text.split('\n');
        TrimToCreateStatement(lines);
        ASSERT_FALSE(lines.isEmpty());
        EXPECT_EQ(lines.first(), c.first) << c.text.toStdString();
    }
}

// A line counts only with the name in backquotes after a single blank; letter case is ignored.
TEST(ScriptSchemaName, TheCreateAndUseLinesNameTheChosenSchema) {
    const struct {
        const char* line;
        bool create;
        bool use;
    } cases[] = {
        {"CREATE DATABASE `KORVANA` DEFAULT CHARACTER SET utf8mb4;", true, false},
        {"create database `korvana`;", true, false},
        {"CREATE DATABASE KORVANA;", false, false},     // without backquotes
        {"CREATE DATABASE  `KORVANA`;", false, false},  // two blanks
        {"USE `KORVANA`;", false, true},
        {"use `Korvana`;", false, true},
        {"-- Korvana schema", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsCreateDatabaseLine(QString::fromLatin1(c.line)), c.create) << c.line;
        EXPECT_EQ(IsUseDatabaseLine(QString::fromLatin1(c.line)), c.use) << c.line;
    }
    // Every occurrence of the name is replaced whatever its case, including the one in the
    // trailing comment.
    EXPECT_EQ(WithSchemaName("create database `korvana`;", "Feuerwehr2"),
              "create database `Feuerwehr2`;");
    EXPECT_EQ(WithSchemaName("USE `Korvana`; -- KORVANA", "F2"), "USE `F2`; -- F2");
    // A backquote in the name stays part of the name instead of ending the quoted identifier.
    EXPECT_EQ(WithSchemaName("USE `KORVANA`;", "a`b"), "USE `a``b`;");
}

// The first file is not valid UTF-8 and still loads; CRLF and LF ends are both removed, and the
// final line end adds no empty line, so three lines come back.
TEST(ScriptLoad, ReadsLineEndsAndBothEncodings) {
    TempDir dir;
    const QString path = dir.file("s.sql");
    QStringList lines;
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(
            "-- Gr\xfc\xdf"
            "e\r\nCREATE TABLE A (X INTEGER);\nUSE `KORVANA`;\r\n");  // cp1252
    }
    ASSERT_TRUE(LoadScriptLines(path, lines));
    EXPECT_EQ(lines, (QStringList{QString::fromUtf8("-- Grüße"), "CREATE TABLE A (X INTEGER);",
                                  "USE `KORVANA`;"}));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(
            "\xEF\xBB\xBF-- Gr\xC3\xBC\xC3\x9F"
            "e\n");  // UTF-8 with byte-order mark
    }
    ASSERT_TRUE(LoadScriptLines(path, lines));
    // A byte-order mark stays at the start of the first line as U+FEFF; it is left for
    // TrimToCreateStatement to remove.
    EXPECT_EQ(lines, QStringList{QString(QChar(0xFEFF)) + QString::fromUtf8("-- Grüße")});
    // A missing file returns false and empties the list left over from the previous load.
    EXPECT_FALSE(LoadScriptLines(dir.file("missing.sql"), lines));
    EXPECT_TRUE(lines.isEmpty());
}

// The shipped scripts follow the conventions the database creation relies on: every statement
// is one CREATE (no semicolon before a statement's end, nothing left after the last one), the
// MySQL script starts with its CREATE DATABASE and names the schema in exactly the two lines
// that the creation rewrites, and no statement holds a colon that a query could take for a
// parameter.
TEST(ShippedScripts, FollowTheScriptConventions) {
    for (const char* name : {"MYSQL_KORVANA.SQL", "FB_KORVANA.SQL"}) {
        SCOPED_TRACE(name);
        const bool mysql = QByteArray(name).startsWith("MYSQL");
        QStringList lines;
        ASSERT_TRUE(LoadScriptLines(DataFile(name), lines));
        const QList<SqlStatement> statements = SplitStatements(lines);
        // More than 90 statements guards against a script that loads but splits into almost
        // nothing.
        ASSERT_GT(statements.size(), 90);
        int createDatabase = 0, use = 0, views = 0;
        for (const SqlStatement& s : statements) {
            const QString text = s.text();
            const QString last = s.lines.last().trimmed();
            // The semicolon must be the last line's only one and must end it, since any earlier
            // semicolon would have cut the statement there.
            EXPECT_TRUE(last.endsWith(';') && last.count(';') == 1) << text.toStdString();
            EXPECT_FALSE(text.contains(':')) << text.toStdString();
            QString code;
            // Comment lines are dropped before the statement is classified, so a leading comment
            // that joined the statement does not hide its CREATE.
            for (const QString& line : s.lines)
                if (!line.trimmed().startsWith("--")) code += line.trimmed() + ' ';
            const QString upper = code.trimmed().toUpper();
            if (upper.contains("CREATE DATABASE `KORVANA`"))
                ++createDatabase;
            else if (upper.startsWith("USE `KORVANA`"))
                ++use;
            else if (upper.startsWith("CREATE VIEW VIEW_KRV"))
                ++views;
            else
                EXPECT_TRUE(upper.startsWith("CREATE TABLE ")) << code.toStdString();
        }
        EXPECT_EQ(createDatabase, mysql ? 1 : 0);
        EXPECT_EQ(use, mysql ? 1 : 0);
        EXPECT_GE(views, 1);
        if (mysql) {
            EXPECT_TRUE(lines.first().startsWith("CREATE DATABASE `KORVANA`"));
        }
        // The checks on the whole text also catch schema names and text that lie after the last
        // statement, which SplitStatements never returns.
        const QString whole = lines.join('\n');
        EXPECT_TRUE(whole.trimmed().endsWith(';'));
        EXPECT_EQ(whole.toUpper().count("CREATE DATABASE `KORVANA`"), mysql ? 1 : 0);
        EXPECT_EQ(whole.toUpper().count("USE `KORVANA`"), mysql ? 1 : 0);
    }
}

}  // namespace
