// A pointer as the 32-bit hexadecimal number the profiles' log lines print
// for their arguments ("0x%X"); only for the log.
#pragma once

#include <cstdint>

namespace Tarnel {
namespace Core {

inline unsigned Hex(const void* pointer)
{
    return static_cast<unsigned>(reinterpret_cast<uintptr_t>(pointer));
}

} // namespace Core
} // namespace Tarnel
