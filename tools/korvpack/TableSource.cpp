/*
 * Parses a line-oriented table source into a ClientDataSet snapshot and its table name in one
 * pass, throwing an Exception tagged with file and line at the first malformed line. TABLE must
 * come once and first, FIELD lines add columns until the first ROW, ROW appends a row, and every
 * later line sets one column of the current row, either as NAME = value or as a block of lines up
 * to an end mark. The block branch moves the loop index past the lines it consumes.
 */
#include "tools/korvpack/TableSource.h"

#include <QFile>
#include <QRegularExpression>

#include "db/TableBundle.h"
#include "util/Errors.h"

namespace korvpack {

namespace {

[[noreturn]] void fail(const QString& path, int line, const QString& what) {
    throw Exception(QStringLiteral("%1:%2: %3").arg(path).arg(line).arg(what));
}

[[nodiscard]] bool isNumber(const QString& s) {
    bool ok = false;
    s.toInt(&ok);
    return ok;
}

}  // namespace

void ReadTableSource(const QString& path, cds::ClientDataSet& snapshot, QString& table) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) fail(path, 0, QStringLiteral("cannot be read"));
    const QStringList lines = QString::fromUtf8(file.readAll()).split('\n');
    snapshot.clear();
    table.clear();
    // row stays -1 until the first ROW; it allows FIELD only before and value lines only after.
    int row = -1;
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    for (int n = 0; n < lines.size(); ++n) {
        const int lineNo = n + 1;
        QString line = lines.at(n);
        if (line.endsWith('\r')) line.chop(1);
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith('#')) continue;
        const QStringList words = trimmed.split(blanks);
        const QString keyword = words.first();
        if (keyword == QLatin1String("TABLE")) {
            if (!table.isEmpty()) fail(path, lineNo, QStringLiteral("a second TABLE"));
            // TableNameFromFileName serves as the validator: the name is accepted only if NAME.xml
            // turns back into NAME unchanged.
            if (words.size() != 2 || TableNameFromFileName(words[1] + ".xml") != words[1])
                fail(path, lineNo, QStringLiteral("TABLE needs one upper-case SQL name"));
            table = words[1];
            continue;
        }
        if (table.isEmpty()) fail(path, lineNo, QStringLiteral("TABLE must come first"));
        if (keyword == QLatin1String("FIELD")) {
            if (row >= 0) fail(path, lineNo, QStringLiteral("FIELD after the first ROW"));
            if (words.size() < 3)
                fail(path, lineNo, QStringLiteral("FIELD needs a name and a type"));
            cds::FieldDef def;
            def.name = words[1];
            QString subType;
            QList<int> numbers;
            // After the type, at most one subtype word before any number, then numbers as width
            // and decimals: "bin.hex Text" gives subtype Text, "string 61" width 61.
            for (int i = 3; i < words.size(); ++i) {
                if (isNumber(words[i]))
                    numbers.append(words[i].toInt());
                else if (subType.isEmpty() && numbers.isEmpty())
                    subType = words[i];
                else
                    fail(path, lineNo, QStringLiteral("unexpected word: %1").arg(words[i]));
            }
            if (numbers.size() > 2) fail(path, lineNo, QStringLiteral("too many numbers"));
            // A subtype is refused when the resolved type has no subtype name, so a type that
            // ignores subtypes cannot carry one.
            if (!cds::typeFromName(words[2], subType, def.type) ||
                (!subType.isEmpty() && cds::typeName(def.type).subType.isEmpty()))
                fail(path, lineNo, QStringLiteral("unknown type: %1 %2").arg(words[2], subType));
            // QList::value gives 0 for a missing entry, so omitted width and decimals become 0.
            def.size = numbers.value(0);
            def.decimals = numbers.value(1);
            if (snapshot.fieldIndex(def.name) >= 0)
                fail(path, lineNo, QStringLiteral("column %1 twice").arg(def.name));
            snapshot.addField(def);
            continue;
        }
        if (trimmed == QLatin1String("ROW")) {
            if (snapshot.fieldCount() == 0)
                fail(path, lineNo, QStringLiteral("ROW before any FIELD"));
            row = snapshot.appendRow();
            continue;
        }
        // A value line.
        if (row < 0) fail(path, lineNo, QStringLiteral("value outside a ROW"));
        QString name, value;
        const qsizetype eq = trimmed.indexOf('=');
        const qsizetype here = trimmed.indexOf(QLatin1String("<<"));
        // '<<' starts a block only before any '=' and after a name: "SQLTEXT <<END" is a block,
        // "SQLTEXT = a << b" a plain value.
        if (here > 0 && (eq < 0 || here < eq)) {
            name = trimmed.left(here).trimmed();
            const QString mark = trimmed.mid(here + 2).trimmed();
            if (mark.isEmpty()) fail(path, lineNo, QStringLiteral("<< needs an end mark"));
            QStringList text;
            int m = n + 1;
            for (; m < lines.size(); ++m) {
                QString l = lines.at(m);
                if (l.endsWith('\r')) l.chop(1);
                // The end mark must equal the whole raw line without blanks; lines in between are
                // kept untrimmed.
                if (l == mark) break;
                text.append(l);
            }
            if (m >= lines.size())
                fail(path, lineNo, QStringLiteral("end mark %1 missing").arg(mark));
            value = text.join(QLatin1String("\r\n"));
            // n jumps to the end-mark line so the loop continues after it.
            n = m;
        } else if (eq > 0) {
            name = trimmed.left(eq).trimmed();
            value = trimmed.mid(eq + 1).trimmed();
        } else {
            fail(path, lineNo, QStringLiteral("expected NAME = value"));
        }
        const int field = snapshot.fieldIndex(name);
        // The stored name is compared again so a column found under a different spelling is
        // refused.
        if (field < 0 || snapshot.fields().at(field).name != name)
            fail(path, lineNo, QStringLiteral("unknown column: %1").arg(name));
        // A column already set in this row is refused; columns never set stay NULL.
        if (!snapshot.isNull(row, field))
            fail(path, lineNo, QStringLiteral("column %1 twice in a row").arg(name));
        // Conversion errors from setText are rethrown with the file, line and column.
        try {
            snapshot.setText(row, field, value);
        } catch (const Exception&) {
            fail(path, lineNo, QStringLiteral("value does not fit column %1: %2").arg(name, value));
        }
    }
    // An empty or comment-only file ends here, reported at its last line.
    if (table.isEmpty()) fail(path, lines.size(), QStringLiteral("no TABLE"));
}

}  // namespace korvpack
