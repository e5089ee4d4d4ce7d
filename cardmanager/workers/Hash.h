// A message digest over OpenSSL with the card manager's algorithm numbers:
// 0 SHA-1, 1 SHA-224, 2 SHA-256, 3 SHA-384, 4 SHA-512.
#pragma once

#include <QByteArray>

#include <cstddef>

typedef struct evp_md_ctx_st EVP_MD_CTX;
typedef struct evp_md_st EVP_MD;

class Hash {
public:
    enum Algorithm { SHA1 = 0, SHA224 = 1, SHA256 = 2, SHA384 = 3, SHA512 = 4 };

    explicit Hash(int algorithm);
    virtual ~Hash();
    Hash(const Hash&) = delete;
    Hash& operator=(const Hash&) = delete;

    // Null for SHA-1 when the library lacks it; throws for the others.
    static const EVP_MD* GetHashEVP(int algorithm);

    void Update(const QByteArray& data);
    void Update(const void* data, size_t length);
    void Finish();
    // Empty until Finish.
    const QByteArray& GetValue() const { return value_; }
    int GetAlgorithm() const { return algorithm_; }
    // The OpenSSL NID of the algorithm for a signature check; 0 for none.
    int GetNid() const;

private:
    EVP_MD_CTX* context_;
    const EVP_MD* digest_;
    int algorithm_;
    QByteArray value_;
};
