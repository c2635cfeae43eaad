// Fuzz target: the help file as the setup takes it in. chmlib reads the file in a child process
// only; what reaches the setup is the stream of objects that the child sends. The input is such a
// stream; its topics are looked up by context number and read as the help window does.
#include "fuzz/FuzzSupport.h"
#include "ui/HelpViewer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TChmFile chm;
    if (!chm.load(fuzz::bytesOf(data, size))) return 0;
    for (int context : {0, 20, 30, 50, 90, 100}) {
        const QString topic = chm.topicOfContext(context);
        if (!topic.isEmpty()) chm.read(topic);
    }
    chm.read(QStringLiteral("/setup.htm"));
    (void)chm.contains(QStringLiteral("/hilfe.css"));  // only crashes count here
    return 0;
}
