// Session keys of the CryptoAPI stand-in against openssl: what a key made
// here encrypts, `openssl enc -d` decrypts with the key that `openssl
// pkeyutl` unwraps from its SIMPLEBLOB, and what openssl encrypts with a key
// it wrapped decrypts here; then the refusals and the size protocol.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/CertContext.h"
#include "platform/CryptoApiHash.h"
#include "platform/CryptoApiProvider.h"
#include "platform/CryptoApiSessionKey.h"
#include "platform/LastError.h"
#include "platform/WinError.h"
#include "testsupport/Hex.h"
#include "testsupport/OpenSslCli.h"

using namespace qelwin;
using TestSupport::Bytes;
using TestSupport::ToHex;

namespace {

// The table of ciphers drives two round trips, one in each direction, and a third test walks
// through failures on a few keys it keeps for its whole length. The fixture puts one RSA key file
// where the provider looks up containers, so the API and the openssl tool work from the same key
// pair. Data passes between the two sides through files in one temporary folder, whose names are
// reused from row to row. The helpers set key parameters, read them back and encrypt with the
// final flag, which also returns a key to its starting state. Checks that repeat an encryption
// rely on that reset.
const char* const kFull = "Microsoft Enhanced Cryptographic Provider v1.0";
const char* const kAes = "Microsoft Enhanced RSA and AES Cryptographic Provider";
constexpr BOOL kFinal = 1;
constexpr BOOL kNotFinal = 0;
// Eight bytes, one block of DES, 3DES and RC2. CryptSetKeyParam is given no length with KP_IV, so
// the array must hold at least a whole block.
const Bytes kIv = {0xA1, 0xB2, 0xC3, 0xD4, 0xE5, 0xF6, 0x07, 0x18};

// The container "exchange" (an RSA key) in a private XDG data folder, and
// its public key for openssl.
class CryptoApiSessionKeyTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_dir = new TestSupport::TempDir();
        // The variable has to be set before the first CryptAcquireContextA, which finds the
        // container "exchange" as the file qel-keys/exchange under this folder. The folder in turn
        // must exist before genpkey writes into it.
        setenv("XDG_DATA_HOME", s_dir->Path().c_str(), 1);
        std::filesystem::create_directories(s_dir->Path() + "/qel-keys");
        // 2048 bits fix the size of a wrapped key at 256 bytes, a number the tests below use as a
        // constant. Another key size means changing it there too.
        ASSERT_TRUE(TestSupport::OpenSsl(*s_dir, {"genpkey", "-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:2048",
                                                  "-out", "qel-keys/exchange"}));
        ASSERT_TRUE(TestSupport::OpenSsl(*s_dir, {"pkey", "-in", "qel-keys/exchange", "-pubout", "-out", "pub.pem"}));
    }
    static void TearDownTestSuite() {
        delete s_dir;
        s_dir = nullptr;
    }
    // If an assertion fails here, googletest skips the test body but still runs TearDown, so both
    // handles start as 0 and not as garbage.
    void SetUp() override {
        ASSERT_TRUE(CryptAcquireContextA(&m_prov, "exchange", kFull, PROV_RSA_FULL, 0)) << std::hex << GetLastError();
        ASSERT_TRUE(CryptGetUserKey(m_prov, AT_KEYEXCHANGE, &m_exchange));
    }
    void TearDown() override {
        // The key handle goes before the context it was obtained from.
        CryptDestroyKey(m_exchange);
        CryptReleaseContext(m_prov, 0);
    }
    static std::string Path(const std::string& name) { return (*s_dir) / name; }
    // openssl with the legacy provider too when the cipher needs it.
    static int RunOpenSsl(std::vector<std::string> args, bool legacy) {
        // Once a provider is named on the command line, openssl no longer loads the default one by
        // itself, so both are named. DES, RC2 and RC4 need the legacy one.
        if (legacy)
            args.insert(args.end(), {"-provider", "legacy", "-provider", "default"});
        return TestSupport::RunOpenSsl(s_dir->Path(), args);
    }

    // A pointer, because the folder and its RSA key are made once and shared by the tests of the
    // suite.
    static TestSupport::TempDir* s_dir;
    HCRYPTPROV m_prov = 0;
    HCRYPTKEY m_exchange = 0;
};

