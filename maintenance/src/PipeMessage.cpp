#include "maintenance/PipeMessage.h"

#include <platform/TextConv.h>

namespace QelMaintenance {
namespace {

void PutUint32(std::string& out, uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<char>((value >> shift) & 0xFF));
}

uint32_t GetUint32(const uint8_t* data)
{
    return static_cast<uint32_t>(data[0]) | static_cast<uint32_t>(data[1]) << 8 |
           static_cast<uint32_t>(data[2]) << 16 | static_cast<uint32_t>(data[3]) << 24;
}

} // namespace

std::string EncodePipeMessage(const PipeMessage& message)
{
    const std::string text = qelwin::WideToUtf8Lossy(message.msg.substr(0, message.msg.find(L'\0')));
    std::string frame;
    PutUint32(frame, static_cast<uint32_t>(message.id));
    PutUint32(frame, static_cast<uint32_t>(text.size()));
    return frame + text;
}

std::optional<PipeMessage> DecodePipeMessage(const uint8_t* data, size_t size)
{
    if (size < 8)
        return std::nullopt;
    const uint32_t length = GetUint32(data + 4);
    if (size - 8 < length)
        return std::nullopt;
    std::optional<std::wstring> text = qelwin::Utf8ToWide(std::string(reinterpret_cast<const char*>(data + 8), length));
    if (!text)
        return std::nullopt;
    PipeMessage message;
    message.id = static_cast<int32_t>(GetUint32(data));
    message.msg = std::move(*text);
    return message;
}

} // namespace QelMaintenance
