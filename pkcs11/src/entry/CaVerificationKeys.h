// The keys that vouch for CA certificates imported without a key pair on
// the card: the QELCMF package key and the two QELSIG1 signers ("klic CA
// Qox", "klic CA Qel 2019"), from the [Pkcs11] section of Tarnel.ini
// (public keys as base64 SubjectPublicKeyInfo, signer ids as 40 hex digits).
// None is set by default: such imports are then refused.
#pragma once

#include <string>

namespace Tarnel {
namespace Pkcs11 {

struct CaVerificationKeys {
    std::string cmfKeyPem;
    struct Signer {
        const char* name;
        std::string keyId;
        std::string keyPem;
    };
    Signer signers[2] = {{"klic CA Qox", "", ""}, {"klic CA Qel 2019", "", ""}};

    // Read from the module's Tarnel.ini at each call (imports are rare).
    static CaVerificationKeys Load();
};

} // namespace Pkcs11
} // namespace Tarnel
