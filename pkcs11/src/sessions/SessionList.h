// The open sessions; a session's handle is its key in this list.
#pragma once

#include <p11-kit/pkcs11.h>

#include <cstdint>

#include "lists/LockedList.h"
#include "sessions/Session.h"

namespace Tarnel {
namespace Pkcs11 {

class Pkcs11Provider;

class SessionList {
public:
    explicit SessionList(Pkcs11Provider& provider) : provider_(provider) {}
    // Frees only the list's nodes.
    ~SessionList() = default;

    // A session on the slot's group (made when the slot has none); 0 when
    // no handle can be issued or memory runs out.
    CK_SESSION_HANDLE CreateSession(CK_SLOT_ID slotId, bool readWrite);
    Session* Get(CK_SESSION_HANDLE handle, bool lock);
    // Closing the last session of a group destroys the group (and with it
    // the login state). False when the session does not exist.
    bool CloseSession(CK_SESSION_HANDLE handle);
    // False when the slot has no group.
    bool CloseAllSessions(CK_SLOT_ID slotId);
    bool HasSessionsOnSlot(CK_SLOT_ID slotId);
    bool HasSessionInState(CK_SLOT_ID slotId, CK_STATE state);
    uint32_t Count() { return list_.Count(); }

private:
    Pkcs11Provider& provider_;
    LockedList<Session> list_;
};

} // namespace Pkcs11
} // namespace Tarnel