TestSupport::TempDir* CryptoApiSessionKeyTest::s_dir = nullptr;

// Takes the characters without a terminating zero, so a text of 21 characters gives 21 bytes.
Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Encrypts the whole of `plain` with the final flag, sized by a query.
Bytes EncryptFinal(HCRYPTKEY key, const Bytes& plain) {
    // The same variable carries the plaintext length in and the ciphertext length out: for a block
    // cipher 21 goes in and 24 comes back. With a null buffer nothing is encrypted, and the query
    // must leave the key's state alone.
    DWORD needed = static_cast<DWORD>(plain.size());
    EXPECT_TRUE(CryptEncrypt(key, 0, kFinal, 0, nullptr, &needed, 0)) << std::hex << GetLastError();
    Bytes data = plain;
    data.resize(needed);
    // The length in is again that of the plaintext, since `needed` now holds the ciphertext size
    // and serves as the buffer's capacity. The encryption runs in place.
    DWORD length = static_cast<DWORD>(plain.size());
    EXPECT_TRUE(CryptEncrypt(key, 0, kFinal, 0, data.data(), &length, needed)) << std::hex << GetLastError();
    EXPECT_EQ(length, needed);
    return data;
}

// Sets what a SIMPLEBLOB does not carry, so it is called after generating and after importing
// alike. Zero for effectiveBits leaves that parameter untouched. A failed assertion returns from
// this helper but not from the test that called it.
void SetKeyParams(HCRYPTKEY key, bool block, DWORD effectiveBits) {
    if (block) {
        ASSERT_TRUE(CryptSetKeyParam(key, KP_IV, kIv.data(), 0));
    }
    if (effectiveBits != 0) {
        ASSERT_TRUE(CryptSetKeyParam(key, KP_EFFECTIVE_KEYLEN, reinterpret_cast<const BYTE*>(&effectiveBits), 0));
    }
}

// For parameters that are one DWORD wide, such as KP_ALGID or KP_KEYLEN. It reports with EXPECT
// because ASSERT cannot be used in a function that returns a value.
DWORD KeyParam(HCRYPTKEY key, DWORD param) {
    DWORD value = 0;
    DWORD size = sizeof value;
    EXPECT_TRUE(CryptGetKeyParam(key, param, reinterpret_cast<BYTE*>(&value), &size, 0)) << std::hex << GetLastError();
    return value;
}

// One row is one cipher as both sides know it: what to ask of the provider, what it should report,
// and the openssl option that does the same work.
struct CipherCase {
    const char* provider;
    DWORD type;
    ALG_ID algorithm;
    DWORD bits;          // asked of CryptGenKey, 0 for the default
    DWORD keyBits;       // KP_KEYLEN
    // Length of the raw key inside the blob. DES keys hold a parity bit in each byte, so 56 bits
    // take 56 / 7 = 8 bytes and 168 bits take 24, while RC2 and RC4 use whole bytes: 40 / 8 = 5.
    size_t keyBytes;
    DWORD effectiveBits; // set on RC2 keys
    const char* opensslCipher;
    // True for the CBC ciphers, which take an IV and pad to 8 bytes. RC4 is a stream cipher: no
    // IV, no padding, output as long as the input.
    bool block;
    bool legacy;
};

