// Bytes written as hexadecimal text in tests: Hex skips every character
// that is not a hexadecimal digit (so "00 A4 04 00" and "00A4-0400" read
// alike); ToHex writes upper case without separators.
#pragma once

#include <cctype>
#include <cstdint>
#include <string>
#include <vector>

namespace TestSupport {

inline std::vector<uint8_t> Hex(const std::string& text)
{
    std::vector<uint8_t> out;
    std::string digits;
    for (char c : text)
        if (std::isxdigit(static_cast<unsigned char>(c)))
            digits += c;
    for (size_t i = 0; i + 1 < digits.size(); i += 2)
        out.push_back(static_cast<uint8_t>(std::stoul(digits.substr(i, 2), nullptr, 16)));
    return out;
}

inline std::string ToHex(const std::vector<uint8_t>& bytes)
{
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    for (uint8_t b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

} // namespace TestSupport
