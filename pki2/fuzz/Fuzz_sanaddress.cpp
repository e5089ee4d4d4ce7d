// The address parser of a request's alternative names over any text.
#include "../src/Request/SanAddress.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    qelstd::QelArray<unsigned char> address;
    if (QelPKI2Lib::ParseSanAddress(std::string(reinterpret_cast<const char*>(data), size), address) &&
        address.size() != 4 && address.size() != 16)
        std::abort();
    return 0;
}
