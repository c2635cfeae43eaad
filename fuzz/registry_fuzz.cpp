// Fuzz target: registry hives in the .reg text form. A hive read without error must be written
// and read again to the same text.
#include "fuzz/FuzzSupport.h"
#include "platform/RegistryHive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    platform::RegistryHive hive(QStringLiteral("HKEY_LOCAL_MACHINE"));
    const bool clean = hive.parse(QString::fromUtf8(fuzz::bytesOf(data, size)));
    for (const QString& path : hive.keyPaths()) {
        (void)hive.hasKey(path);  // only crashes count here
        if (const platform::RegistryValue* v = hive.value(path, QString())) {
            v->text();
            v->dword();
        }
    }
    const QString text = hive.toText();
    platform::RegistryHive again(QStringLiteral("HKEY_LOCAL_MACHINE"));
    if (!again.parse(text)) abort();  // what we wrote ourselves must read
    if (clean && again.toText() != text) abort();
    (void)hive.deleteKey(QStringLiteral("Software"));
    return 0;
}
