// Symmetric keys: the core's block padding, IV chaining and key generation,
// checked against `openssl enc`.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "testsupport/OpenSslCli.h"
#include "core/CoreLog.h"
#include "core/SymKey.h"

using namespace Tarnel::Core;
using TestSupport::Bytes;
using TestSupport::OpenSsl;
using TestSupport::TempDir;

namespace {

// Each byte has an odd number of one bits and the three eight-byte parts differ, so the key does
// not collapse to single DES. The DES and RC2 cases take its first 8 and 16 bytes.
const Bytes kKey24 = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF, 0xFE, 0xDC, 0xBA, 0x98,
                      0x76, 0x54, 0x32, 0x10, 0x89, 0xAB, 0xCD, 0xEF, 0x01, 0x23, 0x45, 0x67};

// Two lower-case digits per byte, high half first, as `-K` reads them: 0x0F gives "0f", so the
// leading zero is kept.
std::string Hex(const Bytes& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (uint8_t b : bytes) {
        hex += digits[b >> 4];
        hex += digits[b & 15];
    }
    return hex;
}

// Counts up from 0x30, so Plain(3) is 30 31 32. Neighbouring blocks differ, and a swapped or
// repeated block would show in the result.
Bytes Plain(size_t length)
{
    Bytes bytes(length);
    for (size_t i = 0; i < length; ++i)
        bytes[i] = static_cast<uint8_t>(0x30 + i);
    return bytes;
}

// `openssl enc` of `plain` with its own (PKCS#7, same as ours) padding.
Bytes OpenSslEncrypt(const TempDir& dir, const std::string& cipher, const Bytes& key, const Bytes& plain,
                     std::vector<std::string> extra = {})
{
    TestSupport::WriteFile(dir / "plain.bin", plain);
    std::vector<std::string> args = {"enc", "-" + cipher, "-K", Hex(key), "-in", "plain.bin", "-out", "enc.bin"};
    // ECB has no IV. For the other ciphers the sixteen zeros are eight zero bytes, the IV a new
    // key object starts with.
    if (cipher.find("ecb") == std::string::npos)
        args.insert(args.end(), {"-iv", "0000000000000000"});
    args.insert(args.end(), extra.begin(), extra.end());
    // A failed run gives an empty vector. Padded ciphertext has at least one block, so the
    // callers' comparisons then fail instead of passing by accident.
    if (!OpenSsl(dir, args))
        return {};
    return TestSupport::ReadFileBytes(dir / "enc.bin");
}

// Gives the tests a look at the key bytes.
class Inspectable : public TripleDesKey {
public:
    using SymKey::KeyBytes;
};

} // namespace

// Each length goes through CryptBlock twice, first with a null output to ask for the size and then
// to encrypt. A full last block still gets a whole block of padding, and empty input gives one
// block.
TEST(TripleDesKey, PadsTheLastBlockLikeOpenSsl)
{
    TempDir dir;
    for (size_t length : {16u, 15u, 0u, 9u}) {
        SCOPED_TRACE(length);
        // A new key for each length, because encrypting moves the IV on while `openssl enc` starts
        // from zeros every time.
        TripleDesKey key;
        ASSERT_TRUE(key.SetKey(kKey24.data()));
        const Bytes plain = Plain(length);
        uint32_t needed = 0;
        // The size query must leave the IV alone: if it advanced it, the ciphertext below would no
        // longer match OpenSSL's.
        ASSERT_TRUE(key.CryptBlock(plain.data(), static_cast<uint32_t>(length), nullptr, &needed, true));
        // For example 15 / 8 + 1 = 2 blocks or 16 bytes, 16 gives 24, and 0 gives 8.
        EXPECT_EQ(needed, (length / 8 + 1) * 8);
        Bytes out(needed);
        uint32_t outLength = needed;
        ASSERT_TRUE(key.CryptBlock(plain.data(), static_cast<uint32_t>(length), out.data(), &outLength, true));
        EXPECT_EQ(outLength, needed);
        EXPECT_EQ(out, OpenSslEncrypt(dir, "des-ede3-cbc", kKey24, plain));
        // The key's IV now holds the last ciphertext block.
        EXPECT_EQ(Bytes(key.GetIv(), key.GetIv() + 8), Bytes(out.end() - 8, out.end()));
    }

    // 16 bytes give 24, the last block eight bytes of 8; 15 give 16 ending in 1.
    TripleDesKey key;
    key.SetKey(kKey24.data());
    Bytes out(24);
    uint32_t outLength = 24;
    ASSERT_TRUE(key.CryptBlock(Plain(16).data(), 16, out.data(), &outLength, true));
    uint8_t zeroIv[8] = {};
    Bytes back(24);
    uint32_t backLength = 24;
    // The qualified name reaches the base overload, which takes an IV and the encrypt and final
    // flags. The zero IV is passed explicitly because the key's own IV moved on during the
    // encryption, and the false final flag keeps the padding in the output.
    ASSERT_TRUE(key.SymKey::CryptBlock(out.data(), 24, back.data(), &backLength, zeroIv, false, false, 0));
    EXPECT_EQ(Bytes(back.begin() + 16, back.end()), Bytes(8, 0x08));
}

