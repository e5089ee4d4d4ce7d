// A private key held by the time-stamp library's certificate view.
#pragma once

#include <openssl/evp.h>

namespace QelTsp2Lib {

class TspKey {
public:
    TspKey() = default;
    TspKey(const TspKey&) = delete;
    TspKey& operator=(const TspKey&) = delete;
    virtual ~TspKey();

    // RSA: 0 none, 1 public, 2 private only, 3 both; EC: 0, 4, 5, 6.
    virtual int GetKeyParts() const = 0;
    virtual void Free();
    // The key with one more reference, or null.
    static EVP_PKEY* UpRef(EVP_PKEY* key);
    // A new RSA or EC view holding a reference to the key; null otherwise.
    static TspKey* FromEvpPkey(EVP_PKEY* key);

    EVP_PKEY* GetKey() const { return m_pKey; }

protected:
    EVP_PKEY* m_pKey = nullptr;
};

class TspKeyRSA : public TspKey {
public:
    explicit TspKeyRSA(EVP_PKEY* key = nullptr);
    int GetKeyParts() const override;
};

class TspKeyEC : public TspKey {
public:
    explicit TspKeyEC(EVP_PKEY* key = nullptr);
    int GetKeyParts() const override;
};

} // namespace QelTsp2Lib
