/*
 * Works out a session's slot and PKCS#11 state from its group at each call rather than storing
 * them, so a changed login state shows at once in the sessions sharing that group.
 */
#include "sessions/Session.h"

#include "sessions/SessionGroup.h"

namespace Tarnel {
namespace Pkcs11 {

CK_SLOT_ID Session::GetSlotId() const
{
    return group_ != nullptr ? group_->GetSlotId() : 0;
}

CK_STATE Session::StateOf(uint32_t loginState, bool readWrite)
{
    switch (loginState) {
    case SessionGroup::UserLoggedIn:
        return readWrite ? CKS_RW_USER_FUNCTIONS : CKS_RO_USER_FUNCTIONS;
    case SessionGroup::SoLoggedIn:
        // The read-write flag plays no part here: PKCS#11 has no read-only SO state.
        return CKS_RW_SO_FUNCTIONS;
    default:
        return readWrite ? CKS_RW_PUBLIC_SESSION : CKS_RO_PUBLIC_SESSION;
    }
}

CK_STATE Session::GetState() const
{
    if (group_ == nullptr)
        return StateOf(SessionGroup::LoggedOut, readWrite_);
    group_->Lock();
    const uint32_t loginState = group_->GetLoginState();
    group_->Unlock();
    return StateOf(loginState, readWrite_);
}

} // namespace Pkcs11
} // namespace Tarnel
