// The registry root file reader: any bytes give a tree or a refusal, and a
// tree read back from its own written form is the same tree.
#include "../../src/RegistryTree.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    qelwin::RegistryNode root;
    std::string reason;
    if (!qelwin::ReadRegistryJson(text, root, reason))
        return 0;
    std::string written = qelwin::WriteRegistryJson(root);
    qelwin::RegistryNode again;
    if (!qelwin::ReadRegistryJson(written, again, reason) || qelwin::WriteRegistryJson(again) != written)
        std::abort();
    return 0;
}
