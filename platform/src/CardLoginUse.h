// The uses of a token's user login by the card providers of a process (the
// card CSPs' contexts, the smart-card key storage's operations). The user
// stays logged in while any of them lasts, and is logged out when the last
// of them ends if one of them logged it in; a login the host made itself is
// left so. The logout is made under the registry's lock: a use that begins
// meanwhile waits for it, and then logs in itself.
#pragma once

#include "Pkcs11Token.h"

namespace qelwin {

class CardLoginUse {
public:
    CardLoginUse(const LibraryPtr& library, CK_SLOT_ID slot);
    ~CardLoginUse();
    CardLoginUse(const CardLoginUse&) = delete;
    CardLoginUse& operator=(const CardLoginUse&) = delete;

    // A login of this use made the token's user logged in.
    void LoggedIn();

private:
    LibraryPtr m_library;
    CK_SLOT_ID m_slot;
};

} // namespace qelwin
