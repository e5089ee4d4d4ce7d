// Bytes exported from a card file: the base of the exported certificates
// and file storages.
#pragma once

#include <cstdint>
#include <vector>

namespace Tarnel {
namespace Core {

class CardBytes {
public:
    // A null `data` gives no bytes.
    CardBytes(const uint8_t* data, uint32_t length);
    virtual ~CardBytes();
    const uint8_t* Data() const { return data_.data(); }
    uint32_t Length() const { return static_cast<uint32_t>(data_.size()); }

private:
    std::vector<uint8_t> data_;
};

} // namespace Core
} // namespace Tarnel
