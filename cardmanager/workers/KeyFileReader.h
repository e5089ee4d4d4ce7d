// The key files the card manager imports, read in memory: a PKCS#12 (PFX)
// file and a PEM RSA private key (traditional or PKCS#8, possibly
// encrypted). The file's bytes and the password are the caller's to wipe;
// what OpenSSL copies of them it gives back through its own allocator.
#pragma once

#include <QByteArray>

typedef struct evp_pkey_st EVP_PKEY;
typedef struct rsa_st RSA;
typedef struct x509_st X509;

namespace KeyFileReader {

enum PfxResult {
    PfxRead = 0,
    PfxNotDecoded,    // not DER PKCS#12
    PfxWrongPassword, // the MAC did not verify
    PfxNotParsed,
    PfxNoCertificate,
    PfxNotRsa,    // a key that is not RSA
    PfxNoDer,     // the certificate does not encode
    PfxTooCostly  // the key derivations ask for more work than the one bound (nothing derived)
};

// What a PKCS#12 file holds; frees what it holds.
struct PfxContents {
    PfxContents() = default;
    PfxContents(const PfxContents&) = delete;
    PfxContents& operator=(const PfxContents&) = delete;
    ~PfxContents();
    // Hands the key over (null when the file had none).
    EVP_PKEY* releaseKey();

    EVP_PKEY* key = nullptr;
    X509* certificate = nullptr;
    QByteArray certificateDer;
};

// The first key and its certificate; `password` as UTF-8 bytes.
PfxResult readPfx(const QByteArray& data, const QByteArray& password, PfxContents& contents);

enum PemKeyResult {
    PemKeyRead = 0,
    PemKeyNoBio,
    PemKeyNotRead,    // no RSA key, or the wrong password
    PemKeyBadLength,  // a modulus shorter than 1024 or longer than 4096 bits
    PemKeyTooCostly   // an encrypted key asking for more derivation work than the bound (nothing derived)
};

// An RSA private key of 1024 to 4096 bits in `*key` (the caller's to free
// with RSA_free); `password` as UTF-8 bytes, never asked for elsewhere.
PemKeyResult readPemRsaKey(const QByteArray& data, const QByteArray& password, RSA** key);

// The modulus of an RSA key, unsigned big-endian; empty for another key.
QByteArray rsaModulus(const EVP_PKEY* key);

} // namespace KeyFileReader
