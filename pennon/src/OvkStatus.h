// Status codes of the C interface and the one rule that turns a library's
// exception into a status.
#pragma once

#include <pennon/QelPennon.h>

#include <cstdint>

namespace QelPennon {

constexpr int32_t MakeStatus(int32_t family, int32_t code)
{
    return static_cast<int32_t>(static_cast<uint32_t>(family) | (static_cast<uint32_t>(code) & 0xFFFFu));
}

// The status of a crypto-library failure.
constexpr int32_t CryptStatus(int32_t code)
{
    return MakeStatus(OVK_FAMILY_CRYPT, code);
}

// False before OvkInitializeLibrary: every function then answers
// OVK_E_INIT_FAILED.
bool IsLibraryStarted();

} // namespace QelPennon
