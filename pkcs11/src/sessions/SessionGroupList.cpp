/*
 * Creates session groups and finds them by slot with a linear scan, 0 meaning no group in both
 * cases.
 */
#include "sessions/SessionGroupList.h"

#include <new>

namespace Tarnel {
namespace Pkcs11 {

// Does not check for an existing group: SessionList::CreateSession calls FindBySlot first, holding
// its own list's mutex across both calls.
uint32_t SessionGroupList::CreateGroup(CK_SLOT_ID slotId)
{
    SessionGroup* group = new (std::nothrow) SessionGroup(provider_, slotId);
    if (group == nullptr)
        return 0;
    const uint32_t handle = list_.Add(group);
    if (handle == 0)
        delete group;
    return handle;
}

uint32_t SessionGroupList::FindBySlot(CK_SLOT_ID slotId)
{
    std::lock_guard<std::recursive_mutex> guard(list_.Mutex());
    for (uint32_t handle : list_.Handles()) {
        SessionGroup* group = list_.Get(handle, false);
        if (group != nullptr && group->GetSlotId() == slotId)
            return handle;
    }
    return 0;
}

} // namespace Pkcs11
} // namespace Tarnel
