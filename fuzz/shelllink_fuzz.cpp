// Fuzz target: shell links (.lnk files), which the uninstaller reads at the places its install
// record names. A link read must be written and read again to the same target, working directory
// and arguments.
#include "fuzz/FuzzSupport.h"
#include "util/ShellLink.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ShellLink link;
    if (!link.FromBytes(fuzz::bytesOf(data, size))) return 0;
    ShellLink again;
    if (!again.FromBytes(link.toBytes())) abort();  // what we wrote ourselves must read
    if (again.path() != link.path() || again.workingDirectory() != link.workingDirectory() ||
        again.arguments() != link.arguments())
        abort();
    return 0;
}
