// What all sessions of one token share: the login state and, later, the
// object list and the state of the operations in progress.
#pragma once

#include <p11-kit/pkcs11.h>

#include <cstdint>

#include "lists/LockableEntry.h"

namespace Tarnel {
namespace Pkcs11 {

class Pkcs11Provider;

class SessionGroup : public LockableEntry {
public:
    enum LoginState : uint32_t { LoggedOut = 1, UserLoggedIn = 2, SoLoggedIn = 3 };

    SessionGroup(Pkcs11Provider& provider, CK_SLOT_ID slotId) : provider_(provider), slotId_(slotId) {}
    ~SessionGroup() override = default;

    CK_SLOT_ID GetSlotId() const { return slotId_; }
    uint32_t GetLoginState() const { return loginState_; }
    void SetLoginState(uint32_t state) { loginState_ = state; }
    Pkcs11Provider& Provider() const { return provider_; }

private:
    Pkcs11Provider& provider_;
    uint32_t loginState_ = LoggedOut;
    CK_SLOT_ID slotId_;
};

} // namespace Pkcs11
} // namespace Tarnel
