// Containers made and removed in the card CSPs (CryptoApiCardCsp.h), on the
// same path as the smart-card key storage provider: through the authority's
// minidriver where it serves the card in this process
// (MinidriverCardKeys.h), else on the token of the PKCS#11 module
// (CardKeyPair.h). A token keeps no empty container: one made with
// CRYPT_NEWKEYSET is the process's until CryptGenKey puts its key on the
// card or CRYPT_DELETEKEYSET removes it.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "CardKeyPair.h"
#include "MinidriverKeyNames.h"
#include "platform/WinTypes.h"

namespace qelwin {

// A container of a card CSP's token, and how the user logs in for it.
struct CardContainerAccess {
    LibraryPtr library;
    CK_SLOT_ID slot = 0;
    std::string container;
    // Logs the user in on the session with the context's PIN path; 0 or the
    // CSP's code.
    std::function<uint32_t(const Session& session)> logIn;
    // The CSP's code of a token's answer.
    std::function<uint32_t(CK_RV rv)> codeOf;
    // The PIN as the minidriver gets it.
    MinidriverPin pin;
};

// The public key of the container's key of that spec on the token: for
// AT_KEYEXCHANGE one that enciphers; for AT_SIGNATURE one that only
// verifies, else one that verifies and enciphers as well. A token may make
// every signature key decipher too (the authority's cards do, but for their
// qualified keys): such a key is its container's key of both specs until
// the container holds a signature key of its own. None when there is no
// such key.
std::optional<CK_OBJECT_HANDLE> TokenContainerKey(const LibraryPtr& library, const Session& session,
                                                  const std::string& container, DWORD keySpec);

// Whether the container is one that CRYPT_NEWKEYSET made in this process
// and that holds no key yet.
bool IsEmptyCardContainer(const LibraryPtr& library, CK_SLOT_ID slot, const std::string& container);
// Makes the empty container; false when it is there already.
bool AddEmptyCardContainer(const LibraryPtr& library, CK_SLOT_ID slot, const std::string& container);

// The container of that name that the authority's minidriver holds on the
// card of the slot's reader, when it is loaded here and serves that card:
// our PKCS#11 module in the same process keeps its own view of the card and
// does not show a key made through the minidriver.
std::optional<MinidriverKeyName> MinidriverContainer(const LibraryPtr& library, CK_SLOT_ID slot,
                                                     const std::string& container);
// The names of all the minidriver's containers there.
std::vector<std::string> MinidriverContainerNames(const LibraryPtr& library, CK_SLOT_ID slot);
// A private operation of the key of such a container, PKCS#1 v1.5 (`data`
// a DigestInfo for signing), most significant byte first; 0 or the CSP's
// code.
uint32_t MinidriverContainerOperation(const CardContainerAccess& access, const MinidriverKeyName& key, bool sign,
                                      const uint8_t* data, size_t size, std::vector<uint8_t>& out);

// KP_CERTIFICATE of the key of such a container: its certificate read, or
// written (the user authenticated); 0 or the CSP's code, SCARD_W_REMOVED_CARD
// when the minidriver holds no such container.
uint32_t ReadMinidriverContainerCertificate(const CardContainerAccess& access, std::vector<uint8_t>& der);
uint32_t WriteMinidriverContainerCertificate(const CardContainerAccess& access, const std::vector<uint8_t>& der);

// The RSA key of `bits` that CryptGenKey makes in the container: an
// exchange key, or a signature key that only signs; through the minidriver
// where it serves the card, else on the token. The container no longer
// counts as empty once its key is there. 0 or the CSP's code; NTE_EXISTS
// when the container has a key of that spec, SCARD_E_NO_MEMORY for a full
// card, NTE_BAD_KEYSET_PARAM for a name the token would not keep.
uint32_t GenerateCardContainerKey(const CardContainerAccess& access, DWORD bits, bool exchange,
                                  Pkcs11Bytes& modulus, Pkcs11Bytes& exponent);

// Removes the container with its keys and certificates (on the token, else
// the minidriver's container of that name): an empty one without asking for
// a PIN, else with the user logged in. 0 or the CSP's code; NTE_BAD_KEYSET
// when there is no such container.
uint32_t DeleteCardContainer(const CardContainerAccess& access);

} // namespace qelwin