// Two objects with the same key encrypt the same 24 bytes, one in a single call and one as 16 plus
// 8. The results agree only if the first partial call leaves its last ciphertext block as the IV
// of the second.
TEST(TripleDesKey, ChainsItsIvAcrossCalls)
{
    TripleDesKey whole;
    TripleDesKey parts;
    ASSERT_TRUE(whole.SetKey(kKey24.data()));
    ASSERT_TRUE(parts.SetKey(kKey24.data()));
    const Bytes plain = Plain(24);
    Bytes expected(32);
    uint32_t expectedLength = 32;
    ASSERT_TRUE(whole.CryptBlock(plain.data(), 24, expected.data(), &expectedLength, true));

    Bytes out(32);
    uint32_t first = 16;
    // Without the final flag nothing is padded, so 16 bytes in give exactly 16 out and a buffer of
    // 16 is enough.
    ASSERT_TRUE(parts.CryptBlock(plain.data(), 16, out.data(), &first, false));
    EXPECT_EQ(first, 16u);
    uint32_t second = 16;
    // The last 8 bytes fill a block, so a block of padding follows and 16 bytes come out.
    ASSERT_TRUE(parts.CryptBlock(plain.data() + 16, 8, out.data() + 16, &second, true));
    EXPECT_EQ(second, 16u);
    EXPECT_EQ(out, expected);
}

TEST(SymKey, DecryptsAndChecksPadding)
{
    TempDir dir;
    SymKey key(Key::TypeTripleDes, 24, 8);
    key.SetMode(SymKey::ModeCbc);
    ASSERT_TRUE(key.SetKey(kKey24.data()));
    const Bytes plain = Plain(13);
    const Bytes encrypted = OpenSslEncrypt(dir, "des-ede3-cbc", kKey24, plain);
    ASSERT_EQ(encrypted.size(), 16u);

    Bytes out(16);
    uint32_t outLength = 16;
    ASSERT_TRUE(key.CryptBlock(encrypted.data(), 16, out.data(), &outLength, nullptr, false, true, 0));
    // The 16 bytes hold 13 of text and three of padding, so outLength comes back as 13.
    EXPECT_EQ(Bytes(out.begin(), out.begin() + outLength), plain);

    // Without the final flag the padding stays.
    outLength = 16;
    ASSERT_TRUE(key.CryptBlock(encrypted.data(), 16, out.data(), &outLength, nullptr, false, false, 0));
    EXPECT_EQ(outLength, 16u);
    // Only the padding is compared. In CBC the second block depends on the first ciphertext block
    // and not on the IV, so these bytes are 03 whatever IV the call began with.
    EXPECT_EQ(Bytes(out.begin() + 13, out.end()), Bytes(3, 0x03));

    // A block that decrypts to a bad pad is refused with length 0.
    Bytes tampered = encrypted;
    // Index 9 lies in the second ciphertext block, so that whole block decrypts differently,
    // padding included. Key and text are fixed, so the outcome is the same on every run.
    tampered[9] ^= 0x01; // flips a byte of the last plaintext block
    outLength = 16;
    EXPECT_FALSE(key.CryptBlock(tampered.data(), 16, out.data(), &outLength, nullptr, false, true, 0));
    EXPECT_EQ(outLength, 0u);
}