// The RC2 rows set their effective bits to match openssl, where -rc2-40-cbc works at 40 and
// -rc2-cbc at 128. Without the setting the 128-bit key would stay at the provider's 40 and openssl
// could not read its output.
const CipherCase kCiphers[] = {
    {kFull, PROV_RSA_FULL, CALG_DES, 0, 56, 8, 0, "-des-cbc", true, true},
    {kFull, PROV_RSA_FULL, CALG_3DES, 0, 168, 24, 0, "-des-ede3-cbc", true, false},
    {kAes, PROV_RSA_AES, CALG_3DES, 168, 168, 24, 0, "-des-ede3-cbc", true, false},
    {kFull, PROV_RSA_FULL, CALG_RC2, 40, 40, 5, 40, "-rc2-40-cbc", true, true},
    {kFull, PROV_RSA_FULL, CALG_RC2, 0, 128, 16, 128, "-rc2-cbc", true, true},
    {kFull, PROV_RSA_FULL, CALG_RC4, 0, 128, 16, 0, "-rc4", false, true},
    {kFull, PROV_RSA_FULL, CALG_RC4, 40, 40, 5, 0, "-rc4-40", false, true},
};

} // namespace

TEST_F(CryptoApiSessionKeyTest, EncryptedHereDecryptsWithOpenssl) {
    // 21 bytes end in a padded block, 16 get a whole block of padding.
    for (const std::string& text : {std::string("Tajna zprava k obalce"), std::string("sestnact bajtu!!")}) {
        for (const CipherCase& c : kCiphers) {
            SCOPED_TRACE(std::string(c.opensslCipher) + " " + std::to_string(text.size()) + " bytes");
            HCRYPTPROV prov = 0;
            // Opened anew for each row because provider name and type vary, but on the same
            // container, so the RSA key stays the same.
            ASSERT_TRUE(CryptAcquireContextA(&prov, "exchange", c.provider, c.type, 0));
            HCRYPTKEY key = 0;
            // The upper 16 bits of the flags hold the key length and the lower ones the options;
            // the shift binds before the bar. 40 bits exportable is 0x00280001, and 0 in the upper
            // half asks for the default length.
            ASSERT_TRUE(CryptGenKey(prov, c.algorithm, c.bits << 16 | CRYPT_EXPORTABLE, &key))
                << std::hex << GetLastError();
            EXPECT_EQ(KeyParam(key, KP_ALGID), c.algorithm);
            EXPECT_EQ(KeyParam(key, KP_KEYLEN), c.keyBits);
            SetKeyParams(key, c.block, c.effectiveBits);
            const Bytes plain = Text(text);
            const Bytes cipherText = EncryptFinal(key, plain);
            // Padding is always added, so the division rounds down before one block is added: 21 /
            // 8 + 1 = 3 blocks and 16 / 8 + 1 = 3 blocks, 24 bytes either way.
            const size_t expected = c.block ? (plain.size() / 8 + 1) * 8 : plain.size();
            EXPECT_EQ(cipherText.size(), expected);

            // After the final call the key starts again at its IV or initial
            // state, and a chain of calls gives what one call gave.
            EXPECT_EQ(EncryptFinal(key, plain), cipherText);
            Bytes chained = plain;
            chained.resize(cipherText.size());
            // Exactly one block, since a call without the final flag refuses part of a block. The
            // ciphertext of this block must stay in the key's state, as CBC mixes it into the next
            // one.
            DWORD first = 8;
            ASSERT_TRUE(CryptEncrypt(key, 0, kNotFinal, 0, chained.data(), &first, first));
            DWORD rest = static_cast<DWORD>(plain.size() - 8);
            // The capacity counts from the new start of the buffer. For 21 bytes, 13 are left and
            // grow to 16, which is just what 24 - 8 leaves; with RC4 both numbers are 13.
            ASSERT_TRUE(CryptEncrypt(key, 0, kFinal, 0, chained.data() + 8, &rest,
                                     static_cast<DWORD>(chained.size() - 8)));
            EXPECT_EQ(chained, cipherText);

            DWORD size = 0;
            // The wrapping key belongs to m_prov and the session key to prov, so the export has to
            // work with handles from two contexts.
            ASSERT_TRUE(CryptExportKey(key, m_exchange, SIMPLEBLOB, 0, nullptr, &size));
            // 8 bytes of BLOBHEADER, 4 for the wrapping algorithm, then the 256 bytes of the RSA
            // result.
            ASSERT_EQ(size, 12u + 256u);
            Bytes blob(size);
            ASSERT_TRUE(CryptExportKey(key, m_exchange, SIMPLEBLOB, 0, blob.data(), &size));
            EXPECT_EQ(blob[0], SIMPLEBLOB);
            EXPECT_EQ(blob[1], CUR_BLOB_VERSION);
            ALG_ID keyAlg = 0;
            ALG_ID wrapping = 0;
            std::memcpy(&keyAlg, blob.data() + 4, 4);
            std::memcpy(&wrapping, blob.data() + 8, 4);
            EXPECT_EQ(keyAlg, c.algorithm);
            EXPECT_EQ(wrapping, CALG_RSA_KEYX);
            // CryptoAPI stores the RSA result with its lowest byte first and openssl expects the
            // highest first, so the bytes are turned round.
            Bytes wrapped(blob.begin() + 12, blob.end());
            std::reverse(wrapped.begin(), wrapped.end());
            TestSupport::WriteFile(Path("wrapped.bin"), wrapped);
            TestSupport::WriteFile(Path("cipher.bin"), cipherText);
            // An earlier row left the same plaintext under this name. Were it still there, a
            // decryption that wrote nothing could pass the comparison.
            std::filesystem::remove(Path("plain.bin"));
            ASSERT_TRUE(TestSupport::OpenSsl(*s_dir, {"pkeyutl", "-decrypt", "-inkey", "qel-keys/exchange", "-in",
                                                      "wrapped.bin", "-out", "key.bin"}));
            const Bytes secret = TestSupport::ReadFileBytes(Path("key.bin"));
            EXPECT_EQ(secret.size(), c.keyBytes);
            std::vector<std::string> args = {"enc", "-d", c.opensslCipher, "-K", ToHex(secret), "-in", "cipher.bin",
                                             "-out", "plain.bin"};
            if (c.block)
                args.insert(args.end(), {"-iv", ToHex(kIv)});
            EXPECT_EQ(RunOpenSsl(args, c.legacy), 0);
            // For RC4 this comparison is what shows a wrong key, because without padding openssl
            // decrypts to garbage and still returns 0.
            EXPECT_EQ(TestSupport::ReadFileBytes(Path("plain.bin")), plain);
            CryptDestroyKey(key);
            CryptReleaseContext(prov, 0);
        }
    }
}

