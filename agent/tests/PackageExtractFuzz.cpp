// Bytes as a library package, unpacked into a scratch folder that is
// emptied after each input.
#include "agent/AgentText.h"
#include "agent/LibraryConfig.h"
#include "agent/LibraryFiles.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace QelREVOduroruVodu;
    // The scratch folder of this process, removed when it ends.
    static const struct Scratch {
        Scratch()
        {
            char pattern[] = "/tmp/agent-extract-fuzz-XXXXXX";
            if (mkdtemp(pattern))
                path = pattern;
            setenv("QEL_PROGRAMDATA", path.c_str(), 1);
        }
        ~Scratch()
        {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
        std::string path = "/nonexistent/agent-extract-fuzz";
    } scratch;
    const std::string& root = scratch.path;
    LibraryConfig config;
    config.libraryFolder = Utf8ToWide((root + "/Qel REVOduroruVodu/lib/L/1/").c_str());
    config.packageBytes.assign(data, data + size);
    DownloadLimits limits;
    limits.downloadBytes = 1 << 20;
    limits.unpackedBytes = 4 << 20;
    try {
        ExtractLibrary(config, limits);
    } catch (const std::runtime_error&) {
    }
    std::error_code ignored;
    std::filesystem::remove_all(root + "/Qel REVOduroruVodu", ignored);
    return 0;
}
