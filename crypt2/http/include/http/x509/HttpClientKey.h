// A private key for TLS client authentication.
#pragma once

#include <openssl/evp.h>

#include <cstddef>

namespace QelHttpClientLib {

class HttpClientKey {
public:
    HttpClientKey() = default;
    HttpClientKey(const HttpClientKey& other);
    HttpClientKey& operator=(const HttpClientKey& other);
    virtual ~HttpClientKey();

    void Reset();
    // PEM private key; 102 empty text, 104 no reader, 127 password not ASCII,
    // 128 wrong password, 112 no key or a key of another type.
    void ImportPem(const char* pem, const wchar_t* password);
    // PKCS#12; 102 no data, 126 not PKCS#12, 127, 128 wrong password (MAC),
    // 112 no key, 129 other parse failures.
    void ImportPfx(const unsigned char* data, long size, const wchar_t* password);
    // RSA: 0 none, 1 public, 2 private only, 3 both; EC: 0, 4, 5, 6.
    int GetKeyParts() const;
    EVP_PKEY* GetKey() const { return m_pKey; }
    // Takes a reference to the key (RSA or EC only; others leave it empty).
    void SetKey(EVP_PKEY* key);

private:
    EVP_PKEY* m_pKey = nullptr;
};

} // namespace QelHttpClientLib
