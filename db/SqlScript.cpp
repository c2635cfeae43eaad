/*
 * Reads schema scripts into lines and cuts them into statements. LoadScriptLines decodes the bytes
 * and splits them at any kind of line break. TrimToCreateStatement and the KORVANA helpers adjust
 * the MySQL script's lines. SplitStatements and SqlStatementBuffer both end a statement on the
 * first line that EndsStatement accepts.
 */
#include "db/SqlScript.h"

#include <QFile>
#include <QStringDecoder>

#include "util/Cp1252.h"

bool EndsStatement(const QString& line) {
    return line.contains(QLatin1Char(';'));
}

bool SqlStatementBuffer::addLine(const QString& line) {
    lines_.append(line);
    return EndsStatement(line);
}

QString DecodeScriptText(const QByteArray& bytes) {
    // ConvertInitialBom keeps a leading byte-order mark as the character U+FEFF, which
    // TrimToCreateStatement can later strip.
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
    QString text = utf8.decode(bytes);
    // A single invalid UTF-8 sequence makes the whole file decode as Windows-1252.
    if (!utf8.hasError()) return text;
    return FromCp1252(bytes);
}

namespace {

// Splits text at CR LF, LF or CR; a final line break adds no empty line.
QStringList SplitLines(const QString& text) {
    QStringList lines;
    QString current;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            lines.append(current);
            current.clear();
            // A CR directly followed by LF counts as one break: "a\r\nb" gives a and b, while
            // "a\r\rb" gives a, an empty line and b.
            if (c == QLatin1Char('\r') && i + 1 < n && text.at(i + 1) == QLatin1Char('\n')) ++i;
        } else {
            current.append(c);
        }
    }
    // Empty lines in the middle are kept, and trailing text without a break still forms a line.
    if (!current.isEmpty()) lines.append(current);
    return lines;
}

}  // namespace

bool LoadScriptLines(const QString& path, QStringList& lines) {
    lines.clear();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) return false;
    lines = SplitLines(DecodeScriptText(bytes));
    return true;
}

void TrimToCreateStatement(QStringList& lines) {
    QString text = lines.join(QLatin1Char('\n'));
    int removed = 0;
    // The lines are joined with LF, so removal can cross a line boundary. At most four characters
    // go, even when CREA never appears.
    while (removed < 4 && !text.isEmpty() && !text.startsWith(QLatin1String("CREA"))) {
        text.remove(0, 1);
        ++removed;
    }
    if (removed > 0) lines = SplitLines(text);
}

bool IsCreateDatabaseLine(const QString& line) {
    return line.contains(QLatin1String("CREATE DATABASE `KORVANA`"), Qt::CaseInsensitive);
}

bool IsUseDatabaseLine(const QString& line) {
    return line.contains(QLatin1String("USE `KORVANA`"), Qt::CaseInsensitive);
}

QString WithSchemaName(const QString& line, const QString& schema) {
    // The name stands between backquotes, where a backquote of its own is written twice.
    QString quoted = schema;
    // For example, a`b becomes a``b.
    quoted.replace(QLatin1Char('`'), QLatin1String("``"));
    QString result = line;
    return result.replace(QLatin1String("KORVANA"), quoted, Qt::CaseInsensitive);
}

QList<SqlStatement> SplitStatements(const QStringList& lines) {
    QList<SqlStatement> statements;
    SqlStatement current;
    for (int i = 0; i < lines.size(); ++i) {
        // The index is recorded when a statement starts, so firstLine points to that statement's
        // first line.
        if (current.lines.isEmpty()) current.firstLine = i;
        current.lines.append(lines.at(i));
        if (EndsStatement(lines.at(i))) {
            statements.append(current);
            // A fresh statement starts after each end. Lines after the last semicolon are never
            // appended to the result.
            current = SqlStatement();
        }
    }
    return statements;
}
