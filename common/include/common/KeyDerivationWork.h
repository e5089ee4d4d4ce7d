// The one bound on the key derivation a key file may ask for. Every reader
// of password-protected keys (PKCS#12, encrypted PKCS#8 in PEM or DER)
// counts what a file asks for from its parameters alone, before anything is
// derived, and refuses a file past the bound. (The older PEM encryption of
// "Proc-Type: 4,ENCRYPTED" derives with one MD5 hash, whatever the file.)
//
// Work is counted in units of a quarter of one SHA-256 hash of a short
// input (about 55 ns on a current x86 core), so that the count follows the
// time a derivation takes whatever its digest: an iteration of the PKCS#12
// derivation or of PBKDF1 costs one hash of the digest, an iteration of
// PBKDF2 one HMAC of its PRF per output block, scrypt N·r·p mixings (and
// it may not use more memory than OpenSSL allows). A digest whose cost is
// not known is refused.
#pragma once

#include <openssl/evp.h>
#include <openssl/x509.h>

namespace qelstd {

// About half a second of derivation: 4,000,000 SHA-256 hashes, 1,330,000
// PBKDF2-HMAC-SHA256 iterations, 500,000 of a PKCS#12 MAC with Whirlpool,
// scrypt at N·r·p of 1,300,000. Files of the openssl tool and of Windows
// ask for 2,000 to 2,048 iterations per derivation, scrypt 16384·8·1.
constexpr long long kMaxKeyDerivationWork = 16000000;

// The most memory one scrypt derivation may use (OpenSSL's own limit).
constexpr long long kMaxScryptMemory = 32LL * 1024 * 1024;

// What a derivation's parameters say it costs: refused for a count past
// the bound, a negative or unreadable count, or a digest of unknown cost.
constexpr long long kRefusedWork = -1;

// The work of one file, summed where it cannot overflow: a refused amount,
// or a sum past the bound, leaves the total past it for good.
class DerivationWork {
public:
    // False once the total is past the bound.
    bool Add(long long amount);
    bool Exceeded() const { return m_total > kMaxKeyDerivationWork; }

private:
    long long m_total = 0;
};

// The work of a password-based encryption named by `algorithm`: PBES2 with
// PBKDF2 or scrypt, the PKCS#12 and PKCS#5 v1.5 encryptions. 0 for an
// algorithm OpenSSL derives nothing with (it fails before deriving).
long long PbeAlgorithmWork(const X509_ALGOR* algorithm);

// The work of a PKCS#12 MAC: `iterations` of the PKCS#12 derivation with
// the digest named by `digest` (a null count is one iteration).
long long Pkcs12MacWork(const X509_ALGOR* digest, const ASN1_INTEGER* iterations);

} // namespace qelstd
