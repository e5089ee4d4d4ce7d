// One OpenSSL key (EVP_PKEY) of the crypto library.
#pragma once

#include <openssl/evp.h>

namespace QelCrypt2Lib {

class X509Certificate;

// Key kinds of GetKeyParts and ImportFromCertificate.
enum CryptKeyKind {
    KeyNone = 0,
    KeyRsaPublic = 1,
    KeyRsaPrivate = 2,
    KeyRsaBoth = 3,
    KeyEcPublic = 4,
    KeyEcPrivate = 5,
    KeyEcBoth = 6,
};

class CryptKey {
public:
    CryptKey() = default;
    CryptKey(const CryptKey&) = delete;
    CryptKey& operator=(const CryptKey&) = delete;
    // Releases nothing: each derived class frees its key.
    virtual ~CryptKey();

    // Private key from PEM text. A wrong password throws 132, anything else
    // that does not read 107.
    virtual void ImportPem(const void* data, int size, const char* password);
    virtual void ImportPem(const void* data, int size, const wchar_t* password);
    virtual void ImportPem(const char* key, const char* password);
    virtual void ImportPem(const char* key, const wchar_t* password);
    // Private key of a PKCS#12 file.
    virtual void ImportPfx(const void* data, int size, const char* password);
    virtual void ImportPfx(const void* data, int size, const wchar_t* password);
    // Public key of a certificate (kinds 1, 4) or its attached private key (2, 5).
    virtual void ImportFromCertificate(const X509Certificate& cert, int kind);
    virtual int GetKeyParts() const = 0;
    virtual void Free();
    virtual EVP_PKEY* UpRef(EVP_PKEY* key);

    EVP_PKEY* GetEvpPkey() const { return m_key; }
    bool IsEmpty() const { return m_key == nullptr; }

    // A new CryptKeyRSA or CryptKeyEC over the key, with its own reference;
    // null for other key types. The caller owns the object.
    static CryptKey* FromEvpPkey(EVP_PKEY* key);

protected:
    // Every import refuses a key of another family than `family`
    // (EVP_PKEY_RSA, EVP_PKEY_EC) with 107, the object then left empty.
    explicit CryptKey(int family) : m_family(family) {}

    EVP_PKEY* m_key = nullptr;

private:
    void RequireFamily();

    int m_family = EVP_PKEY_NONE;
};

} // namespace QelCrypt2Lib
