// AES in one of four operation modes with a 128-, 192- or 256-bit key.
#pragma once

#include "core/Cipher.h"

namespace Tarnel {
namespace Core {

class AES : public Cipher {
public:
    enum OperationMode { ModeCBC = 0, ModeECB = 1, ModeCFB = 2, ModeOFB = 3 };

    // Throws TarnelCoreException 109 for a key of another length or a mode
    // outside 0 to 3. An empty IV means a zero block where the mode uses one.
    AES(int mode, const std::vector<uint8_t>& key, const std::vector<uint8_t>& iv = {});
    Cipher* Clone() const override;

private:
    AES(const AES& other) = default;
};

} // namespace Core
} // namespace Tarnel
