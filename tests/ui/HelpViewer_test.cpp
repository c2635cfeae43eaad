#include "ui/HelpViewer.h"

#include <gtest/gtest.h>

#include <QtEndian>

#include "support/FileContent.h"
#include "support/TempDir.h"

namespace {

QByteArray length(quint32 value) {
    QByteArray bytes(4, '\0');
    qToLittleEndian(value, bytes.data());
    return bytes;
}

// One object of a stream.
QByteArray object(const QByteArray& path, const QByteArray& content) {
    return length(quint32(path.size())) + path + length(quint32(content.size())) + content;
}

const QByteArray kEnd = length(0);

// The stream of a small help file: one topic with context number 20 in #IVB/#STRINGS.
QByteArray helpStream() {
    QByteArray ivb = length(8) + length(20) + length(1);
    return object("/#IVB", ivb) + object("/#STRINGS", QByteArray("\0C:/hilfe/Setup.htm\0", 20)) +
           object("/setup.htm", "<html>Setup</html>") + object("/hilfe.css", "") + kEnd;
}

}  // namespace

// The help file of the build goes through the reading child and back: every object arrives and
// topics are found by context number.
TEST(TChmFile, ReadsTheBuiltHelpFileThroughItsChild) {
    const TChmFile chm(qEnvironmentVariable("KORV_BINARY_DIR") + "/app/korvsetup.chm");
    ASSERT_TRUE(chm.isOpen());
    EXPECT_EQ(chm.topicOfContext(30), "/lizenz.htm");
    EXPECT_TRUE(chm.read("/lizenz.htm").contains("<html"));
    EXPECT_TRUE(chm.contains("/HILFE.CSS"));  // without regard to case, as chmlib finds it
    EXPECT_FALSE(TChmFile(TempDir().file("fehlt.chm")).isOpen());
}

// A stream is taken whole or not at all.
TEST(TChmFile, TakesOnlyACompleteStream) {
    const QByteArray good = helpStream();
    TChmFile chm;
    ASSERT_TRUE(chm.load(good));
    EXPECT_EQ(chm.topicOfContext(20), "/Setup.htm");  // the compiler's folder is not in the file
    EXPECT_EQ(chm.read("/Setup.htm"), "<html>Setup</html>");
    EXPECT_TRUE(chm.contains("/hilfe.css"));

    const struct {
        const char* what;
        QByteArray stream;
    } damaged[] = {
        {"empty", QByteArray()},
        {"without end mark", good.chopped(4)},
        {"cut in a content", good.left(good.size() / 2)},
        {"bytes after the end mark", good + "x"},
        {"path longer than any", length(5000) + QByteArray(5000, 'a') + length(0) + kEnd},
        {"content beyond the stream", length(2) + "/a" + length(100) + "xy" + kEnd},
        {"content beyond any help page", length(2) + "/a" + length(0xFFFFFFF0u) + kEnd},
    };
    for (const auto& c : damaged) {
        TChmFile other;
        EXPECT_FALSE(other.load(c.stream)) << c.what;
        EXPECT_FALSE(other.isOpen()) << c.what;
    }
}
