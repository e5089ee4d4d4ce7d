// One RSA public key for signature checks.
#pragma once

#include <string>

typedef struct evp_pkey_st EVP_PKEY;

class RSAKey {
public:
    RSAKey() = default;
    ~RSAKey();
    RSAKey(const RSAKey&) = delete;
    RSAKey& operator=(const RSAKey&) = delete;

    // A PEM SubjectPublicKeyInfo of an RSA key; replaces any key held.
    void LoadPEM(const std::string& pem);
    // Null while empty.
    EVP_PKEY* Get() const { return key_; }

private:
    EVP_PKEY* key_ = nullptr;
};