// The blob is built by hand around a key the test chose, so the import is checked against the byte
// layout and not against what CryptExportKey writes. The 36 bytes of text give 40 of ciphertext
// with a block cipher and 36 with RC4.
TEST_F(CryptoApiSessionKeyTest, EncryptedByOpensslDecryptsHere) {
    const Bytes plain = Text("Zprava zasifrovana nastrojem openssl");
    TestSupport::WriteFile(Path("plain.bin"), plain);
    for (const CipherCase& c : kCiphers) {
        SCOPED_TRACE(c.opensslCipher);
        Bytes secret(c.keyBytes);
        // A fixed pattern that wraps at 256: 0x35, 0x52, 0x6F and so on, with 0x00 at index 7. The
        // bytes are all different, so the three parts of a 3DES key differ. They do not keep the
        // odd parity of DES keys, and the import has to take them as they are.
        for (size_t i = 0; i < secret.size(); ++i)
            secret[i] = static_cast<uint8_t>(0x35 + 29 * i);
        TestSupport::WriteFile(Path("key.bin"), secret);
        // Removed so that openssl must write this row's ciphertext and the previous row's cannot
        // be read in its place.
        std::filesystem::remove(Path("cipher.bin"));
        std::vector<std::string> args = {"enc", "-e", c.opensslCipher, "-K", ToHex(secret), "-in", "plain.bin",
                                         "-out", "cipher.bin"};
        if (c.block)
            args.insert(args.end(), {"-iv", ToHex(kIv)});
        ASSERT_EQ(RunOpenSsl(args, c.legacy), 0);
        ASSERT_TRUE(TestSupport::OpenSsl(*s_dir, {"pkeyutl", "-encrypt", "-pubin", "-inkey", "pub.pem", "-in",
                                                  "key.bin", "-out", "wrapped.bin"}));
        Bytes wrapped = TestSupport::ReadFileBytes(Path("wrapped.bin"));
        // The opposite turn to the export: openssl's highest byte first becomes the blob's lowest
        // byte first.
        std::reverse(wrapped.begin(), wrapped.end());
        const BLOBHEADER header{SIMPLEBLOB, CUR_BLOB_VERSION, 0, c.algorithm};
        Bytes blob(12);
        std::memcpy(blob.data(), &header, sizeof header);
        // The wrapping algorithm follows the 8-byte header directly, and the wrapped key starts at
        // byte 12.
        std::memcpy(blob.data() + 8, &CALG_RSA_KEYX, 4);
        blob.insert(blob.end(), wrapped.begin(), wrapped.end());

        HCRYPTPROV prov = 0;
        ASSERT_TRUE(CryptAcquireContextA(&prov, "exchange", c.provider, c.type, 0));
        HCRYPTKEY exchange = 0;
        ASSERT_TRUE(CryptGetUserKey(prov, AT_KEYEXCHANGE, &exchange));
        HCRYPTKEY key = 0;
        ASSERT_TRUE(CryptImportKey(prov, blob.data(), static_cast<DWORD>(blob.size()), exchange, 0, &key))
            << std::hex << GetLastError();
        EXPECT_EQ(KeyParam(key, KP_KEYLEN), c.keyBits);
        SetKeyParams(key, c.block, c.effectiveBits);
        Bytes data = TestSupport::ReadFileBytes(Path("cipher.bin"));
        DWORD length = static_cast<DWORD>(data.size());
        // Decrypts in place and takes no capacity, since the plaintext is never longer than the
        // ciphertext. The length comes back without the padding, 40 becoming 36.
        ASSERT_TRUE(CryptDecrypt(key, 0, kFinal, 0, data.data(), &length)) << std::hex << GetLastError();
        data.resize(length);
        EXPECT_EQ(data, plain);
        // Imported without CRYPT_EXPORTABLE, it stays inside.
        DWORD size = 0;
        // Even the size query is refused, so the check for exportability has to come before the
        // answer about the length.
        EXPECT_FALSE(CryptExportKey(key, exchange, SIMPLEBLOB, 0, nullptr, &size));
        EXPECT_EQ(GetLastError(), NTE_BAD_KEY_STATE);
        CryptDestroyKey(key);
        CryptDestroyKey(exchange);
        CryptReleaseContext(prov, 0);
    }
}

