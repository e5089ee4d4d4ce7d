// Byte strings and their hexadecimal form, as used throughout the simulated card.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace CardSim {

using Bytes = std::vector<uint8_t>;

// Upper-case hexadecimal without separators.
std::string ToHex(const Bytes& bytes);
std::string ToHex(const uint8_t* data, size_t size);
// Accepts upper or lower case, ignores blanks, colons and line breaks;
// throws std::invalid_argument on anything else or an odd digit count.
Bytes FromHex(const std::string& text);

Bytes Concat(std::initializer_list<Bytes> parts);
void Append(Bytes& to, const Bytes& what);
uint32_t BigEndian(const uint8_t* data, size_t size);
Bytes ToBigEndian(uint32_t value, size_t size);

} // namespace CardSim
