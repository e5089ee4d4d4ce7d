// One message of the GUI pipe and its frame: a signed 32-bit id and the
// text's byte count, both little-endian, then the text in UTF-8.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace QelMaintenance {

struct PipeMessage {
    int32_t id = 0;
    std::wstring msg;
};

// The frame of a message; a text holding a NUL is cut there.
std::string EncodePipeMessage(const PipeMessage& message);
// Nothing for a frame shorter than its header or than its length says,
// or whose text is no UTF-8.
std::optional<PipeMessage> DecodePipeMessage(const uint8_t* data, size_t size);

} // namespace QelMaintenance
