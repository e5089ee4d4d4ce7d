// The signing module's Base64 codec on caller buffers with a size query.
// Flags: 1 encode, 2 decode (when 1 is clear), 4 LF line ends instead of
// CR LF, 16 no line breaks; lines of 72 characters. Decoding skips PEM
// armour ("-----BEGIN ...-----" ... "-----END") and characters outside the
// alphabet. Returns `out` on success, null otherwise; `*size` always gets
// the needed (encode, terminator included) or decoded byte count.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr uint32_t kBase64Encode = 1;
constexpr uint32_t kBase64Decode = 2;
constexpr uint32_t kBase64LfOnly = 4;
constexpr uint32_t kBase64NoBreaks = 16;

uint8_t* Base64Transform(uint32_t flags, const uint8_t* input, uint32_t inputLength, uint8_t* out, uint32_t* size);
