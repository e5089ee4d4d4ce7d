// A remembered PIN of one PIN role: valid for the configured number of
// seconds after it was written, asked anew at every check.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include "core/PinCache.h"

namespace TarnelMinidriver {

class TimedPinCache {
public:
    explicit TimedPinCache(std::function<int64_t()> validitySeconds);

    bool IsValid(int64_t graceSeconds);
    std::optional<std::vector<uint8_t>> Read(int64_t graceSeconds);
    void Write(const uint8_t* pin, uint32_t length);
    void Clear();

private:
    static int64_t NowNanoseconds();

    std::recursive_mutex lock_;
    Tarnel::Core::PinCache pin_;
    std::function<int64_t()> validity_;
    int64_t writtenAt_ = 0;
};

} // namespace TarnelMinidriver
