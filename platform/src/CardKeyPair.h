// The key pairs the card providers of the stand-ins (the smart-card key
// storage provider and the card CSPs) make and remove on a token of their
// PKCS#11 module, and how they reach the authority's minidriver with the
// user's PIN where it serves the card (MinidriverCardKeys.h).
#pragma once

#include <string>
#include <vector>

#include "MinidriverCardKeys.h"
#include "Pkcs11Token.h"

namespace qelwin {

// The reader of a slot, as the slot describes it (its description without
// the padding); empty when it cannot be read.
std::wstring TokenSlotReader(const LibraryPtr& library, CK_SLOT_ID slot);

struct TokenKeyPair {
    CK_RV rv = CKR_OK;
    Pkcs11Bytes id;       // the pair's CKA_ID
    Pkcs11Bytes modulus;  // most significant byte first
    Pkcs11Bytes exponent;
};

// An RSA key pair of `bits` that the token generates on the session (its
// user logged in), public exponent 65537, both halves labelled `label`. An
// exchange key deciphers and signs; a signature key only signs. A token that
// gives the pair no CKA_ID gets the SHA-1 of the modulus as the id of both
// halves, where it takes it, so that the private half is found by it. A pair whose public key
// cannot be read is destroyed again (CKR_GENERAL_ERROR), and so is one that
// the token did not label as asked (CKR_TEMPLATE_INCONSISTENT).
TokenKeyPair GenerateTokenKeyPair(const LibraryPtr& library, const Session& session, const std::string& label,
                                  CK_ULONG bits, bool exchange);

// The token objects that match the pattern (at most kMaxObjects).
std::vector<CK_OBJECT_HANDLE> FindTokenObjects(const LibraryPtr& library, const Session& session,
                                               std::vector<CK_ATTRIBUTE> pattern);
// The token objects of the class of `id` when one is given and not empty,
// else those labelled `label`.
std::vector<CK_OBJECT_HANDLE> LabelledObjects(const LibraryPtr& library, const Session& session,
                                              CK_OBJECT_CLASS objectClass, const std::string& label,
                                              const Pkcs11Bytes* id = nullptr);

// Removes the token objects of a key: its private and public halves and its
// certificates, those of its id, or those labelled `label` for a key without
// an id. The first failure is the result.
CK_RV DestroyTokenKey(const LibraryPtr& library, const Session& session, const std::string& label,
                      const Pkcs11Bytes& id);

// The PIN of a key of the token of `slot` for the minidriver: the one set on
// it (its holder keeps, checks and wipes it; may be null; one checked on
// another token is none), else the one the user gives in the provider's
// window for the key named, unless the minidriver asks itself.
MinidriverPin CardMinidriverPin(CardUserPin* set, const LibraryPtr& library, CK_SLOT_ID slot,
                                const std::string& keyName, bool mayAsk);

} // namespace qelwin
