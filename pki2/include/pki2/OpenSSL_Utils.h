// OpenSSL key utilities: the hash names of the signing callbacks, keys built
// from raw components (key blobs, PKCS#11 attributes) and split back into
// them, curve OIDs, public-key hashes, the hash of RSA-PSS signatures and the
// digest choice of CMS signing. Big numbers travel as minimal big-endian
// byte strings; new keys belong to the caller (EVP_PKEY_free).
#pragma once

#include "pki2/Export.h"

#include <common/QelContainers.h>

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <string>

namespace QelPKI2Lib {

using Bytes = qelstd::QelArray<unsigned char>;

struct QELPKI2_EXPORT HashID {
    int nid;
    const char* name;
    // The entry of that digest; 102 "hash alg nid" (logged) for another.
    static const HashID* GetByNid(int nid);
};

QELPKI2_EXPORT std::string GetCurveOid(const EVP_PKEY* key);
QELPKI2_EXPORT std::string GetCurveOid(const X509* certificate);

// SHA-1 over the subjectPublicKey bits (RFC 5280 key identifier, method 1);
// empty for a null argument.
QELPKI2_EXPORT Bytes GetPublicKeyHash(const EVP_PKEY* key);
QELPKI2_EXPORT Bytes GetPublicKeyHash(const X509_PUBKEY* key);

QELPKI2_EXPORT void ExtractEcKey(const EVP_PKEY* key, Bytes& x, Bytes& y, Bytes& d, std::string& curveOid);
QELPKI2_EXPORT void ExtractRsaKey(const EVP_PKEY* key, Bytes& n, Bytes& e, Bytes& d, Bytes& p, Bytes& q,
                                  Bytes& dmp1, Bytes& dmq1, Bytes& iqmp);

QELPKI2_EXPORT EVP_PKEY* MakeECCPublicKey(const Bytes& x, const Bytes& y, int curveNid);
// From the DER of CKA_EC_PARAMS and CKA_EC_POINT (an OCTET STRING).
QELPKI2_EXPORT EVP_PKEY* MakeECCPublicKeyFromPKCS11(const Bytes& parameters, const Bytes& point);
QELPKI2_EXPORT EVP_PKEY* MakeECCPublicPrivateKeyPair(const Bytes& x, const Bytes& y, const Bytes& d, int curveNid);
QELPKI2_EXPORT EVP_PKEY* MakeRSAPublicKey(const Bytes& n, const Bytes& e);
QELPKI2_EXPORT EVP_PKEY* MakeRSAPublicPrivateKeyPair(const Bytes& n, const Bytes& e, const Bytes& d, const Bytes& p,
                                                     const Bytes& q, const Bytes& dmp1, const Bytes& dmq1,
                                                     const Bytes& iqmp);

// The dotted OID of the hash of an RSASSA-PSS certificate signature (SHA-1
// when the parameters name none); empty on any other certificate.
QELPKI2_EXPORT std::string GetRSA_PSS_HashAlg(const X509* certificate);
QELPKI2_EXPORT int SignatureNidToHashNid(int signatureNid);
QELPKI2_EXPORT int HashNidToHashAlgorithm(int hashNid);

} // namespace QelPKI2Lib
