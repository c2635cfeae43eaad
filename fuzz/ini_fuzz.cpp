// Fuzz target: INI files (package index, install record, connection settings, bundle indexes).
// The input is the file; it is read as a snapshot and key by key, then written to and a section
// erased, as the setup does with files it finds on the disk.
#include "fuzz/FuzzSupport.h"
#include "util/IniFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString path = fuzz::writeWorkFile(QStringLiteral("fuzz.ini"), fuzz::bytesOf(data, size));
    const IniFileSnapshot snapshot(path);
    for (const char* section : {"SYSTEM", "FILENAME", "DATA", "Verbindung"}) {
        const QString s = QString::fromLatin1(section);
        for (const char* key : {"1", "2", "INSTALLART", "FILECOUNT", "IDENT", "Server"}) {
            const QString k = QString::fromLatin1(key);
            if (snapshot.value(s, k, QString()) != ReadIniValue(path, s, k, QString())) abort();
        }
    }
    // A value written must read back.
    if (WriteIniValue(path, QStringLiteral("SYSTEM"), QStringLiteral("FILECOUNT"),
                      QStringLiteral("3")) &&
        ReadIniValue(path, QStringLiteral("SYSTEM"), QStringLiteral("FILECOUNT"), QString()) !=
            QStringLiteral("3"))
        abort();
    IniAppender appender(path);
    // Only crashes count here; whether the writes succeed does not.
    (void)appender.write(QStringLiteral("FILENAME"), QStringLiteral("7"),
                         QStringLiteral("a\\b.txt"));
    (void)EraseIniSection(path, QStringLiteral("DATA"));
    return 0;
}
