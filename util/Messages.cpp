#include "util/Messages.h"

#include <QFile>
#include <QHash>
#include <QTextStream>

// The table is a resource of this static library; it must be registered by hand.
static void initMessagesResource() {
    Q_INIT_RESOURCE(messages);
}

namespace Messages {
namespace {

// KEY=TEXT lines; blank lines and lines starting with ';' are comments.
QHash<QString, QString> loadTable() {
    QHash<QString, QString> table;
    initMessagesResource();
    QFile file(QStringLiteral(":/korvana/messages.txt"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return table;
    QTextStream in(&file);
    in.setEncoding(QStringConverter::Utf8);
    while (!in.atEnd()) {
        const QString line = in.readLine();
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(';')) continue;
        const qsizetype eq = line.indexOf('=');
        if (eq <= 0) continue;
        const QString key = line.left(eq).trimmed();
        if (!table.contains(key)) table.insert(key, line.mid(eq + 1));
    }
    return table;
}

const QHash<QString, QString>& table() {
    static const QHash<QString, QString> t = loadTable();
    return t;
}

}  // namespace

QString text(const char* key) {
    const auto it = table().constFind(QLatin1String(key));
    if (it == table().constEnd()) return QStringLiteral("\"[%1]\"").arg(QLatin1String(key));
    return *it;
}

QString format(const char* key, const QStringList& args) {
    return fill(text(key), args);
}

QString fill(const QString& lineForm, const QStringList& args) {
    QString t = lineForm;
    qsizetype from = 0;
    bool inQuotes = false;  // whether t[from] lies inside a quoted item
    for (const QString& arg : args) {
        const qsizetype at = t.indexOf(QLatin1String("%s"), from);
        if (at < 0) break;
        // Doubled quotes toggle twice, so the parity of the quotes before the placeholder tells
        // whether it stands inside a quoted item.
        inQuotes ^= QStringView(t).mid(from, at - from).count(QLatin1Char('"')) % 2 != 0;
        QString piece = arg;
        // Inside a quoted item the argument is plain text; standing alone it is a whole message
        // in line form whose items are appended as they are.
        if (inQuotes) piece.replace(QLatin1Char('"'), QLatin1String("\"\""));
        t.replace(at, 2, piece);
        from = at + piece.size();
    }
    return t;
}

bool contains(const char* key) {
    return table().contains(QLatin1String(key));
}

QStringList keys() {
    return table().keys();
}

}  // namespace Messages
