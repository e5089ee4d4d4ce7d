// Secret bytes (codes, keys) are overwritten before their memory is given
// back: Wipe clears a buffer now, WipeOnExit when the scope ends, also when
// it ends by an exception.
#pragma once

#include <openssl/crypto.h>

#include <cstdint>
#include <vector>

namespace Tarnel {
namespace Core {

// Clears and empties the buffer.
inline void Wipe(std::vector<uint8_t>& bytes)
{
    if (!bytes.empty())
        OPENSSL_cleanse(bytes.data(), bytes.size());
    bytes.clear();
}

class WipeOnExit {
public:
    explicit WipeOnExit(std::vector<uint8_t>& bytes) : bytes_(bytes) {}
    ~WipeOnExit() { Wipe(bytes_); }
    WipeOnExit(const WipeOnExit&) = delete;
    WipeOnExit& operator=(const WipeOnExit&) = delete;

private:
    std::vector<uint8_t>& bytes_;
};

} // namespace Core
} // namespace Tarnel
