// Card keys through the authority's minidriver, as a Windows smart-card key
// storage provider reaches them on a card the minidriver serves: a new key
// in a container of the caller's name, so that the minidriver knows it by
// that name from the start, and the private operations of a key the
// minidriver holds. Our PKCS#11 module in the same process keeps its own
// view of the card and does not see a key made here; such a key is used
// through the minidriver.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "CardUserPin.h"
#include "platform/WinTypes.h"

namespace qelwin {

// How the user's PIN reaches the minidriver for one operation. A
// minidriver that asks for the PIN itself (its own PIN window or a PIN pad,
// as its PIN information says) asks; otherwise the PIN set is given, unless
// it is withheld, else the one the provider's window gets, when the call
// may ask. A PIN set that the card refuses is wiped there.
struct MinidriverPin {
    CardUserPin* set = nullptr;                // set on the key or provider; may be null
    LibraryPtr library;                        // the token of the card, as the PIN set knows it
    CK_SLOT_ID slot = 0;
    bool mayAsk = true;                        // the call may show windows
    std::function<bool(std::string& pin)> ask; // the provider's PIN window
};

struct MinidriverKeyRequest {
    std::wstring reader;    // as the card's slot names it
    std::wstring name;      // the new key's, and its container's
    DWORD bits = 2048;      // RSA modulus length
    bool overwrite = false; // a container of that name is replaced
    DWORD keySpec = 1;      // AT_KEYEXCHANGE, or AT_SIGNATURE for a key that only signs
};

struct MinidriverKeyResult {
    enum Outcome {
        Made,      // `modulus` and `exponent` are the new key's
        NameTaken, // a container of that name is there, and no overwrite was asked
        Failed,    // `status`: the minidriver's, SCARD_W_CANCELLED_BY_USER for no PIN
    } outcome = Failed;
    int32_t status = 0;
    std::vector<uint8_t> modulus;  // most significant byte first
    std::vector<uint8_t> exponent;
};

// Makes an RSA key of the spec asked with the user authenticated. No answer when the
// minidriver is not loaded here, serves no card in that reader, or the name
// does not fit in the container map: the caller makes the key its own way
// (no PIN is asked then). A failure leaves the container map as it was.
std::optional<MinidriverKeyResult> CreateMinidriverKey(const MinidriverKeyRequest& request,
                                                       const MinidriverPin& pin);

// One private operation of the key of a container.
struct MinidriverKeyUse {
    std::wstring reader;
    std::wstring container;
    DWORD keySpec = 0;          // AT_KEYEXCHANGE or AT_SIGNATURE
    MinidriverPin pin;
};

// A signature of `hash` (PKCS #1 v1.5, or PSS with `salt` bytes of salt) by
// the hash named ("SHA256", ...), most significant byte first; 0 or the
// status of the minidriver, SCARD_W_CANCELLED_BY_USER for no PIN, or
// SCARD_E_NO_KEY_CONTAINER when the minidriver no longer holds the
// container.
int32_t MinidriverSign(const MinidriverKeyUse& key, const std::u16string& hashName, bool pss, DWORD salt,
                       const std::vector<uint8_t>& hash, std::vector<uint8_t>& signature);

// The PKCS #1 v1.5 deciphering of `input` (most significant byte first).
int32_t MinidriverDecrypt(const MinidriverKeyUse& key, const std::vector<uint8_t>& input,
                          std::vector<uint8_t>& output);

// Removes the container of that name with its key, the user authenticated,
// and then its record from the container map. No answer when the minidriver
// is not loaded here, serves no card in that reader or holds no such
// container; else 0 or the status of the minidriver, SCARD_W_CANCELLED_BY_USER
// for no PIN.
std::optional<int32_t> DeleteMinidriverKey(const std::wstring& reader, const std::wstring& name,
                                           const MinidriverPin& pin);

// The certificate of a container's key of the spec, as the minidriver keeps
// it in its file ("kxc00", "ksc00", ...); 0, SCARD_E_NO_SUCH_CERTIFICATE or
// SCARD_E_NO_KEY_CONTAINER.
int32_t ReadMinidriverCertificate(const MinidriverKeyUse& key, std::vector<uint8_t>& der);
// Writes it, the user authenticated (the minidriver checks the issuer on the
// card); no certificate cannot be written (SCARD_E_UNSUPPORTED_FEATURE).
int32_t WriteMinidriverCertificate(const MinidriverKeyUse& key, const std::vector<uint8_t>& der);

} // namespace qelwin
