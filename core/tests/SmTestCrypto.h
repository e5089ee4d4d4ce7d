// Independent AES-CBC and AES-CMAC over OpenSSL for the tests: what the card
// side computes, written without the classes under test.
#pragma once

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/params.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "testsupport/Hex.h"

namespace smtest {

using Bytes = std::vector<uint8_t>;

using TestSupport::Hex;
using TestSupport::ToHex;

// Uses a zero IV and no padding, so data must be a multiple of 16 bytes and key must hold 16.
// Callers that encrypt text of other lengths call Pad first.
inline Bytes AesCbc(const Bytes& key, const Bytes& data, bool encrypt)
{
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    const uint8_t iv[16] = {};
    // OpenSSL may write up to one block more than the input during an update, hence the extra 16
    // bytes. The resize below cuts them off.
    Bytes out(data.size() + 16);
    int n = 0, m = 0;
    EVP_CipherInit_ex(ctx, EVP_aes_128_cbc(), nullptr, key.data(), iv, encrypt ? 1 : 0);
    // With OpenSSL's own padding, encrypting 16 bytes would give 32 and decrypting would reject
    // the card's 80 00 padding.
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    EVP_CipherUpdate(ctx, out.data(), &n, data.data(), static_cast<int>(data.size()));
    EVP_CipherFinal_ex(ctx, out.data() + n, &m);
    EVP_CIPHER_CTX_free(ctx);
    out.resize(static_cast<size_t>(n + m));
    return out;
}

inline Bytes Cmac(const Bytes& key, const Bytes& data)
{
    EVP_MAC* mac = EVP_MAC_fetch(nullptr, "CMAC", nullptr);
    EVP_MAC_CTX* ctx = EVP_MAC_CTX_new(mac);
    char cipher[] = "AES-128-CBC";
    // Size 0 makes OpenSSL measure the string itself. The parameter only points to cipher, which
    // must stay alive until EVP_MAC_init has read it.
    OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_CIPHER, cipher, 0), OSSL_PARAM_construct_end()};
    Bytes out(16);
    size_t len = 0;
    EVP_MAC_init(ctx, key.data(), key.size(), params);
    EVP_MAC_update(ctx, data.data(), data.size());
    EVP_MAC_final(ctx, out.data(), &len, out.size());
    EVP_MAC_CTX_free(ctx);
    EVP_MAC_free(mac);
    return out;
}

// The 80 byte is added even to full blocks, so it can always be found again: 223 bytes become 224,
// and 16 become 32.
inline void Pad(Bytes& data)
{
    data.push_back(0x80);
    while (data.size() % 16)
        data.push_back(0);
}

// Counts up as one big-endian number, carrying only while a byte wraps to zero: 00FF becomes 0100,
// and all FF becomes all zero.
inline void Increment(Bytes& ssc)
{
    for (size_t i = ssc.size(); i-- > 0;)
        if (++ssc[i] != 0)
            break;
}

// One-byte-tag TLV with a short or 81 length.
inline Bytes Tlv(uint8_t tag, const Bytes& value)
{
    // Values may have up to 255 bytes, as the length is a single byte: 127 is coded 7F, 128 is
    // coded 81 80.
    Bytes out{tag};
    if (value.size() >= 128)
        out.push_back(0x81);
    out.push_back(static_cast<uint8_t>(value.size()));
    out.insert(out.end(), value.begin(), value.end());
    return out;
}

// The card's side of a session: builds secured answers.
struct CardSide {
    // The owner sets both 16-byte keys and the counter before the first answer, and must increment
    // the counter for the command before calling Answer.
    Bytes kEnc, kMac, ssc;

    // Answer with encrypted data (tag 87, when data is given), processing
    // status 99 and the checksum; `sw` ends the answer.
    Bytes Answer(const Bytes& data, const Bytes& sw, bool withStatus = true, bool corruptMac = false)
    {
        Increment(ssc);
        Bytes objects;
        if (!data.empty()) {
            Bytes padded = data;
            Pad(padded);
            // The indicator 01 stays in front of the ciphertext, unencrypted.
            Bytes value{0x01};
            Bytes crypt = AesCbc(kEnc, padded, true);
            value.insert(value.end(), crypt.begin(), crypt.end());
            Bytes o = Tlv(0x87, value);
            objects.insert(objects.end(), o.begin(), o.end());
        }
        if (withStatus) {
            Bytes o = Tlv(0x99, sw);
            objects.insert(objects.end(), o.begin(), o.end());
        }
        // The checksum covers the counter and then the objects, which ties an answer to its place
        // in the session. Without data that is 16 + 4 = 20 bytes, padded to 32.
        Bytes macInput = ssc;
        macInput.insert(macInput.end(), objects.begin(), objects.end());
        Pad(macInput);
        Bytes mac = Cmac(kMac, macInput);
        if (corruptMac)
            mac[0] ^= 1;
        Bytes out = objects;
        Bytes o = Tlv(0x8E, mac);
        out.insert(out.end(), o.begin(), o.end());
        out.insert(out.end(), sw.begin(), sw.end());
        return out;
    }
};

} // namespace smtest
