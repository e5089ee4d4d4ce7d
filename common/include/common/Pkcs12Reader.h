// The one reader of PKCS#12 files from outside. It reads what OpenSSL's
// PKCS12_parse reads (the first key, the certificate that matches it, the
// other certificates), but bounds the work the file may ask for before
// anything is derived, checks the MAC before anything is decrypted, and
// derives each encrypted part once.
#pragma once

#include "common/KeyDerivationWork.h"

#include <openssl/pkcs12.h>

namespace qelstd {

// The work one file may ask for is bounded by kMaxKeyDerivationWork
// (common/KeyDerivationWork.h): the sum over the MAC (twice for an empty
// password, tried both ways) and each encrypted part and key. Common files
// ask for some 60,000 units, three derivations of 2048 iterations.

enum class Pkcs12ReadResult {
    Read,
    TooCostly,     // more work than the bound, or of unknown cost (nothing derived)
    WrongPassword, // the MAC did not verify (nothing decrypted)
    NotParsed,     // another failure: a part or key that does not decrypt or decode
};

// What a file holds; frees what it still holds.
struct Pkcs12Contents {
    Pkcs12Contents() = default;
    Pkcs12Contents(const Pkcs12Contents&) = delete;
    Pkcs12Contents& operator=(const Pkcs12Contents&) = delete;
    ~Pkcs12Contents();

    EVP_PKEY* key = nullptr;        // the first key, null when the file has none
    X509* certificate = nullptr;    // the certificate of that key
    STACK_OF(X509)* others = nullptr; // every other certificate, in file order
    // The derivation work spent reading (the work of what was derived).
    long long workSpent = 0;
};

// `password` is a C string (null: none); an empty or null one is tried as
// no password and as the empty password, as OpenSSL does. OpenSSL's error
// queue is emptied.
Pkcs12ReadResult ReadPkcs12(const PKCS12* p12, const char* password, Pkcs12Contents& contents);

} // namespace qelstd
