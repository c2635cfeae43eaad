/*
 * Args are filled in before the text is split into lines and rejoined.
 */
#include "sql/SqlMessages.h"

#include "util/Messages.h"
#include "util/StringList.h"

QString SqlMessage(const QString& lineForm, const QStringList& args) {
    return StringList::fromCommaText(Messages::fill(lineForm, args)).text();
}
