// An RSA key with the raw RSA operations. Padding: 1 PKCS#1 v1.5, 2 OAEP,
// anything else none.
#pragma once

#include "crypt2/CryptKey.h"
#include "crypt2/CryptTypes.h"

#include <cstddef>

namespace QelCrypt2Lib {

class CryptKeyRSA : public CryptKey {
public:
    CryptKeyRSA() : CryptKey(EVP_PKEY_RSA) {}
    // Takes a reference to an RSA key; any other key leaves the object empty.
    explicit CryptKeyRSA(EVP_PKEY* key);
    ~CryptKeyRSA() override;

    int GetKeyParts() const override;

    virtual ByteArray PrivateDecrypt(const unsigned char* data, size_t length, int padding);
    virtual ByteArray PrivateDecrypt(const ByteArray& data, int padding);
    virtual ByteArray PublicDecrypt(const unsigned char* data, size_t length, int padding);
    virtual ByteArray PublicDecrypt(const ByteArray& data, int padding);
    virtual ByteArray PublicEncrypt(const unsigned char* data, size_t length, int padding);
    virtual ByteArray PublicEncrypt(const ByteArray& data, int padding);
};

} // namespace QelCrypt2Lib
