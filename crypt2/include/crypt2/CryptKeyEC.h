// An elliptic-curve key.
#pragma once

#include "crypt2/CryptKey.h"

namespace QelCrypt2Lib {

class CryptKeyEC : public CryptKey {
public:
    CryptKeyEC() = default;
    // Takes a reference to an EC key; any other key leaves the object empty.
    explicit CryptKeyEC(EVP_PKEY* key);
    ~CryptKeyEC() override;

    void ImportPem(const void* data, int size, const char* password) override;
    void ImportPem(const void* data, int size, const wchar_t* password) override;
    void ImportPem(const char* key, const char* password) override;
    void ImportPem(const char* key, const wchar_t* password) override;
    void ImportPfx(const void* data, int size, const char* password) override;
    void ImportPfx(const void* data, int size, const wchar_t* password) override;
    void ImportFromCertificate(const X509Certificate& cert, int kind) override;
    int GetKeyParts() const override;

private:
    void RequireEc();
};

} // namespace QelCrypt2Lib
