// Fuzz target: table snapshots in the XML data packet layout. A packet that loads must be
// written and loaded again to the same packet.
#include "cds/ClientDataSet.h"
#include "fuzz/FuzzSupport.h"
#include "util/Errors.h"

#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    cds::ClientDataSet set;
    try {
        set.fromXml(fuzz::bytesOf(data, size), QStringLiteral("fuzz.xml"));
    } catch (const Exception&) {
        return 0;
    }
    for (int row = 0; row < set.rowCount(); ++row)
        for (int field = 0; field < set.fieldCount(); ++field) set.text(row, field);
    const QByteArray xml = set.toXml();
    cds::ClientDataSet again;
    try {
        again.fromXml(xml, QStringLiteral("again.xml"));
    } catch (const Exception& e) {
        std::fprintf(stderr, "%s\n%s\n", xml.constData(), e.what());
        abort();  // what we wrote ourselves must load
    }
    if (again.toXml() != xml) abort();
    return 0;
}
