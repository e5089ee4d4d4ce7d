// One entry of the Starcos 3.7 PIN history: the SHA-1 of an earlier eSign PIN.
#pragma once

#include <cstdint>

namespace Tarnel {
namespace Core {

struct PinHistoryEntry {
    uint8_t recordNumber = 0; // 0: not read from the card
    uint8_t value[32] = {};
    uint32_t length = 0;      // 0-32
};

} // namespace Core
} // namespace Tarnel
