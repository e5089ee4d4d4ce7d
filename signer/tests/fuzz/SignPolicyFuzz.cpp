/*
 * Parses any bytes as a sign policy; the outcome is ignored, so only a crash counts.
 */
#include <cstddef>
#include <cstdint>
#include <vector>

#include "signer/cryptoapi/TSignPolicy.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> file(data, data + size);
    TSignPolicy policy;
    ParseSignPolicy(file, policy);
    return 0;
}
