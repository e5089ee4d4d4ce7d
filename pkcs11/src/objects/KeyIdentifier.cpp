/*
 * Turns the parts of a public key into a 20-byte identifier that depends on the key alone. Both
 * kinds of key are first brought to one fixed encoding, so the same key stored in slightly
 * different ways still hashes alike, and missing parts give an empty vector.
 */
#include "objects/KeyIdentifier.h"

#include <openssl/sha.h>

namespace Tarnel {
namespace Pkcs11 {

namespace {

// Below 128 the length is one byte; above, a count byte with the top bit set comes first. 270
// (0x10E) becomes 82 01 0E.
void AppendLength(std::vector<uint8_t>& out, size_t length)
{
    if (length < 0x80) {
        out.push_back(static_cast<uint8_t>(length));
        return;
    }
    std::vector<uint8_t> bytes;
    for (size_t rest = length; rest > 0; rest >>= 8)
        bytes.insert(bytes.begin(), static_cast<uint8_t>(rest & 0xFF));
    out.push_back(static_cast<uint8_t>(0x80 | bytes.size()));
    out.insert(out.end(), bytes.begin(), bytes.end());
}

// An unsigned big-endian number as a DER INTEGER.
std::vector<uint8_t> DerUnsigned(const uint8_t* value, uint32_t length)
{
    // One byte is kept, so zero encodes as 02 01 00.
    while (length > 1 && value[0] == 0) {
        ++value;
        --length;
    }
    std::vector<uint8_t> out{0x02};
    // A set top bit would make the INTEGER negative, so 0x80 becomes 02 02 00 80.
    const bool pad = (value[0] & 0x80) != 0;
    AppendLength(out, length + (pad ? 1 : 0));
    if (pad)
        out.push_back(0);
    out.insert(out.end(), value, value + length);
    return out;
}

std::vector<uint8_t> Sha1(const std::vector<uint8_t>& data)
{
    std::vector<uint8_t> digest(SHA_DIGEST_LENGTH);
    SHA1(data.data(), data.size(), digest.data());
    return digest;
}

} // namespace

std::vector<uint8_t> GetRSAKeyIdentifier(const uint8_t* modulus, uint32_t modulusLength, const uint8_t* exponent,
                                         uint32_t exponentLength)
{
    if (modulus == nullptr || exponent == nullptr || modulusLength == 0 || exponentLength == 0)
        return {};
    std::vector<uint8_t> content = DerUnsigned(modulus, modulusLength);
    const std::vector<uint8_t> e = DerUnsigned(exponent, exponentLength);
    content.insert(content.end(), e.begin(), e.end());
    std::vector<uint8_t> sequence{0x30};
    AppendLength(sequence, content.size());
    sequence.insert(sequence.end(), content.begin(), content.end());
    return Sha1(sequence);
}

std::vector<uint8_t> GetECCKeyIdentifier(const uint8_t* point, uint32_t pointLength)
{
    if (point == nullptr || pointLength == 0)
        return {};
    std::vector<uint8_t> bytes;
    // X||Y has even length, so the odd length tells a real prefix from an X that happens to start
    // with 0x04.
    if (!(point[0] == 0x04 && pointLength % 2 == 1))
        bytes.push_back(0x04);
    bytes.insert(bytes.end(), point, point + pointLength);
    return Sha1(bytes);
}

} // namespace Pkcs11
} // namespace Tarnel