// Makes one call for each reason to refuse, with logging on, and then looks for the matching lines
// in the log file.
TEST(SymKey, RefusesBadLengthsAndLogsWhy)
{
    TempDir dir;
    CoreLogTarget& target = GetCoreLogTarget();
    const std::string file = dir / "core.log";
    target.SetFile(file.c_str());
    target.SetLevel(1);

    TripleDesKey key;
    ASSERT_TRUE(key.SetKey(kKey24.data()));
    const Bytes plain = Plain(16);
    Bytes out(32);
    uint32_t small = 8;
    // Sixteen bytes with final padding need 24, hence "8 < 24" in the log.
    EXPECT_FALSE(key.CryptBlock(plain.data(), 16, out.data(), &small, true));
    uint32_t length = 32;
    // 15 is no multiple of the block length, and without the final flag there is no padding to
    // fill it up.
    EXPECT_FALSE(key.CryptBlock(plain.data(), 15, out.data(), &length, false));
    EXPECT_FALSE(key.CryptBlock(plain.data(), 16, out.data(), nullptr, true));
    length = 12;
    // Here 12, which is no multiple of eight, is the output room; in the next call it is the input
    // length.
    EXPECT_FALSE(key.SymKey::CryptBlock(plain.data(), 8, out.data(), &length, nullptr, false, true, 0));
    length = 16;
    EXPECT_FALSE(key.SymKey::CryptBlock(plain.data(), 12, out.data(), &length, nullptr, false, true, 0));
    // The lengths fit this time, 16 bytes in and room for 32, which leaves the unknown type 9 as
    // the reason in the log.
    SymKey unknown(9, 8, 8);
    length = 32;
    EXPECT_FALSE(unknown.CryptBlock(plain.data(), 16, out.data(), &length, nullptr, true, true, 0));
    // The log target outlives the test, so it is silenced before the file is read and the
    // directory goes away.
    target.SetLevel(0);

    const Bytes log = TestSupport::ReadFileBytes(file);
    const std::string text(log.begin(), log.end());
    EXPECT_NE(text.find("| Error   | "), std::string::npos) << text;
    // The newline at the end of each pattern matters: it keeps the plain "neplatny parametr" line
    // from being satisfied by the one that goes on with "dstlen=null".
    for (const char* line : {"| SymKey::CryptBlock: nedostatecny buffer 8 < 24\n",
                             "| SymKey::CryptBlock: nesifrujeme posledni blok a mame neplatnou delku vstpu 15\n",
                             "| SymKey::CryptBlock: neplatny parametr dstlen=null\n",
                             "| SymKey::CryptBlock: neplatny parametr\n",
                             "| SymKey::CryptBlock: chyba pripravy klice typu 0x9\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line << "\nin\n" << text;
    // Key bytes never reach the log.
    EXPECT_EQ(text.find("0123456789"), std::string::npos);
}

TEST(SymKey, DesAndRc2MatchOpenSsl)
{
    TempDir dir;
    const Bytes des(kKey24.begin(), kKey24.begin() + 8);
    const Bytes rc2(kKey24.begin(), kKey24.begin() + 16);
    // OpenSSL 3 keeps single DES and RC2 in its legacy provider. Naming a provider stops the
    // default one from loading by itself, so both are listed.
    const std::vector<std::string> legacy = {"-provider", "legacy", "-provider", "default"};
    const struct {
        uint32_t type;
        uint32_t keyLength;
        uint32_t mode;
        const char* cipher;
        Bytes key;
    } cases[] = {
        {Key::TypeDes, 8, SymKey::ModeCbc, "des-cbc", des},
        {Key::TypeDes, 8, SymKey::ModeEcb, "des-ecb", des},
        {Key::TypeTripleDes, 24, SymKey::ModeEcb, "des-ede3-ecb", kKey24},
        {Key::TypeRc2, 16, SymKey::ModeCbc, "rc2-cbc", rc2},
        {Key::TypeRc2, 16, SymKey::ModeEcb, "rc2-ecb", rc2},
    };
    // 21 bytes leave three bytes of padding, so each cipher returns 24 and the ECB and CBC rows
    // can share one buffer size.
    const Bytes plain = Plain(21);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cipher);
        SymKey key(c.type, c.keyLength, 8);
        key.SetMode(c.mode);
        ASSERT_TRUE(key.SetKey(c.key.data()));
        Bytes out(24);
        uint32_t length = 24;
        ASSERT_TRUE(key.CryptBlock(plain.data(), 21, out.data(), &length, nullptr, true, true, 128));
        EXPECT_EQ(out, OpenSslEncrypt(dir, c.cipher, c.key, plain, legacy));
    }
}

TEST(TripleDesKey, GeneratesOddParityStrongKeys)
{
    TripleDesKey key;
    EXPECT_EQ(key.GetKeyType(), 4u);
    EXPECT_EQ(key.GetKeyLength(), 24u);
    EXPECT_EQ(key.GetBlockLength(), 8u);
    EXPECT_EQ(key.GetMode(), SymKey::ModeCbc);
    EXPECT_TRUE(key.GetAttributeFlag(4));
    EXPECT_TRUE(key.GetAttributeFlag(5));
    EXPECT_EQ(Bytes(key.GetIv(), key.GetIv() + 8), Bytes(8, 0));
    ASSERT_TRUE(key.GenerateKey());

    // Generated bytes are not public in TripleDesKey; Inspectable opens them up for the parity
    // count.
    Inspectable inspected;
    ASSERT_TRUE(inspected.GenerateKey());
    const uint8_t* bytes = inspected.KeyBytes();
    for (int i = 0; i < 24; ++i) {
        int ones = 0;
        // Counts one bits by shifting them out: 0x07 has three, and 3 % 2 is 1.
        for (uint8_t b = bytes[i]; b != 0; b >>= 1)
            ones += b & 1;
        EXPECT_EQ(ones % 2, 1) << "byte " << i;
    }
    // The three parts are not all equal (which would be single DES).
    EXPECT_FALSE(std::equal(bytes, bytes + 8, bytes + 8) && std::equal(bytes, bytes + 8, bytes + 16));
    Inspectable second;
    ASSERT_TRUE(second.GenerateKey());
    EXPECT_NE(Bytes(bytes, bytes + 24), Bytes(second.KeyBytes(), second.KeyBytes() + 24));

    // With a key length of zero both ways of filling the key must fail.
    SymKey empty(Key::TypeDes, 0, 8);
    EXPECT_FALSE(empty.SetKey(kKey24.data()));
    EXPECT_FALSE(empty.GenerateKey());
}
