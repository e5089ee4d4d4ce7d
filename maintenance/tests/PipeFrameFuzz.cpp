// Frames as a pipe's peer may send them: a frame is refused or read, and a
// read one, written again, reads back the same.
#include "maintenance/PipeMessage.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto message = QelMaintenance::DecodePipeMessage(data, size);
    if (!message)
        return 0;
    const std::string frame = QelMaintenance::EncodePipeMessage(*message);
    const auto again = QelMaintenance::DecodePipeMessage(reinterpret_cast<const uint8_t*>(frame.data()), frame.size());
    if (!again || again->id != message->id || again->msg != message->msg.substr(0, message->msg.find(L'\0')))
        __builtin_trap();
    return 0;
}
