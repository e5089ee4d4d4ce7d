// The session groups, one per slot with open sessions; the group's handle
// is its key in this list.
#pragma once

#include <p11-kit/pkcs11.h>

#include <cstdint>

#include "lists/LockedList.h"
#include "sessions/SessionGroup.h"

namespace Tarnel {
namespace Pkcs11 {

class Pkcs11Provider;

class SessionGroupList {
public:
    explicit SessionGroupList(Pkcs11Provider& provider) : provider_(provider) {}
    // Frees only the list's nodes.
    ~SessionGroupList() = default;

    // A new group (logged out) for the slot; 0 when no handle can be issued.
    uint32_t CreateGroup(CK_SLOT_ID slotId);
    uint32_t FindBySlot(CK_SLOT_ID slotId);
    SessionGroup* Get(uint32_t handle, bool lock) { return list_.Get(handle, lock); }
    uint32_t FindHandle(const SessionGroup* group) { return list_.FindHandle(group); }
    void DestroyGroup(uint32_t handle) { list_.Destroy(handle); }
    uint32_t Count() { return list_.Count(); }

private:
    Pkcs11Provider& provider_;
    LockedList<SessionGroup> list_;
};

} // namespace Pkcs11
} // namespace Tarnel
