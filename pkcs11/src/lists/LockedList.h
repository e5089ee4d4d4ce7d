// A handle list of entry pointers with a lock of its own over its chain.
// Entries (reader-card pairs, sessions, session groups) have their own
// recursive lock with a depth count (Lock/Unlock); the list hands them out
// locked by entering the entry's lock before it leaves its own: a list's lock
// comes before its entries'. A program holding a reader-card pair from
// C_GetReaderCardPair therefore calls into the module again only once it has
// let the pair go, since every call's entry checks take the slot list's lock.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "core/List.h"

namespace Tarnel {
namespace Pkcs11 {

template <typename Entry>
class LockedList : protected Core::List<Entry*> {
    using Base = Core::List<Entry*>;

public:
    LockedList() = default;
    LockedList(const LockedList&) = delete;
    LockedList& operator=(const LockedList&) = delete;
    ~LockedList() override = default;

    // New handle for the entry, 0 when none can be issued.
    uint32_t Add(Entry* entry)
    {
        std::lock_guard<std::recursive_mutex> guard(mutex_);
        return Base::Add(entry);
    }

    // The entry of a handle, locked when `lock` is set; null when unknown.
    Entry* Get(uint32_t handle, bool lock)
    {
        std::lock_guard<std::recursive_mutex> guard(mutex_);
        Entry** found = Base::GetById(handle);
        if (found == nullptr)
            return nullptr;
        if (lock)
            (*found)->Lock();
        return *found;
    }

    // Handle of the first node holding this entry; 0 for none or null.
    uint32_t FindHandle(const Entry* entry)
    {
        if (entry == nullptr)
            return 0;
        std::lock_guard<std::recursive_mutex> guard(mutex_);
        uint32_t handle = 0;
        for (Entry** value = Base::GetFirst(&handle); value != nullptr; value = Base::GetNext(&handle)) {
            if (*value == entry)
                return handle;
        }
        return 0;
    }

    bool Contains(uint32_t handle)
    {
        std::lock_guard<std::recursive_mutex> guard(mutex_);
        return Base::Contains(handle);
    }

    uint32_t Count()
    {
        std::lock_guard<std::recursive_mutex> guard(mutex_);
        return Base::Count();
    }

    uint32_t FirstHandle()
    {
        std::lock_guard<std::recursive_mutex> guard(mutex_);
        uint32_t handle = 0;
        Base::GetFirst(&handle);
        return handle;
    }

    // The handle after `handle`; 0 at the end or for an unknown handle.
    uint32_t NextHandle(uint32_t handle)
    {
        std::lock_guard<std::recursive_mutex> guard(mutex_);
        Base::GetNext(&handle);
        return handle;
    }

    std::vector<uint32_t> Handles()
    {
        std::lock_guard<std::recursive_mutex> guard(mutex_);
        std::vector<uint32_t> handles;
        uint32_t handle = 0;
        for (Entry** value = Base::GetFirst(&handle); value != nullptr; value = Base::GetNext(&handle))
            handles.push_back(handle);
        return handles;
    }

    // Takes the entry out of the list; the caller then owns it. Null when
    // the handle is unknown.
    Entry* Detach(uint32_t handle)
    {
        std::lock_guard<std::recursive_mutex> guard(mutex_);
        Entry** found = Base::GetById(handle);
        if (found == nullptr)
            return nullptr;
        Entry* entry = *found;
        Base::Remove(handle);
        return entry;
    }

    // Removes the entry and deletes it once no other thread holds it. The
    // list's lock is released first, so that a thread holding the entry
    // may still use the list meanwhile.
    bool Destroy(uint32_t handle)
    {
        Entry* entry = Detach(handle);
        if (entry == nullptr)
            return false;
        entry->Lock();
        delete entry;
        return true;
    }

    // Whole-chain walks under the list's lock.
    std::recursive_mutex& Mutex() { return mutex_; }

    uint32_t LastHandle() const { return Base::LastId(); }

private:
    std::recursive_mutex mutex_;
};

} // namespace Pkcs11
} // namespace Tarnel
