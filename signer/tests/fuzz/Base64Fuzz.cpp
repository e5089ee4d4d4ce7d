/*
 * Feeds arbitrary bytes to Base64Transform, first as text to decode and then as data to encode;
 * each time a call with a null buffer asks for the size that the next call's buffer gets.
 */
#include <cstddef>
#include <cstdint>
#include <vector>

#include "signer/Base64Transform.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    uint32_t needed = 0;
    Base64Transform(10, data, static_cast<uint32_t>(size), nullptr, &needed);
    // The extra byte keeps the buffer pointer from being null when the size is 0.
    std::vector<uint8_t> out(needed + 1, 0);
    uint32_t room = needed + 1;
    Base64Transform(6, data, static_cast<uint32_t>(size), out.data(), &room);
    uint32_t encodedSize = 0;
    Base64Transform(5, data, static_cast<uint32_t>(size), nullptr, &encodedSize);
    std::vector<uint8_t> encoded(encodedSize);
    Base64Transform(5, data, static_cast<uint32_t>(size), encoded.data(), &encodedSize);
    return 0;
}
