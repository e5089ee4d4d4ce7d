// An elliptic-curve key.
#pragma once

#include "crypt2/CryptKey.h"

namespace QelCrypt2Lib {

class CryptKeyEC : public CryptKey {
public:
    CryptKeyEC() : CryptKey(EVP_PKEY_EC) {}
    // Takes a reference to an EC key; any other key leaves the object empty.
    explicit CryptKeyEC(EVP_PKEY* key);
    ~CryptKeyEC() override;

    int GetKeyParts() const override;
};

} // namespace QelCrypt2Lib
