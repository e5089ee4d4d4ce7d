// A detached RSA signature (PKCS#1 v1.5) and its check against a digest.
#pragma once

#include <QByteArray>

#include <cstddef>

class Hash;
class RSAKey;

class RSASignature {
public:
    // Copies the signature; null data or length 0 throw ArgumentException.
    RSASignature(const void* data, size_t length);

    // 1 when the signature is valid for the finished digest and the key,
    // else 0.
    int Verify(const Hash& hash, const RSAKey& key) const;

private:
    QByteArray signature_;
};
