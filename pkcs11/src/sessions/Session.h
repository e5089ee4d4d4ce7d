// A PKCS#11 session: a thin handle onto the session group of its token.
#pragma once

#include <p11-kit/pkcs11.h>

#include "lists/LockableEntry.h"

namespace Tarnel {
namespace Pkcs11 {

class Pkcs11Provider;
class SessionGroup;

class Session : public LockableEntry {
public:
    Session(Pkcs11Provider& provider, SessionGroup* group, bool readWrite)
        : readWrite_(readWrite), group_(group), provider_(provider)
    {
    }
    ~Session() override = default;

    bool IsReadWrite() const { return readWrite_; }
    CK_SESSION_HANDLE GetHandle() const { return handle_; }
    void SetHandle(CK_SESSION_HANDLE handle) { handle_ = handle; }
    SessionGroup* GetGroup() const { return group_; }
    // The group's slot.
    CK_SLOT_ID GetSlotId() const;
    // CKS_ state from the group's login state and the read-write flag
    // (takes and releases the group's lock).
    CK_STATE GetState() const;

    // The state of a login state and read-write flag.
    static CK_STATE StateOf(uint32_t loginState, bool readWrite);

private:
    bool readWrite_;
    CK_SESSION_HANDLE handle_ = 0;
    SessionGroup* group_;
    Pkcs11Provider& provider_;
};

} // namespace Pkcs11
} // namespace Tarnel
