// The byte dump of the minidriver's log lines: "<null>" for no data, else a
// line break before every 16 bytes and two lower-case hex digits per byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace TarnelMinidriver {

std::string HexDump(const uint8_t* data, size_t length);
std::string HexDump(const std::vector<uint8_t>& data);

// Upper-case hexadecimal digits of a number (handles, flags, addresses).
std::string HexNumber(uint64_t value);

} // namespace TarnelMinidriver
