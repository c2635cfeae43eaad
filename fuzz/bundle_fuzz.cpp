// Fuzz target: table bundles. The input is a bundle index, a line "--8<--", and a container;
// the index is read as packed bundle (with that container) and as loose bundle (whose snapshot
// files are the container's bytes under every name the index lists).
#include "db/TableBundle.h"
#include "fuzz/FuzzSupport.h"
#include "util/Errors.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto [index, container] = fuzz::splitInput(fuzz::bytesOf(data, size));
    const QString indexPath = fuzz::writeWorkFile(QStringLiteral("bundle.exp"), index);
    const QString containerPath = fuzz::writeWorkFile(QStringLiteral("bundle.dat"), container);
    try {
        PackedBundleReader reader(indexPath, containerPath);
        cds::ClientDataSet snapshot;
        BundleEntry entry;
        while (reader.next(snapshot, entry)) snapshot.toXml();
    } catch (const Exception&) {
    }
    try {
        // The loose entries' files: the container under the names EXPDAT1..3 give.
        fuzz::writeWorkFile(QStringLiteral("TABELLE.xml"), container);
        LooseBundleReader reader(indexPath);
        cds::ClientDataSet snapshot;
        BundleEntry entry;
        while (reader.next(snapshot, entry)) snapshot.toXml();
    } catch (const Exception&) {
    }
    return 0;
}
