// A PC/SC reader as its reader-card pair sees it: the name, the last reading
// of its state, its watch with the reader watcher and its PIN-pad flag.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "platform/IWinSCard.h"

namespace Tarnel {
namespace Core {

class ReaderCardPair;

class Reader {
public:
    // Registers with the reader watcher.
    Reader(ReaderCardPair* pair, const char* name, bool hasPinPad);
    ~Reader();
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    const char* GetName() const { return name_.c_str(); }
    // The stored state when valid and force is not set; else a fresh reading
    // (null when it fails).
    const SCARD_READERSTATEA* GetReaderState(bool force);
    bool HasPinPad() const { return hasPinPad_; }
    void SetHasPinPad(bool hasPinPad) { hasPinPad_ = hasPinPad; }
    bool IsIngenicoReader() const;
    // Clears the forced-change flag, reads the state afresh and registers
    // with the watcher when not registered.
    void Refresh();
    int32_t UpdateReaderStateOwnContext(bool* changed);
    int32_t UpdateReaderState(SCARDCONTEXT context, bool* changed);

    bool StateValid() const { return stateValid_; }
    bool Changed() const { return changed_; }
    uint64_t WatchId() const { return watchId_.load(); }

    // The watcher's callbacks (its thread).
    void OnWatchEvent() { forcedChange_.store(true); }
    void OnWatchEnded() { watchId_.store(0); }

private:
    void Watch();
    void Unwatch();

    ReaderCardPair* pair_;
    std::string name_;
    SCARD_READERSTATEA state_{};
    std::atomic<uint64_t> watchId_{0};
    bool stateValid_ = false;
    bool changed_ = false;
    std::atomic<bool> forcedChange_{false};
    bool hasPinPad_;
};

} // namespace Core
} // namespace Tarnel
