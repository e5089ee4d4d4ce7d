#include "TimedPinCache.h"

#include <chrono>
#include <limits>

#include "MinidriverErrors.h"

namespace TarnelMinidriver {

TimedPinCache::TimedPinCache(std::function<int64_t()> validitySeconds)
    : pin_(nullptr), validity_(std::move(validitySeconds))
{
}

int64_t TimedPinCache::NowNanoseconds()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool TimedPinCache::IsValid(int64_t graceSeconds)
{
    std::lock_guard<std::recursive_mutex> lock(lock_);
    if (!pin_.HasPin())
        return false;
    // The longest validities do not fit 64 bits in nanoseconds: a limit
    // beyond that range outlasts any elapsed time.
    constexpr int64_t kNano = 1000000000;
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
    const int64_t validity = validity_();
    if (validity > 0 && graceSeconds > kMax - validity)
        return true;
    const int64_t limit = validity + graceSeconds;
    if (limit <= 0)
        return false;
    return limit > kMax / kNano || NowNanoseconds() - writtenAt_ < limit * kNano;
}

std::optional<std::vector<uint8_t>> TimedPinCache::Read(int64_t graceSeconds)
{
    std::lock_guard<std::recursive_mutex> lock(lock_);
    if (!IsValid(graceSeconds)) {
        pin_.Clear();
        return std::nullopt;
    }
    std::vector<uint8_t> buffer(256);
    size_t length = buffer.size();
    RaiseCoreResult(pin_.Read(buffer.data(), &length), "");
    buffer.resize(length);
    return buffer;
}

void TimedPinCache::Write(const uint8_t* pin, uint32_t length)
{
    std::lock_guard<std::recursive_mutex> lock(lock_);
    RaiseCoreResult(pin_.Write(pin, length), "");
    writtenAt_ = NowNanoseconds();
}

void TimedPinCache::Clear()
{
    std::lock_guard<std::recursive_mutex> lock(lock_);
    pin_.Clear();
}

} // namespace TarnelMinidriver
