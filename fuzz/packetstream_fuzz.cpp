// Fuzz target: the row-by-row reader of data packet files against the whole-file reader. On the
// same bytes both must give the same columns and the same rows, value for value and type for
// type, or both must refuse the file (the row-by-row reader naming it).
#include <cmath>
#include <cstdio>
#include <cstring>

#include "cds/ClientDataSet.h"
#include "cds/PacketStream.h"
#include "fuzz/FuzzSupport.h"
#include "util/Errors.h"

namespace {

[[noreturn]] void mismatch(const char* what, const QString& detail = QString()) {
    std::fprintf(stderr, "readers disagree: %s %s\n", what, qPrintable(detail));
    abort();
}

// The same value: same type, equal, and for floats and texts not even told apart by the sign of
// a zero or by a null text.
[[nodiscard]] bool sameValue(const QVariant& a, const QVariant& b) {
    if (a.isValid() != b.isValid()) return false;
    if (!a.isValid()) return true;
    if (a.typeId() != b.typeId() || a != b) return false;
    if (a.typeId() == QMetaType::Double) {
        const double x = a.toDouble(), y = b.toDouble();
        return std::memcmp(&x, &y, sizeof x) == 0;
    }
    if (a.typeId() == QMetaType::QString) return a.toString().isNull() == b.toString().isNull();
    if (a.typeId() == QMetaType::QDateTime)
        return a.toDateTime().timeSpec() == b.toDateTime().timeSpec();
    return true;
}

[[nodiscard]] bool sameFields(const QList<cds::FieldDef>& a, const QList<cds::FieldDef>& b) {
    if (a.size() != b.size()) return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        const cds::FieldDef &x = a.at(i), &y = b.at(i);
        if (x.name != y.name || x.type != y.type || x.size != y.size || x.decimals != y.decimals ||
            x.required != y.required)
            return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString path =
        fuzz::writeWorkFile(QStringLiteral("packet.xml"), fuzz::bytesOf(data, size));
    cds::ClientDataSet whole;
    bool loaded = true;
    try {
        whole.loadFromFile(path);
    } catch (const Exception&) {
        loaded = false;
    }
    int row = 0;
    try {
        cds::PacketFileReader reader(path);
        if (loaded && !sameFields(reader.fields(), whole.fields())) mismatch("columns");
        QList<QVariant> values;
        while (reader.next(values)) {
            if (!loaded) continue;  // the reader must still refuse the file further on
            if (row >= whole.rowCount()) mismatch("more rows");
            if (values.size() != whole.fieldCount()) mismatch("row width");
            for (int f = 0; f < whole.fieldCount(); ++f) {
                if (!sameValue(values.at(f), whole.value(row, f)))
                    mismatch("value",
                             QStringLiteral("row %1 column %2: %3 / %4")
                                 .arg(row)
                                 .arg(f)
                                 .arg(values.at(f).toString(), whole.value(row, f).toString()));
            }
            ++row;
        }
    } catch (const Exception& e) {
        if (loaded) mismatch("refused a packet that loads:", e.message());
        if (!e.message().contains(path)) mismatch("message without the file:", e.message());
        return 0;
    }
    if (!loaded) mismatch("read a packet that does not load");
    if (row != whole.rowCount()) mismatch("fewer rows");
    return 0;
}
