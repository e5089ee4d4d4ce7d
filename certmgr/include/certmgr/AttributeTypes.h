// The value types of typed attributes: enumerations that keep the PKCS#11
// numbers, and the eight characters of a PKCS#11 date.
#pragma once

#include <cstring>

#include "certmgr/Pkcs11.h"

namespace QelCertMgrc {

namespace ObjectClass {
enum class Class : CK_ULONG {
    Data = 0,
    Certificate = 1,
    PublicKey = 2,
    PrivateKey = 3,
    SecretKey = 4,
    HwFeature = 5,
    DomainParameters = 6,
    Mechanism = 7,
};
}

namespace CertificateType {
enum class Type : CK_ULONG { X509 = 0, X509AttrCert = 1, Wtls = 2 };
}

namespace CertificateCategory {
enum class Category : CK_ULONG { Unspecified = 0, TokenUser = 1, Authority = 2, OtherEntity = 3 };
}

namespace KeyType {
enum class Type : CK_ULONG { Rsa = 0, Dsa = 1, Dh = 2, Ec = 3, Aes = 0x1F };
}

namespace MechanismType {
// Holds any CKM_* number; the named ones are those the library itself uses.
enum class Type : CK_ULONG {
    RsaPkcsKeyPairGen = 0x0,
    RsaPkcs = 0x1,
    Sha1RsaPkcs = 0x6,
    Sha256RsaPkcs = 0x40,
    EcKeyPairGen = 0x1040,
    Ecdsa = 0x1041,
};
}

// year (4), month (2), day (2) as the token stores them; never parsed.
struct Date {
    char value[8] = {'0', '0', '0', '0', '0', '0', '0', '0'};

    bool operator==(const Date& other) const { return std::memcmp(value, other.value, 8) == 0; }
    bool operator!=(const Date& other) const { return !(*this == other); }
};

} // namespace QelCertMgrc
