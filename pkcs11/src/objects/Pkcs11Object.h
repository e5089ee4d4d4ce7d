// One object of a token: a certificate, a key or a data file of the card,
// with what the module answers without asking the card again.
#pragma once

#include <p11-kit/pkcs11.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/CoreObject.h"

namespace Tarnel {
namespace Pkcs11 {

struct Pkcs11Object {
    enum Kind : uint32_t { Key = 1, Certificate = 2, FileStorage = 3 };
    enum KeyType : uint32_t { RsaPublic = 0, RsaPrivate = 1, EccPublic = 7, EccPrivate = 8 };

    uint32_t kind = 0;
    uint32_t keyType = 0;
    uint32_t objectId = 0; // of the card record
    bool token = true;
    bool isPrivate = false;
    bool exportable = false;
    bool encrypt = false;
    bool decrypt = false;
    bool sign = false;
    bool verify = false;
    bool esign = false;
    bool application = false;
    std::vector<uint8_t> id; // the computed CKA_ID

    std::vector<uint8_t> value; // certificate DER or data bytes
    // Certificates: the parts of the DER that the attributes answer.
    std::vector<uint8_t> issuer, subject, serial;
    std::string commonName;
    bool isCa = false;
    bool selfIssued = false;
    // The public key: RSA modulus and exponent, or the EC point.
    std::vector<uint8_t> modulus, exponent, point;
    // The card-core object of the same thing (a certificate, a key, a data
    // file), made when first asked for (Pkcs11ObjectList::CoreObjectOf).
    mutable std::unique_ptr<Core::CoreObject> core;

    bool IsPublicKey() const { return kind == Key && (keyType == RsaPublic || keyType == EccPublic); }
    // CKA_CLASS. Only RSA keys have a key class the module supports: the
    // EC keys of a card answer 0.
    CK_OBJECT_CLASS Class() const
    {
        switch (kind) {
        case Certificate:
            return CKO_CERTIFICATE;
        case FileStorage:
            return CKO_DATA;
        case Key:
            return keyType == RsaPublic ? CKO_PUBLIC_KEY : keyType == RsaPrivate ? CKO_PRIVATE_KEY : 0;
        default:
            return CKO_DATA;
        }
    }
    // CKA_KEY_TYPE: CKK_RSA, or CKK_VENDOR_DEFINED for the EC keys.
    CK_KEY_TYPE PkcsKeyType() const
    {
        return keyType == EccPublic || keyType == EccPrivate ? CKK_VENDOR_DEFINED : CKK_RSA;
    }
};

} // namespace Pkcs11
} // namespace Tarnel
