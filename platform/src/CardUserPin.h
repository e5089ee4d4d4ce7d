// The card user's PIN as the card providers of the stand-ins (the smart-card
// key storage provider and the card CSPs) hold it, and their login before a
// private operation. A PIN a caller gives is checked on the token when it is
// given (kept unchecked when the token's user is already logged in); a PIN
// the token refuses once is wiped and never presented again until a new
// one is given; a kept PIN belongs to the token it was checked on (its
// slot, the card's serial number and label), is none for another token, and
// goes with its card (pulled, reset, another card); and while the token
// reports few tries left no PIN is presented that the user did not type for
// this very call.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "Pkcs11Token.h"

namespace qelwin {

class CardUserPin {
public:
    CardUserPin() = default;
    ~CardUserPin();
    CardUserPin(const CardUserPin&) = delete;
    CardUserPin& operator=(const CardUserPin&) = delete;

    // Sets the caller's PIN for the token of `slot` and checks it there: the
    // user logs in (and stays logged in with `stayLoggedIn`, else logs out
    // again once no other use of the token's login lasts, CardLoginUse.h).
    // CKR_OK keeps it; any other answer keeps none: the token's
    // refusal, CKR_PIN_INCORRECT without a try while the token has few tries
    // left, CKR_TOKEN_NOT_PRESENT without a token. An empty PIN only clears.
    // `loggedIn`, when given, tells whether this call left the user logged in.
    CK_RV Set(const LibraryPtr& library, CK_SLOT_ID slot, const std::string& pin, bool stayLoggedIn,
              bool* loggedIn = nullptr);
    // Forgets the PIN, and why one was withheld.
    void Clear();

    // Logs the token's user in with the kept PIN through `session`:
    // NotSet when the caller gave none for the token of `slot` (a PIN
    // belongs to the token it was checked on: its slot and the card's
    // serial number and label); Withheld (`rv` telling why: the PIN
    // was refused, the token has few tries left, the card went) when it may
    // not be presented; Presented with the token's answer in `rv` (a
    // refusal wipes the PIN).
    enum class Login { NotSet, Withheld, Presented };
    Login LogIn(const LibraryPtr& library, CK_SLOT_ID slot, const Session& session, CK_RV& rv);

    // The kept PIN for a login the caller makes itself (the minidriver's) on
    // the token of `slot`: CKR_OK with `pin` (empty when none is set for that
    // token), else why it is withheld.
    CK_RV Take(const LibraryPtr& library, CK_SLOT_ID slot, std::string& pin);
    // The card refused the PIN Take gave: it is wiped.
    void Refused(CK_RV rv);

private:
    // Under the lock: whether the PIN kept, or why none is, is that of the
    // token of `slot`.
    bool Belongs(const LibraryPtr& library, CK_SLOT_ID slot) const;
    // Under the lock, for a PIN kept: CKR_OK when it may be presented now to
    // its token, else why not (the PIN is dropped when its card went).
    CK_RV MayPresent();
    void Wipe(CK_RV why);

    std::mutex m_mutex;
    std::string m_pin;
    CK_RV m_withheld = CKR_OK;
    LibraryPtr m_library;
    CK_SLOT_ID m_slot = 0;
    // The session the PIN was checked in, open while it is kept: the card's
    // going ends it, and with `stayLoggedIn` it keeps the user logged in.
    std::unique_ptr<Session> m_session;
    std::string m_serial;
};

using CardUserPinPtr = std::shared_ptr<CardUserPin>;

struct CardLogin {
    enum Outcome {
        Ready,       // the user is logged in (or the token needs no login)
        NoPin,       // none set, and the user gave none: SCARD_W_CANCELLED_BY_USER
        Silent,      // none set, and the caller may not ask
        LoginFailed, // the token refused the PIN, or the one set is withheld: `rv`
    } outcome = Ready;
    CK_RV rv = CKR_OK;
    // This call logged in: the caller logs out after its operation.
    bool loggedIn = false;
};

// Logs the user of the session's token in with the PIN set (`pin`, may be
// null), else (when `mayAsk`) with the PIN the user gives for the key named.
// A PIN set that is withheld makes the window ask where the call may ask,
// else the call fails with why. A session whose user is already logged in,
// and a token that needs no login, are Ready as they are.
CardLogin LogInCardUser(const LibraryPtr& library, CK_SLOT_ID slot, const Session& session, CardUserPin* pin,
                        const std::string& keyName, bool mayAsk);

} // namespace qelwin
