// A zeroed buffer for a certificate-context property, aligned for the
// structure CryptoAPI lays out in it.
#pragma once

#include <platform/CryptoApiTypes.h>

#include <cstdint>
#include <vector>

namespace QelPKI2Lib {

inline std::vector<uint64_t> PropertyBuffer(qelwin::DWORD size)
{
    return std::vector<uint64_t>((size + sizeof(uint64_t) - 1) / sizeof(uint64_t), 0);
}

} // namespace QelPKI2Lib
