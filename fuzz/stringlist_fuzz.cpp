// Fuzz target: the line form (comma text) of page commands, message texts and arguments. The
// input is the text; what is read must be written back and read again to the same lines.
#include "fuzz/FuzzSupport.h"
#include "util/StringList.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = QString::fromUtf8(fuzz::bytesOf(data, size));
    const StringList list = StringList::fromCommaText(text);
    if (StringList::fromCommaText(list.commaText()) != list) abort();
    for (const QString& line : list) {
        const QString name = StringList::nameOf(line);
        list.value(name);
        bool b = false;
        (void)TryStrToBool(StringList::valueOf(line), b);
    }
    list.indexOfName(QStringLiteral("Seite"));
    return 0;
}
