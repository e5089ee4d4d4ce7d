#include "cardsim/Bytes.h"

#include "platform/HexDigit.h"

#include <stdexcept>

namespace CardSim {

std::string ToHex(const uint8_t* data, size_t size)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(size * 2);
    for (size_t i = 0; i < size; ++i) {
        text.push_back(digits[data[i] >> 4]);
        text.push_back(digits[data[i] & 0x0F]);
    }
    return text;
}

std::string ToHex(const Bytes& bytes)
{
    return ToHex(bytes.data(), bytes.size());
}

Bytes FromHex(const std::string& text)
{
    Bytes bytes;
    int high = -1;
    for (char c : text) {
        if (c == ' ' || c == ':' || c == '\n' || c == '\r' || c == '\t')
            continue;
        int value = qelwin::HexDigitValue(c);
        if (value < 0)
            throw std::invalid_argument("not a hexadecimal digit in \"" + text + "\"");
        if (high < 0) {
            high = value;
        } else {
            bytes.push_back(static_cast<uint8_t>(high << 4 | value));
            high = -1;
        }
    }
    if (high >= 0)
        throw std::invalid_argument("odd number of hexadecimal digits in \"" + text + "\"");
    return bytes;
}

Bytes Concat(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

void Append(Bytes& to, const Bytes& what)
{
    to.insert(to.end(), what.begin(), what.end());
}

uint32_t BigEndian(const uint8_t* data, size_t size)
{
    uint32_t value = 0;
    for (size_t i = 0; i < size && i < 4; ++i)
        value = value << 8 | data[i];
    return value;
}

Bytes ToBigEndian(uint32_t value, size_t size)
{
    Bytes bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[size - 1 - i] = static_cast<uint8_t>(value >> (8 * i));
    return bytes;
}

} // namespace CardSim
