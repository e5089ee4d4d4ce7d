// The headers of the certificate service's containers. The first byte
// chooses QELCMF (even) or QELSIG1 (odd); the rest is the container.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "signer/cryptoapi/TCryptoapi.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    const std::vector<uint8_t> bytes(data + 1, data + size);
    std::vector<uint8_t> payload;
    const bool ok = (data[0] & 1) != 0 ? TCryptoapi::StripSig1Header(bytes, payload)
                                       : TCryptoapi::StripCmfHeader(bytes, payload);
    // A payload is never empty and always the tail of the input.
    if (ok && (payload.empty() || payload.size() > bytes.size() ||
               !std::equal(payload.begin(), payload.end(), bytes.end() - static_cast<std::ptrdiff_t>(payload.size()))))
        std::abort();
    return 0;
}
