#pragma once
// Schema scripts (MYSQL_KORVANA.SQL, FB_KORVANA.SQL): plain text read line by line. A statement
// may span several lines and ends on the first line that holds a semicolon anywhere in it, also
// inside a literal or a comment; lines after the last semicolon are never run.

#include <QString>
#include <QStringList>

// One statement of a script: its lines and where they stand in the script.
struct SqlStatement {
    // The statement's lines, the last one holding the semicolon.
    QStringList lines;
    // Index of the statement's first line in the script (0-based).
    int firstLine = 0;
    // The lines joined by line breaks, as they are sent to the server.
    QString text() const { return lines.join(QStringLiteral("\r\n")); }
};

// Collects the lines of one statement at a time, as a creation run reads its script.
class SqlStatementBuffer {
  public:
    // Adds one script line; true when this line ends the statement (it holds a semicolon).
    [[nodiscard]] bool addLine(const QString& line);
    // True when no line waits.
    [[nodiscard]] bool isEmpty() const { return lines_.isEmpty(); }
    // The waiting lines joined by line breaks.
    QString text() const { return lines_.join(QStringLiteral("\r\n")); }
    // Drops the waiting lines.
    void clear() { lines_.clear(); }

  private:
    QStringList lines_;
};

// True when the script line ends a statement.
[[nodiscard]] bool EndsStatement(const QString& line);

// The text of a script file's bytes: UTF-8 when they are valid UTF-8, else Windows-1252. A
// byte-order mark is kept as a character, so the caller sees what the file holds.
QString DecodeScriptText(const QByteArray& bytes);

// Reads a script file into its lines (line ends CR LF, LF or CR). False when the file cannot be
// read; lines is then empty.
[[nodiscard]] bool LoadScriptLines(const QString& path, QStringList& lines);

// The MySQL script is expected to start with "CREA" after at most four leading characters (such
// as a byte-order mark): removes the first character of the whole text, up to four times, while
// the text does not start with "CREA". Works on the lines as one text.
void TrimToCreateStatement(QStringList& lines);

// True when a line of the MySQL script holds its CREATE DATABASE statement: the text
// "CREATE DATABASE `KORVANA`" with exactly these blanks and backquotes, letter case ignored.
[[nodiscard]] bool IsCreateDatabaseLine(const QString& line);
// True when a line of the MySQL script holds "USE `KORVANA`" (letter case ignored).
[[nodiscard]] bool IsUseDatabaseLine(const QString& line);
// The line with every "KORVANA", in any letter case, replaced by the chosen schema name: the
// name in the CREATE DATABASE and USE lines is the placeholder for it. A backquote in the name
// is doubled, as it must be inside a backquoted name.
QString WithSchemaName(const QString& line, const QString& schema);

// The statements of a script in order; lines after the last semicolon are left out.
QList<SqlStatement> SplitStatements(const QStringList& lines);
