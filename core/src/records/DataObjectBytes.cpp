#include "core/DataObjectBytes.h"

#include "common/QelException.h"

namespace Tarnel {
namespace Core {

std::vector<uint8_t> PackBcdDigits(const std::string& digits)
{
    std::vector<uint8_t> packed;
    packed.reserve((digits.size() + 1) / 2);
    for (size_t i = 0; i < digits.size(); i += 2) {
        const uint8_t high = static_cast<uint8_t>(digits[i]) & 0x0F;
        const uint8_t low = i + 1 < digits.size() ? static_cast<uint8_t>(static_cast<uint8_t>(digits[i + 1]) - 0x30) & 0x0F : 0;
        packed.push_back(static_cast<uint8_t>(high << 4 | low));
    }
    return packed;
}

std::vector<uint8_t> EncodeUInt16BigEndian(uint16_t value)
{
    return {static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value & 0xFF)};
}

uint32_t ReadUInt32BigEndian(const uint8_t (&bytes)[4])
{
    return (uint32_t(bytes[0]) << 24) | (uint32_t(bytes[1]) << 16) | (uint32_t(bytes[2]) << 8) | bytes[3];
}

void WriteUInt32BigEndian(uint8_t (&bytes)[4], uint32_t value)
{
    bytes[0] = uint8_t(value >> 24);
    bytes[1] = uint8_t(value >> 16);
    bytes[2] = uint8_t(value >> 8);
    bytes[3] = uint8_t(value);
}

void AppendBerLength(std::vector<uint8_t>& out, size_t length)
{
    if (length < 0x80) {
        out.push_back(static_cast<uint8_t>(length));
        return;
    }
    int count = 1;
    while (count < 4 && (length >> (8 * count)) != 0)
        ++count;
    out.push_back(static_cast<uint8_t>(0x80 | count));
    for (int i = count - 1; i >= 0; --i)
        out.push_back(static_cast<uint8_t>(length >> (8 * i)));
}

uint8_t& CheckedAt(std::vector<uint8_t>& bytes, size_t index)
{
    if (index >= bytes.size())
        throw qelstd::StdLibException(qelstd::StdLibException::OutOfBounds);
    return bytes[index];
}

const uint8_t& CheckedAt(const std::vector<uint8_t>& bytes, size_t index)
{
    if (index >= bytes.size())
        throw qelstd::StdLibException(qelstd::StdLibException::OutOfBounds);
    return bytes[index];
}

} // namespace Core
} // namespace Tarnel
