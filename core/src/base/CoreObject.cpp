/*
 * Base object with a kind, an array of attribute flags and a lock that knows its holder. Lock and
 * Unlock must be paired per thread; owner_ and lockDepth_ let Unlock refuse a thread that does not
 * hold the lock.
 */
#include "core/CoreObject.h"

#include <cstring>

namespace Tarnel {
namespace Core {

CoreObject::CoreObject(uint32_t kind)
    : kind_(kind), attributes_{}, cardObjectId_(0), lockDepth_(0)
{
}

CoreObject::~CoreObject()
{
    // Only the holder can give the lock back.
    while (lockDepth_ > 0 && owner_.load() == std::this_thread::get_id()) {
        if (--lockDepth_ == 0)
            owner_ = std::thread::id();
        lock_.unlock();
    }
}

bool CoreObject::GetAttributeFlag(uint32_t index) const
{
    // An index out of range reads as false, and setting it is ignored.
    return index < AttributeFlagCount && attributes_[index] != 0;
}

void CoreObject::SetAttributeFlag(uint32_t index, bool value)
{
    if (index < AttributeFlagCount)
        attributes_[index] = value ? 1 : 0;
}

void CoreObject::ClearAttributes()
{
    std::memset(attributes_, 0, sizeof attributes_);
}

void CoreObject::Lock()
{
    lock_.lock();
    owner_ = std::this_thread::get_id();
    ++lockDepth_;
}

bool CoreObject::Unlock()
{
    if (lockDepth_ == 0 || owner_.load() != std::this_thread::get_id())
        return false;
    // The owner is cleared while the lock is still held; after unlock() another thread may already
    // have stored its id, which a late reset would erase.
    if (--lockDepth_ == 0)
        owner_ = std::thread::id();
    lock_.unlock();
    return true;
}

} // namespace Core
} // namespace Tarnel
