// The bytes of a file storage or certificate request exported from the card.
#pragma once

#include <cstdint>
#include <vector>

namespace Tarnel {
namespace Core {

class CardFileStorage {
public:
    CardFileStorage(const uint8_t* data, uint32_t length);
    virtual ~CardFileStorage();
    const uint8_t* Data() const { return data_.data(); }
    uint32_t Length() const { return static_cast<uint32_t>(data_.size()); }

private:
    std::vector<uint8_t> data_;
};

} // namespace Core
} // namespace Tarnel
