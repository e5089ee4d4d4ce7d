/*
 * Checks CryptCipher against results obtained without it: the openssl command for ECB and CBC, and
 * a CCM built by hand from single AES blocks. Data takes the path Init, Update, Final, and a new
 * Init makes the same object ready for another key or direction. Tables of failing calls then fix
 * the error code for wrong order, wrong sizes and unsupported combinations. CCM differs from the
 * other modes in that the payload length is given at Init and a wrong tag is reported by Update.
 */
#include "TestSupport.h"

#include "crypt2/CryptCipher.h"
#include "crypt2/CryptException.h"

#include <gtest/gtest.h>

#include <openssl/evp.h>

using namespace QelCrypt2Lib;
using namespace Crypt2Test;

namespace {

// Runs one complete operation and joins the two pieces of output. Final replaces the content of
// `part` and does not append to it, so the result of Update has to be saved first.
ByteArray Crypt(CryptCipher& cipher, int operation, const ByteArray& key, const ByteArray* iv, bool noPadding,
              const ByteArray& input)
{
    cipher.Init(operation, key, iv, noPadding);
    ByteArray out, part;
    cipher.Update(input, part);
    out = part;
    cipher.Final(part);
    out.insert(out.end(), part.begin(), part.end());
    return out;
}

TEST(CryptCipher, AgreesWithOpensslEnc)
{
    // The longest key needed; shorter ciphers take its first 16 or 24 bytes.
    const ByteArray key32 = HexBytes("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");
    const struct {
        int algorithm;
        int mode;
        const char* name;
        size_t keyLength;
        size_t ivLength;
    } ciphers[] = {
        {CryptCipher::algAes128, CryptCipher::modeEcb, "aes-128-ecb", 16, 0},
        {CryptCipher::algAes128, CryptCipher::modeCbc, "aes-128-cbc", 16, 16},
        {CryptCipher::algAes192, CryptCipher::modeCbc, "aes-192-cbc", 24, 16},
        {CryptCipher::algAes256, CryptCipher::modeEcb, "aes-256-ecb", 32, 0},
        {CryptCipher::algAes256, CryptCipher::modeCbc, "aes-256-cbc", 32, 16},
        {CryptCipher::algDes3, CryptCipher::modeEcb, "des-ede3-ecb", 24, 0},
        {CryptCipher::algDes3, CryptCipher::modeCbc, "des-ede3-cbc", 24, 8},
    };
    TempDir dir;
    for (const auto& c : ciphers) {
        for (bool noPadding : {false, true}) {
            // Without padding the input must fill whole blocks: 32 bytes are two AES blocks or
            // four DES blocks. The padded text has 21 bytes, which grow to 32 for AES and 24 for
            // triple DES.
            const std::string plain = noPadding ? std::string(32, 'x') : std::string("twenty-one characters");
            WriteFile(dir.File("in"), plain);
            const ByteArray key(key32.begin(), key32.begin() + static_cast<long>(c.keyLength));
            // The text is hexadecimal, two digits for each byte, so an 8-byte IV takes 16 digits
            // and ECB takes none.
            const ByteArray iv = HexBytes(std::string("f0e1d2c3b4a5968778695a4b3c2d1e0f").substr(0, c.ivLength * 2));
            // With -K the key is used as given, so the output file has no salt header and can be
            // compared whole. Error output is merged so that a failing command explains itself in
            // the assertion.
            std::string command = std::string("openssl enc -") + c.name + " -K " + HexOf(key) +
                                  (c.ivLength ? " -iv " + HexOf(iv) : "") + (noPadding ? " -nopad" : "") + " -in " +
                                  dir.File("in") + " -out " + dir.File("out") + " 2>&1";
            int status = 0;
            const std::string said = RunCommand(command, &status);
            ASSERT_EQ(status, 0) << said;
            CryptCipher cipher(c.algorithm, c.mode);
            const ByteArray encrypted = Crypt(cipher, CryptCipher::opEncrypt, key, c.ivLength ? &iv : nullptr, noPadding,
                                            ToBytes(plain));
            EXPECT_EQ(encrypted, ToBytes(ReadFile(dir.File("out")))) << c.name << " nopad " << noPadding;
            // Reuses the object that has just encrypted; Init alone must switch it to decryption.
            const ByteArray decrypted =
                Crypt(cipher, CryptCipher::opDecrypt, key, c.ivLength ? &iv : nullptr, noPadding, encrypted);
            EXPECT_EQ(ToString(decrypted), plain) << c.name;
        }
    }
}

TEST(CryptCipher, BlocksPaddingAndErrors)
{
    const ByteArray key = HexBytes("603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4");
    const ByteArray iv(16, 0x11);
    const ByteArray block(16, 0x42);
    CryptCipher aes(CryptCipher::algAes256, CryptCipher::modeCbc);
    ByteArray out;
    for (bool noPadding : {false, true}) {
        aes.Init(CryptCipher::opEncrypt, key, &iv, noPadding);
        EXPECT_EQ(aes.Update(block, out), 16);
        // The input was exactly one block. With padding, a full block of 16 padding bytes still
        // has to follow, or decryption could not tell padding from data. Without padding nothing
        // is left to write.
        EXPECT_EQ(aes.Final(out), noPadding ? 0 : 16);
        EXPECT_EQ(out.size(), noPadding ? 0u : 16u);
    }
    // Two decryption updates of one block each: the first block comes with the second.
    const ByteArray twoBlocks = Crypt(aes, CryptCipher::opEncrypt, key, &iv, true, ByteArray(32, 0x33));
    // With padding on, a decrypted block is held back until more input arrives, because it could
    // be the last one and end in padding. The first Update therefore returns 0 and the second
    // returns the first block.
    aes.Init(CryptCipher::opDecrypt, key, &iv, false);
    EXPECT_EQ(aes.Update(twoBlocks.data(), 16, out), 0);
    EXPECT_EQ(aes.Update(twoBlocks.data() + 16, 16, out), 16);
    EXPECT_EQ(out, ByteArray(16, 0x33));

    // A wrong key: the padding of this last block does not check out.
    const ByteArray sealed = Crypt(aes, CryptCipher::opEncrypt, key, &iv, false, ToBytes("secret"));
    ByteArray wrong = key;
    // One changed key bit garbles the block that held "secret" and its ten padding bytes. Key and
    // IV are fixed, so the outcome is the same on each run; with random keys some garbled blocks
    // would pass the padding check by chance.
    wrong[0] ^= 1;
    aes.Init(CryptCipher::opDecrypt, wrong, &iv, false);
    aes.Update(sealed, out);
    EXPECT_EQ(CodeOf([&] { aes.Final(out); }), 190);

    const ByteArray shortKey(15, 1);
    const ByteArray shortIv(8, 1);
    const CCMParameters ccm(iv.data(), 12, nullptr, 16, 0);
    const struct {
        int algorithm;
        int mode;
        std::function<void(CryptCipher&)> call;
        int code;
    } rows[] = {
        {CryptCipher::algAes128, CryptCipher::modeCbc, [&](CryptCipher& c) { c.Update(block, out); }, 152},
        {CryptCipher::algAes128, CryptCipher::modeCbc, [&](CryptCipher& c) { c.Final(out); }, 152},
        {CryptCipher::algAes128, CryptCipher::modeCbc, [&](CryptCipher& c) { c.Init(1, ByteArray(), &iv, false); }, 102},
        {CryptCipher::algAes128, CryptCipher::modeCbc, [&](CryptCipher& c) { c.Init(1, shortKey, &iv, false); }, 102},
        {CryptCipher::algAes128, CryptCipher::modeCbc, [&](CryptCipher& c) { c.Init(1, ByteArray(16, 1), static_cast<const ByteArray*>(nullptr), false); }, 102},
        {CryptCipher::algAes128, CryptCipher::modeCbc, [&](CryptCipher& c) { c.Init(1, ByteArray(16, 1), &shortIv, false); }, 102},
        {CryptCipher::algAes128, CryptCipher::modeCbc, [&](CryptCipher& c) { c.Init(3, ByteArray(16, 1), &iv, false); }, 152},
        {CryptCipher::algAes128, 4, [&](CryptCipher& c) { c.Init(1, ByteArray(16, 1), &iv, false); }, 152},
        {7, CryptCipher::modeEcb, [&](CryptCipher& c) { c.Init(1, ByteArray(16, 1), &iv, false); }, 113},
        {CryptCipher::algDes3, CryptCipher::modeCcm, [&](CryptCipher& c) { c.Init(1, ByteArray(24, 1), &ccm, false); }, 113},
        {CryptCipher::algAes128, CryptCipher::modeCcm, [&](CryptCipher& c) { c.Init(1, ByteArray(16, 1), &iv, false); }, 102},
        {CryptCipher::algAes128, CryptCipher::modeEcb, [&](CryptCipher& c) { c.Init(1, ByteArray(16, 1), &ccm, false); }, 102},
        {CryptCipher::algAes128, CryptCipher::modeCbc, [&](CryptCipher& c) { c.Init(0, ByteArray(), static_cast<const CipherParameters*>(nullptr), false); }, 0},
        {4, 3, [&](CryptCipher& c) { ByteArray k; c.GenerateKey(k); }, 0},
        {1, 3, [&](CryptCipher& c) { ByteArray k; c.GenerateKey(k); }, 113},
    };
    for (const auto& row : rows) {
        // Each row gets a fresh object, so no earlier Init can hide a missing one. It is
        // constructed outside CodeOf: unknown algorithms and modes must be accepted here and
        // refused only by the call.
        CryptCipher cipher(row.algorithm, row.mode);
        EXPECT_EQ(CodeOf([&] { row.call(cipher); }), row.code) << row.algorithm << "/" << row.mode;
    }
    ByteArray des;
    CryptCipher(CryptCipher::algDes3, CryptCipher::modeCbc).GenerateKey(des);
    ASSERT_EQ(des.size(), 24u);
    // Each byte of a DES key carries a parity bit that makes its count of ones odd: 01 has one and
    // passes, 03 has two and would fail.
    for (unsigned char b : des) {
        int bits = 0;
        for (int i = 0; i < 8; ++i)
            bits += (b >> i) & 1;
        EXPECT_EQ(bits % 2, 1) << "odd parity";
    }
}

// CCM without associated data, formatted by hand as the standard describes:
// CBC-MAC over B0 and the zero-padded payload, counter blocks for the data
// and the tag.
ByteArray ReferenceCcm(const ByteArray& key, const ByteArray& nonce, const ByteArray& payload, size_t tagLength)
{
    // A block holds one flag byte, the nonce and a number of q bytes, 16 in all. A 12-byte nonce
    // leaves q = 3.
    const size_t q = 15 - nonce.size();
    // Encrypts one raw AES-128 block, so the key must have 16 bytes. Padding is off and the input
    // is a whole block, so the update alone yields all 16 bytes.
    auto encryptBlock = [&](const ByteArray& in) {
        ByteArray out(16);
        int length = 0;
        EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
        EVP_EncryptInit_ex(ctx, EVP_aes_128_ecb(), nullptr, key.data(), nullptr);
        EVP_CIPHER_CTX_set_padding(ctx, 0);
        EVP_EncryptUpdate(ctx, out.data(), &length, in.data(), 16);
        EVP_CIPHER_CTX_free(ctx);
        return out;
    };
    // Builds counter block i: the flag q - 1, the nonce, then i with its highest byte first. For q
    // = 3 and i = 1 the last three bytes are 00 00 01.
    auto counter = [&](size_t i) {
        ByteArray block(16, 0);
        block[0] = static_cast<unsigned char>(q - 1);
        std::copy(nonce.begin(), nonce.end(), block.begin() + 1);
        for (size_t k = 0; k < q; ++k)
            block[15 - k] = static_cast<unsigned char>((i >> (8 * k)) & 0xFF);
        return block;
    };
    ByteArray b0(16, 0);
    // For a 16-byte tag and q = 3 this is 8 * 7 + 2 = 58; for a 4-byte tag it is 10. The tag
    // length must be even. The flag for associated data stays clear, as there is none.
    b0[0] = static_cast<unsigned char>(8 * ((tagLength - 2) / 2) + (q - 1));
    std::copy(nonce.begin(), nonce.end(), b0.begin() + 1);
    for (size_t k = 0; k < q; ++k)
        b0[15 - k] = static_cast<unsigned char>((payload.size() >> (8 * k)) & 0xFF);
    ByteArray mac = encryptBlock(b0);
    // A last partial block changes only the bytes it has, which equals padding with zeros. For 24
    // bytes the second round touches 8.
    for (size_t at = 0; at < payload.size(); at += 16) {
        for (size_t k = 0; k < 16 && at + k < payload.size(); ++k)
            mac[k] ^= payload[at + k];
        mac = encryptBlock(mac);
    }
    ByteArray out;
    for (size_t at = 0; at < payload.size(); ++at) {
        // Data starts at counter 1, since counter 0 is kept for the tag: byte 15 uses block 1 and
        // byte 16 uses block 2.
        const ByteArray stream = encryptBlock(counter(at / 16 + 1));
        out.push_back(payload[at] ^ stream[at % 16]);
    }
    const ByteArray s0 = encryptBlock(counter(0));
    for (size_t k = 0; k < tagLength; ++k)
        out.push_back(mac[k] ^ s0[k]);
    return out;
}

TEST(CryptCipher, CcmAsTheStandardDefines)
{
    const ByteArray key = HexBytes("404142434445464748494a4b4c4d4e4f");
    const ByteArray nonce = HexBytes("101112131415161718191a1b");
    const ByteArray payload = HexBytes("202122232425262728292a2b2c2d2e2f3031323334353637");
    for (size_t tagLength : {size_t(4), size_t(8), size_t(16)}) {
        const ByteArray expected = ReferenceCcm(key, nonce, payload, tagLength);
        CryptCipher cipher(CryptCipher::algAes128, CryptCipher::modeCcm);
        // The payload length is needed before any data, because it goes into the first block of
        // the MAC. The tag pointer is null when encrypting, as Final delivers the tag.
        const CCMParameters seal(nonce.data(), nonce.size(), nullptr, tagLength, payload.size());
        cipher.Init(CryptCipher::opEncrypt, key, &seal, false);
        ByteArray encrypted, tag;
        EXPECT_EQ(cipher.Update(payload, encrypted), static_cast<int>(payload.size()));
        EXPECT_EQ(cipher.Final(tag), static_cast<int>(tagLength));
        ByteArray whole = encrypted;
        whole.insert(whole.end(), tag.begin(), tag.end());
        EXPECT_EQ(HexOf(whole), HexOf(expected)) << tagLength;

        // For decryption the expected tag must be known at Init, so it is passed in here and Final
        // has nothing more to return.
        const CCMParameters open(nonce.data(), nonce.size(), tag.data(), tag.size(), payload.size());
        cipher.Init(CryptCipher::opDecrypt, key, &open, false);
        ByteArray plain, rest;
        cipher.Update(encrypted, plain);
        EXPECT_EQ(plain, payload);
        EXPECT_EQ(cipher.Final(rest), 0);

        ByteArray badTag = tag;
        badTag[0] ^= 0x80;
        const CCMParameters forged(nonce.data(), nonce.size(), badTag.data(), badTag.size(), payload.size());
        cipher.Init(CryptCipher::opDecrypt, key, &forged, false);
        // A single wrong tag bit is noticed while the data is processed, so the error comes from
        // Update, with the same code 190 as bad padding in CBC.
        EXPECT_EQ(CodeOf([&] { cipher.Update(encrypted, plain); }), 190);
    }
    // A missing nonce, or one OpenSSL cannot take, is refused at Init.
    CryptCipher cipher(CryptCipher::algAes128, CryptCipher::modeCcm);
    const CCMParameters noNonce(nullptr, 0, nullptr, 16, 4);
    EXPECT_EQ(CodeOf([&] { cipher.Init(1, key, &noNonce, false); }), 102);
    // CCM takes nonces of 7 to 13 bytes. Fourteen would leave a single byte for the length, and
    // OpenSSL refuses it.
    const ByteArray longNonce(14, 1);
    const CCMParameters tooLong(longNonce.data(), longNonce.size(), nullptr, 16, 4);
    EXPECT_EQ(CodeOf([&] { cipher.Init(1, key, &tooLong, false); }), 152);
}

} // namespace
