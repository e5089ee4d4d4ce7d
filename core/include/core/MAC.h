// A message authentication code computed with a cipher.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/Cipher.h"

namespace Tarnel {
namespace Core {

class MAC {
public:
    virtual ~MAC();
    virtual std::vector<uint8_t> Compute(const uint8_t* data, size_t length) = 0;
    virtual std::vector<uint8_t> Compute(const std::vector<uint8_t>& data) = 0;
    virtual MAC* Clone() const = 0;

    const Cipher& GetCipher() const { return *cipher_; }

protected:
    // Keeps its own clone of the cipher.
    explicit MAC(const Cipher& cipher);

    std::unique_ptr<Cipher> cipher_;
};

} // namespace Core
} // namespace Tarnel
