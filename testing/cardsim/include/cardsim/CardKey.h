// The card's private-key operations over OpenSSL 3. Keys are kept as PEM
// text (PKCS#8) so that a card image can hold them. Failures throw
// std::runtime_error.
#pragma once
#include "cardsim/Bytes.h"

#include <string>

namespace CardSim {

struct PublicKeyParts {
    bool ec = false;
    Bytes modulus;   // RSA, big-endian without leading zeros
    Bytes exponent;
    Bytes point;     // EC: X || Y (96 bytes for P-384)
};

namespace CardKey {

// A key of the pool made for tests when it has one left (KeyPool.h), else a new one.
std::string GenerateRsa(int bits);
std::string GenerateEcP384();
std::string RsaFromPrimes(const Bytes& p, const Bytes& q, const Bytes& e);
std::string EcP384FromScalar(const Bytes& d);
PublicKeyParts PublicOf(const std::string& pem);
bool IsEc(const std::string& pem);
size_t ModulusBytes(const std::string& pem);

// PKCS#1 type-1 padding over the data as given (a DigestInfo or the 36-byte SSL3 hash).
Bytes SignRaw(const std::string& pem, const Bytes& data);
// DigestInfo for the hash (digest chosen by the hash length) and PKCS#1 type 1.
Bytes SignDigestInfo(const std::string& pem, const Bytes& hash);
// RSASSA-PSS, salt length = hash length, MGF1 with the same digest.
Bytes SignPss(const std::string& pem, const Bytes& hash);
// ECDSA over the hash, answer r || s of the curve's length each.
Bytes SignEcdsa(const std::string& pem, const Bytes& hash);
// RSA decryption: PKCS#1 v1.5 or OAEP (SHA-256, MGF1-SHA-256, empty label).
Bytes Decrypt(const std::string& pem, const Bytes& cryptogram, bool oaep);
// ECDH with the peer point (X||Y or 04||X||Y): the shared X coordinate.
Bytes Ecdh(const std::string& pem, const Bytes& point);

// Digest name for a hash length (SHA-1, -224, -256, -384, -512); empty when none.
std::string DigestForLength(size_t length);

} // namespace CardKey
} // namespace CardSim
