// Fuzz target: the installation package. The input is the index setup.inf, a line "--8<--", and
// the data file setup.dat; every listed file is extracted into the work directory.
#include "fuzz/FuzzSupport.h"
#include "install/Package.h"
#include "util/Errors.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto [index, stored] = fuzz::splitInput(fuzz::bytesOf(data, size));
    Package package(fuzz::writeWorkFile(QStringLiteral("setup.inf"), index),
                    fuzz::writeWorkFile(QStringLiteral("setup.dat"), stored));
    try {
        // Only crashes and leaks count here, not the answers.
        (void)package.isKorvana();
        const int count = package.fileCount();
        package.open();
        for (int i = 1; i <= count; ++i) {
            PackageFile file;
            if (!package.file(i, file)) break;
            PackageRelativePath(file.fileName);
            (void)IsPackageDatabaseFile(file.relativePath);
            DatabaseFilePath(file.relativePath);
            if (i % 2)
                (void)package.extract(file, fuzz::workFile(QStringLiteral("extracted")));
            else
                package.skip(file);
        }
    } catch (const Exception&) {
    }
    return 0;
}
