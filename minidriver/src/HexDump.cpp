#include "HexDump.h"

#include <cinttypes>
#include <cstdio>

namespace TarnelMinidriver {

std::string HexDump(const uint8_t* data, size_t length)
{
    if (data == nullptr)
        return "<null>";
    static const char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(length * 2 + length / 16 + 1);
    for (size_t i = 0; i < length; ++i) {
        if (i % 16 == 0)
            text += '\n';
        text += kDigits[data[i] >> 4];
        text += kDigits[data[i] & 0x0F];
    }
    return text;
}

std::string HexDump(const std::vector<uint8_t>& data)
{
    return data.empty() ? std::string() : HexDump(data.data(), data.size());
}

std::string HexNumber(uint64_t value)
{
    char text[24];
    std::snprintf(text, sizeof(text), "%" PRIX64, value);
    return text;
}

} // namespace TarnelMinidriver
