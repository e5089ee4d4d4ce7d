// The lock of a list entry: a recursive lock with a depth count. Deleting
// the entry leaves every level the count still holds.
#pragma once

#include <cstdint>
#include <mutex>

namespace Tarnel {
namespace Pkcs11 {

class LockableEntry {
public:
    LockableEntry() = default;
    LockableEntry(const LockableEntry&) = delete;
    LockableEntry& operator=(const LockableEntry&) = delete;
    virtual ~LockableEntry()
    {
        while (lockDepth_ > 0) {
            --lockDepth_;
            lock_.unlock();
        }
    }

    void Lock()
    {
        lock_.lock();
        ++lockDepth_;
    }
    void Unlock()
    {
        --lockDepth_;
        lock_.unlock();
    }
    uint32_t LockDepth() const { return lockDepth_; }

private:
    std::recursive_mutex lock_;
    uint32_t lockDepth_ = 0;
};

// Holds one level of an entry's lock for a scope (null holds nothing).
template <typename Entry>
class EntryLock {
public:
    explicit EntryLock(Entry* entry) : entry_(entry) {}
    ~EntryLock()
    {
        if (entry_ != nullptr)
            entry_->Unlock();
    }
    EntryLock(const EntryLock&) = delete;
    EntryLock& operator=(const EntryLock&) = delete;
    // The level passes to the new holder; the old one holds nothing.
    EntryLock(EntryLock&& other) noexcept : entry_(other.entry_) { other.entry_ = nullptr; }
    EntryLock& operator=(EntryLock&&) = delete;

    Entry* get() const { return entry_; }
    Entry* operator->() const { return entry_; }
    Entry& operator*() const { return *entry_; }
    explicit operator bool() const { return entry_ != nullptr; }

private:
    Entry* entry_;
};

} // namespace Pkcs11
} // namespace Tarnel
