// The public and private key templates of a key pair generated on a
// PKCS#11 token, from the key's name and the library's KeyFlags.
#pragma once

#include <certmgr/Object.h>

#include <openssl/types.h>

#include <cstdint>
#include <memory>
#include <string>

namespace QelPKI2Lib {

struct Pkcs11KeyTemplates {
    std::unique_ptr<QelCertMgrc::PublicKey> publicKey;
    std::unique_ptr<QelCertMgrc::PrivateKey> privateKey;
    // Overwrites the private key values the templates hold.
    ~Pkcs11KeyTemplates();
    Pkcs11KeyTemplates(std::unique_ptr<QelCertMgrc::PublicKey> pub, std::unique_ptr<QelCertMgrc::PrivateKey> priv);
    Pkcs11KeyTemplates(Pkcs11KeyTemplates&&) = default;
};

// Public exponent 65537.
Pkcs11KeyTemplates MakeRsaGenerationTemplates(unsigned long keyBits, const std::wstring& name, uint32_t flags);
// The curve in dotted form only; 101 when it does not encode.
Pkcs11KeyTemplates MakeEcGenerationTemplates(const std::string& curveOid, const std::wstring& name, uint32_t flags);

// The templates of an OpenSSL key for its import: RSA with modulus, public
// and private exponent (no primes); EC with its curve, its point as the DER
// OCTET STRING of PKCS#11 2.20 and its private scalar. 102 for a key that
// does not give them.
Pkcs11KeyTemplates MakeRsaImportTemplates(const EVP_PKEY* key, const std::wstring& name, uint32_t flags);
Pkcs11KeyTemplates MakeEcImportTemplates(const EVP_PKEY* key, const std::wstring& name, uint32_t flags);

} // namespace QelPKI2Lib
