// How the card providers of the stand-ins (the smart-card key storage
// provider and the card CSPs) get a card PIN and log the token's user in
// before a private operation: the PIN set on the provider or key, else the
// provider's own PIN window when a display exists (CardPinWindow.h; a
// test's installed prompt takes its place), else none, and then no card
// operation is made.
#pragma once

#include <string>

#include "Pkcs11Token.h"

namespace qelwin {

enum class CardPinAnswer { Given, Cancelled, NoWindow };

// The PIN for the key named, asked of the installed prompt or the PIN
// window; `pin` is filled only with Given.
CardPinAnswer AskCardPin(const std::string& keyName, std::string& pin);

struct CardLogin {
    enum Outcome {
        Ready,       // the user is logged in (or the token needs no login)
        NoPin,       // none set, and the user gave none: SCARD_W_CANCELLED_BY_USER
        Silent,      // none set, and the caller may not ask
        LoginFailed, // the token refused the PIN: `rv`
    } outcome = Ready;
    CK_RV rv = CKR_OK;
    // This call logged in: the caller logs out after its operation.
    bool loggedIn = false;
};

// Logs the user of the session's token in with `pin`, else (when `mayAsk`)
// with the PIN the user gives for the key named. A session whose user is
// already logged in, and a token that needs no login, are Ready as they are.
CardLogin LogInCardUser(const LibraryPtr& library, CK_SLOT_ID slot, const Session& session, const std::string& pin,
                        const std::string& keyName, bool mayAsk);

} // namespace qelwin
