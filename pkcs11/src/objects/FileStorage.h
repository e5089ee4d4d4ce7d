// A public data file of the card as a core object (kind 3): its bytes and
// the object id of its card record.
#pragma once

#include <cstdint>
#include <vector>

#include "core/CoreObject.h"

namespace Tarnel {
namespace Core {

class FileStorage : public CoreObject {
public:
    static constexpr uint32_t KindFileStorage = 3;

    FileStorage();
    ~FileStorage() override;

    // Takes the data and the object id of the record holding it.
    void SetFileStorage(uint32_t cardObjectId, const uint8_t* data, uint32_t length);

    const uint8_t* GetData() const { return data_.data(); }
    uint32_t GetDataLength() const { return static_cast<uint32_t>(data_.size()); }
    const std::vector<uint8_t>& Data() const { return data_; }

private:
    std::vector<uint8_t> data_;
};

} // namespace Core
} // namespace Tarnel
