/*
 * Builds a message from lineForm, read as comma text, replacing each %s in turn with the next
 * argument; extra arguments are ignored.
 */
#include "platform/sql/SqlMessages.h"

#include "util/StringList.h"

QString SqlMessage(const QString& lineForm, const QStringList& args) {
    QString text = StringList::fromCommaText(lineForm).text();
    qsizetype from = 0;
    for (const QString& arg : args) {
        const qsizetype at = text.indexOf(QLatin1String("%s"), from);
        if (at < 0) break;
        text.replace(at, 2, arg);
        // The search resumes after the inserted argument, so a %s inside an argument is never
        // replaced.
        from = at + arg.size();
    }
    return text;
}