// The three keys live through the whole test, and each refusal must leave them usable for the
// steps after it. No IV is set on them; the ciphertexts are compared only with others from the
// same key.
TEST_F(CryptoApiSessionKeyTest, RefusalsAndSizes) {
    HCRYPTKEY des = 0;
    ASSERT_TRUE(CryptGenKey(m_prov, CALG_DES, 0, &des));
    HCRYPTKEY rc2 = 0;
    ASSERT_TRUE(CryptGenKey(m_prov, CALG_RC2, 0, &rc2));
    HCRYPTKEY rc4 = 0;
    ASSERT_TRUE(CryptGenKey(m_prov, CALG_RC4, 0, &rc4));
    // RC2 keys work at 40 effective bits until told otherwise.
    EXPECT_EQ(KeyParam(rc2, KP_EFFECTIVE_KEYLEN), 40u);
    const Bytes rc2Plain = Text("ucinna delka klice");
    const Bytes atDefault = EncryptFinal(rc2, rc2Plain);
    // 40 must reproduce the ciphertext made before anything was set, and 128 must change it. The
    // key is left at 128 afterwards.
    for (DWORD bits : {40u, 128u}) {
        ASSERT_TRUE(CryptSetKeyParam(rc2, KP_EFFECTIVE_KEYLEN, reinterpret_cast<const BYTE*>(&bits), 0));
        EXPECT_EQ(EncryptFinal(rc2, rc2Plain) == atDefault, bits == 40) << bits;
    }

    // A short buffer gets the length the ciphertext needs, and the key is
    // as before: the next call gives what a fresh key's first call gives.
    const Bytes plain = Text("dvacet jedna bajtu...");
    const Bytes expected = EncryptFinal(des, plain);
    Bytes data = plain;
    data.resize(32);
    DWORD length = static_cast<DWORD>(plain.size());
    // 21 bytes need 24, and the call is told 23, one too few. The buffer really holds 32, so a
    // call that ignored the capacity would fail the test without writing past the end.
    EXPECT_FALSE(CryptEncrypt(des, 0, kFinal, 0, data.data(), &length, 23));
    EXPECT_EQ(GetLastError(), static_cast<uint32_t>(ERROR_MORE_DATA));
    EXPECT_EQ(length, 24u);
    EXPECT_EQ(EncryptFinal(des, plain), expected);

    // Padding that is not PKCS#5: the second block's last byte turns the
    // last plaintext byte from 03 to 02, which its neighbour 03 belies.
    Bytes damaged = expected;
    // Byte 15 ends the second block. In CBC, changing it garbles that block's own plaintext but
    // flips just the same bit in the third block, where the padding 03 03 03 becomes 03 03 02.
    damaged[15] ^= 1;
    length = static_cast<DWORD>(damaged.size());
    EXPECT_FALSE(CryptDecrypt(des, 0, kFinal, 0, damaged.data(), &length));
    EXPECT_EQ(GetLastError(), static_cast<uint32_t>(NTE_BAD_DATA));
    // The key is whole after it.
    Bytes good = expected;
    length = static_cast<DWORD>(good.size());
    ASSERT_TRUE(CryptDecrypt(des, 0, kFinal, 0, good.data(), &length));
    EXPECT_EQ(Bytes(good.begin(), good.begin() + length), plain);

    // A destroyed key is gone at once.
    HCRYPTKEY destroyed = 0;
    ASSERT_TRUE(CryptGenKey(m_prov, CALG_3DES, 0, &destroyed));
    ASSERT_TRUE(CryptDestroyKey(destroyed));
    length = 5;
    // Length and capacity would do for a live key, so the handle is the one thing left to refuse.
    EXPECT_FALSE(CryptEncrypt(destroyed, 0, kFinal, 0, data.data(), &length, static_cast<DWORD>(data.size())));
    EXPECT_EQ(GetLastError(), static_cast<uint32_t>(NTE_BAD_KEY));

    HCRYPTPROV aes = 0;
    ASSERT_TRUE(CryptAcquireContextA(&aes, nullptr, kAes, PROV_RSA_AES, CRYPT_VERIFYCONTEXT));
    // Blobs: one of AES, one of RC2 wrapped to the container's key, and the
    // container's public key alone.
    const BLOBHEADER aesHeader{SIMPLEBLOB, CUR_BLOB_VERSION, 0, CALG_AES_128};
    // The 256 bytes after the header are not a wrapped key. The import is expected to answer
    // NTE_BAD_ALGID, so it must look at the algorithm before it tries to unwrap.
    Bytes aesBlob(12 + 256);
    std::memcpy(aesBlob.data(), &aesHeader, sizeof aesHeader);
    std::memcpy(aesBlob.data() + 8, &CALG_RSA_KEYX, 4);
    HCRYPTKEY exportable = 0;
    ASSERT_TRUE(CryptGenKey(m_prov, CALG_RC2, CRYPT_EXPORTABLE, &exportable));
    DWORD size = 12 + 256;
    Bytes rc2Blob(size);
    ASSERT_TRUE(CryptExportKey(exportable, m_exchange, SIMPLEBLOB, 0, rc2Blob.data(), &size));
    CryptDestroyKey(exportable);
    ASSERT_TRUE(CryptExportKey(m_exchange, 0, PUBLICKEYBLOB, 0, nullptr, &size));
    Bytes publicBlob(size);
    ASSERT_TRUE(CryptExportKey(m_exchange, 0, PUBLICKEYBLOB, 0, publicBlob.data(), &size));
    // A public key travels unencrypted, so no unwrapping key is passed. The handle has no private
    // half and serves below to show that unwrapping needs one.
    HCRYPTKEY publicOnly = 0;
    ASSERT_TRUE(CryptImportKey(m_prov, publicBlob.data(), size, 0, 0, &publicOnly));

    BYTE buffer[64] = {};
    const DWORD badBits = 1025;
    // Sets the shared `size` afresh, as each call may overwrite it, and offers all 64 bytes of the
    // buffer so that capacity is not the reason for a refusal.
    auto encrypt = [&](HCRYPTKEY key, BOOL final, DWORD bytes) {
        size = bytes;
        return CryptEncrypt(key, 0, final, 0, buffer, &size, sizeof buffer);
    };
    auto decrypt = [&](HCRYPTKEY key, BOOL final, DWORD bytes) {
        size = bytes;
        return CryptDecrypt(key, 0, final, 0, buffer, &size);
    };
    auto generate = [&](HCRYPTPROV prov, ALG_ID algorithm, DWORD flags) {
        HCRYPTKEY key = 0;
        const BOOL made = CryptGenKey(prov, algorithm, flags, &key);
        if (made)
            CryptDestroyKey(key);
        return made;
    };
    // The length is passed apart from the blob, so a caller can claim fewer bytes than there are,
    // as the entry with 267 of 268 does.
    auto import = [&](const Bytes& blob, size_t bytes, HCRYPTKEY exchange) {
        HCRYPTKEY key = 0;
        const BOOL made = CryptImportKey(m_prov, blob.data(), static_cast<DWORD>(bytes), exchange, 0, &key);
        if (made)
            CryptDestroyKey(key);
        return made;
    };
    struct Refusal {
        const char* what;
        std::function<BOOL()> call;
        uint32_t code;
    };
    // Each entry aims at one fault and leaves the rest of the call valid, so the code tells which
    // check answered. The lengths sit just outside what is taken: 136 bits is a byte above RC2's
    // 128, 36 is no whole number of bytes, and 12 bytes are a block and a half. The value 1025
    // serves twice: DES refuses the parameter itself, RC2 the number.
    const Refusal refusals[] = {
        {"a hash algorithm", [&] { return generate(m_prov, CALG_SHA1, 0); }, static_cast<uint32_t>(NTE_BAD_ALGID)},
        {"AES, listed by type 24", [&] { return generate(aes, CALG_AES_128, 0); },
         static_cast<uint32_t>(NTE_BAD_ALGID)},
        {"DES of 40 bits", [&] { return generate(m_prov, CALG_DES, 40u << 16); }, static_cast<uint32_t>(NTE_BAD_FLAGS)},
        {"RC2 of 136 bits", [&] { return generate(m_prov, CALG_RC2, 136u << 16); },
         static_cast<uint32_t>(NTE_BAD_FLAGS)},
        {"RC4 of 36 bits", [&] { return generate(m_prov, CALG_RC4, 36u << 16); }, static_cast<uint32_t>(NTE_BAD_FLAGS)},
        {"an unknown flag", [&] { return generate(m_prov, CALG_RC4, 0x4); }, static_cast<uint32_t>(NTE_BAD_FLAGS)},
        {"encrypting with an RSA key", [&] { return encrypt(m_exchange, kFinal, 5); }, static_cast<uint32_t>(NTE_BAD_KEY)},
        {"decrypting with an RSA key", [&] { return decrypt(m_exchange, kFinal, 8); }, static_cast<uint32_t>(NTE_BAD_KEY)},
        {"part of a block before the end", [&] { return encrypt(des, kNotFinal, 5); }, static_cast<uint32_t>(NTE_BAD_DATA)},
        {"ciphertext of part of a block", [&] { return decrypt(des, kFinal, 12); }, static_cast<uint32_t>(NTE_BAD_DATA)},
        {"no ciphertext at the end", [&] { return decrypt(des, kFinal, 0); }, static_cast<uint32_t>(NTE_BAD_DATA)},
        {"a hash alongside", [&] { return CryptEncrypt(des, 1, kFinal, 0, buffer, &size, sizeof buffer); },
         NTE_BAD_HASH},
        {"an IV for RC4", [&] { return CryptSetKeyParam(rc4, KP_IV, kIv.data(), 0); },
         static_cast<uint32_t>(NTE_BAD_TYPE)},
        {"effective bits of DES",
         [&] { return CryptSetKeyParam(des, KP_EFFECTIVE_KEYLEN, reinterpret_cast<const BYTE*>(&badBits), 0); },
         static_cast<uint32_t>(NTE_BAD_TYPE)},
        {"1025 effective bits",
         [&] { return CryptSetKeyParam(rc2, KP_EFFECTIVE_KEYLEN, reinterpret_cast<const BYTE*>(&badBits), 0); },
         static_cast<uint32_t>(NTE_BAD_DATA)},
        {"a key made without CRYPT_EXPORTABLE",
         [&] { return CryptExportKey(rc2, m_exchange, SIMPLEBLOB, 0, nullptr, &size); }, NTE_BAD_KEY_STATE},
        {"verifying a signature with a session key",
         [&] {
             HCRYPTHASH hash = 0;
             // EXPECT and not ASSERT, because the lambda returns a BOOL.
             EXPECT_TRUE(CryptCreateHash(m_prov, CALG_SHA1, 0, 0, &hash));
             const BOOL verified = CryptVerifySignatureA(hash, buffer, 8, des, nullptr, 0);
             // Destroying the hash may change the last error, so the code of the verification is
             // kept and put back for the loop to read.
             const uint32_t code = GetLastError();
             CryptDestroyHash(hash);
             SetLastError(code);
             return verified;
         },
         static_cast<uint32_t>(NTE_BAD_KEY)},
        {"a PUBLICKEYBLOB of a session key", [&] { return CryptExportKey(rc2, 0, PUBLICKEYBLOB, 0, nullptr, &size); },
         static_cast<uint32_t>(NTE_BAD_KEY)},
        {"an AES key blob", [&] { return import(aesBlob, aesBlob.size(), m_exchange); },
         static_cast<uint32_t>(NTE_BAD_ALGID)},
        {"unwrapping with a public key", [&] { return import(rc2Blob, rc2Blob.size(), publicOnly); },
         static_cast<uint32_t>(NTE_BAD_KEY)},
        {"a blob cut short", [&] { return import(rc2Blob, rc2Blob.size() - 1, m_exchange); },
         static_cast<uint32_t>(NTE_BAD_DATA)},
    };
    for (const Refusal& r : refusals) {
        // Neighbouring entries often expect the same code. Clearing it first shows up a call that
        // fails without setting its own.
        SetLastError(0);
        EXPECT_FALSE(r.call()) << r.what;
        EXPECT_EQ(GetLastError(), r.code) << r.what << std::hex << ": 0x" << GetLastError();
    }
    // The RC2 blob itself was sound.
    EXPECT_TRUE(import(rc2Blob, rc2Blob.size(), m_exchange)) << std::hex << GetLastError();
    // m_exchange is not destroyed here: it belongs to the fixture, and TearDown still needs the
    // handle.
    CryptDestroyKey(publicOnly);
    CryptReleaseContext(aes, 0);
    CryptDestroyKey(des);
    CryptDestroyKey(rc2);
    CryptDestroyKey(rc4);
}
