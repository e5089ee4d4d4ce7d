// Bytes as a signed configuration file: the envelope, then its payload as
// a library configuration document.
#include "agent/LibraryConfig.h"
#include "agent/SignedConfig.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace QelREVOduroruVodu;
    static const bool folder = setenv("QEL_PROGRAMDATA", "/nonexistent/qel-fuzz", 1) == 0;
    (void)folder;
    SignedConfig record;
    if (record.ParseFile(std::vector<unsigned char>(data, data + size)) != 0)
        return 0;
    LibraryConfig config;
    config.configurationBytes = record.data;
    config.ParseConfig();
    return 0;
}
