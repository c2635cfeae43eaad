// Fuzz target: the schema scripts. The input is the script file; it is read, trimmed to its
// CREATE statement, renamed to a schema and split into statements as a creation run does.
#include "db/SqlScript.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QStringList lines;
    if (!LoadScriptLines(
            fuzz::writeWorkFile(QStringLiteral("script.sql"), fuzz::bytesOf(data, size)), lines))
        return 0;
    TrimToCreateStatement(lines);
    SqlStatementBuffer buffer;
    for (const QString& line : lines) {
        if (IsCreateDatabaseLine(line) || IsUseDatabaseLine(line))
            WithSchemaName(line, QStringLiteral("wehr`1"));
        if (buffer.addLine(line)) buffer.clear();
    }
    for (const SqlStatement& statement : SplitStatements(lines)) statement.text();
    return 0;
}
