// The process-wide store of issuers the user declared trusted. The COM
// class reads and writes its flag word: the usages for which the store is
// enforced.
#pragma once

#include <atomic>
#include <cstdint>

class TCertTrustedStore {
public:
    virtual ~TCertTrustedStore() = default;

    // Made on first use with the flag word 0; lives until the process ends.
    static TCertTrustedStore& GetInstance();

    uint32_t GetFlags() const { return flags_; }
    void SetFlags(uint32_t flags) { flags_ = flags; }

private:
    TCertTrustedStore() = default;
    std::atomic<uint32_t> flags_{0};
};
