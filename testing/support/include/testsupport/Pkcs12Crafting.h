// PKCS#12 files crafted at test time for the readers' work bounds. A file
// claims what its derivations cost; claims above what is cheap to make are
// made with cheap parameters and raised in the file afterwards, so that
// making the file costs nothing while a reader that derived by them would
// take as long as they say (a raised part no longer decrypts: a sound
// reader refuses the file before it tries). The MAC is computed last, over
// the raised parameters.
#pragma once

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <cstdint>
#include <string>
#include <vector>

namespace TestSupport {

struct Pkcs12Claims {
    long macIterations = 2048; // above 2048 the MAC's count is raised (it then fails to verify)
    long keyIterations = 2048; // PBKDF2 of the shrouded key
    long scryptN = 0;          // scrypt for the key instead, when not 0
    long scryptR = 8;
    long scryptP = 1;
    bool keyInFirstPart = false; // the key inside the first encrypted part instead of a plain one
    // One encrypted part holding the certificate per count (PBKDF2); none:
    // the certificate in the plain part.
    std::vector<long> certificateParts = {2048};
};

// PBES2 with AES-256 and PBKDF2 of that count and PRF: only parameters,
// nothing derived.
X509_ALGOR* Pbkdf2Algorithm(long iterations, int prf);
// `made` takes the parameters of `claimed`, which is freed.
bool Raise(X509_ALGOR* made, X509_ALGOR* claimed);
// A PBES2 algorithm's scrypt parameters set in place, whatever they are
// (OpenSSL makes none it would not derive with).
bool SetScrypt(X509_ALGOR* algorithm, int64_t n, int64_t r, int64_t p);

// The DER file holding `key` and `certificate` under `password`; empty when
// it could not be made.
std::vector<uint8_t> CraftPkcs12(EVP_PKEY* key, X509* certificate, const std::string& password,
                                 const Pkcs12Claims& claims);

} // namespace TestSupport
