#include <cstddef>
#include <cstdint>
#include <vector>

#include "signer/cryptoapi/TCryptoapi.h"

// Verification of any bytes as an attached message, with the chain and the
// time checked (no revocation: nothing is fetched).
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> message(data, data + size);
    TCryptoapi api;
    std::vector<uint8_t> content;
    std::vector<TCertInfo> signers;
    api.VerifyMessage(nullptr, message, nullptr, 0x5, &content, &signers, nullptr);
    return 0;
}
