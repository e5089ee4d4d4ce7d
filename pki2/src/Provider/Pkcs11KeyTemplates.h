// The public and private key templates of a key pair generated on a
// PKCS#11 token, from the key's name and the library's KeyFlags.
#pragma once

#include <certmgr/Object.h>

#include <cstdint>
#include <memory>
#include <string>

namespace QelPKI2Lib {

struct Pkcs11KeyTemplates {
    std::unique_ptr<QelCertMgrc::PublicKey> publicKey;
    std::unique_ptr<QelCertMgrc::PrivateKey> privateKey;
};

// Public exponent 65537.
Pkcs11KeyTemplates MakeRsaGenerationTemplates(unsigned long keyBits, const std::wstring& name, uint32_t flags);
// The curve in dotted form only; 101 when it does not encode.
Pkcs11KeyTemplates MakeEcGenerationTemplates(const std::string& curveOid, const std::wstring& name, uint32_t flags);

} // namespace QelPKI2Lib
