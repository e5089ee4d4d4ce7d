// Small byte helpers of the card data objects: packed BCD, 16-bit
// big-endian numbers and bounds-checked byte access.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Tarnel {
namespace Core {

// Two characters per byte: the first character's low nibble in the high
// nibble, the second character minus '0' in the low nibble. A text with an
// odd number of characters gets a low nibble of 0 in its last byte.
std::vector<uint8_t> PackBcdDigits(const std::string& digits);

// Two bytes, high byte first.
std::vector<uint8_t> EncodeUInt16BigEndian(uint16_t value);

// A four-byte record field, high byte first.
uint32_t ReadUInt32BigEndian(const uint8_t (&bytes)[4]);
void WriteUInt32BigEndian(uint8_t (&bytes)[4], uint32_t value);

// Appends the minimal definite BER length field of `length` (one byte up
// to 127, else 81 to 84 and the big-endian length).
void AppendBerLength(std::vector<uint8_t>& out, size_t length);

// The byte at `index`; throws qelstd::StdLibException 100 when the index is
// not below the size.
uint8_t& CheckedAt(std::vector<uint8_t>& bytes, size_t index);
const uint8_t& CheckedAt(const std::vector<uint8_t>& bytes, size_t index);

} // namespace Core
} // namespace Tarnel
