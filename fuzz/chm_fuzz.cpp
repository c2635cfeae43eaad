// Fuzz target: the compiled help file. The input is the CHM file; its topics are looked up by
// context number and read as the help window does.
#include "app/HelpViewer.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const TChmFile chm(fuzz::writeWorkFile(QStringLiteral("help.chm"), fuzz::bytesOf(data, size)));
    if (!chm.isOpen()) return 0;
    for (int context : {0, 20, 30, 50, 90, 100}) {
        const QString topic = chm.topicOfContext(context);
        if (!topic.isEmpty()) chm.read(topic);
    }
    chm.read(QStringLiteral("/setup.htm"));
    chm.contains(QStringLiteral("/hilfe.css"));
    return 0;
}
