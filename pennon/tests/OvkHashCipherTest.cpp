// Hash, cipher, Base64 and key functions of the C interface, against the
// openssl command line.
#include <pennon/QelPennon.h>

#include <testsupport/OpenSslCli.h>

#include <gtest/gtest.h>

#include <string>

using namespace TestSupport;

namespace {

// Key and IV are each written twice, in hex for openssl and in Base64 for the interface. Both
// spellings must stand for the same 16 bytes, or the comparisons with openssl fail.
const char kKeyHex[] = "000102030405060708090a0b0c0d0e0f";
const char kIvHex[] = "0f0e0d0c0b0a09080706050403020100";
const char kKey[] = "AAECAwQFBgcICQoLDA0ODw==";
const char kIv[] = "Dw4NDAsKCQgHBgUEAwIBAA==";

// Copies the text and frees the library's buffer; null becomes an empty string, which lets callers
// pass on an output that was never filled.
std::string Take(char* text)
{
    std::string result = text != nullptr ? text : "";
    OvkFreeBuffer(text);
    return result;
}

// Returns no bytes both for a refused text and for an empty one. The interface refuses "" as
// Base64, so a cipher step that produced nothing ends here as an empty result and not as a
// failure.
Bytes Decode(const std::string& text)
{
    unsigned char* bytes = nullptr;
    int32_t length = 0;
    if (OvkBase64Decode(text.c_str(), &bytes, &length) != 0)
        return {};
    // The bytes are copied out before the buffer is freed.
    Bytes result(bytes, bytes + length);
    OvkFreeBuffer(bytes);
    return result;
}

// Fixture that initialises the library for each test and gives it a temporary directory of its
// own, so files written by one test are not seen by another.
class OvkHashCipherTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(OvkInitializeLibrary(nullptr), 0); }
    void TearDown() override { OvkFinalizeLibrary(); }

    // The whole ciphertext of the cipher over the message, in two updates.
    static Bytes Encrypt(int32_t noPadding, const Bytes& message)
    {
        CipherHandle* cipher = nullptr;
        EXPECT_EQ(OvkCreateCipher(2, 2, &cipher), 0);
        EXPECT_EQ(OvkEncryptInit(cipher, kKey, kIv, noPadding), 0);
        char* text = nullptr;
        // A 32-byte message is fed as 16 and 16 bytes; with an odd length the second part is one
        // byte longer.
        const size_t half = message.size() / 2;
        char* first = nullptr;
        OvkBase64Encode(message.data(), static_cast<int32_t>(half), &first);
        char* second = nullptr;
        OvkBase64Encode(message.data() + half, static_cast<int32_t>(message.size() - half), &second);
        Bytes all;
        for (char* part : {first, second}) {
            EXPECT_EQ(OvkEncryptUpdate(cipher, part, &text), 0);
            // Each update answers with Base64 complete in itself, so it is decoded before it is
            // joined. Joining the texts could leave padding in the middle, which the decoder
            // refuses.
            const Bytes produced = Decode(Take(text));
            all.insert(all.end(), produced.begin(), produced.end());
            OvkFreeBuffer(part);
        }
        // With padding the final call must bring the rest: 32 bytes of message become 48 of
        // ciphertext. Without padding the total stays at 32.
        EXPECT_EQ(OvkEncryptFinal(cipher, &text), 0);
        const Bytes last = Decode(Take(text));
        all.insert(all.end(), last.begin(), last.end());
        EXPECT_EQ(OvkFreeCipher(cipher), 0);
        return all;
    }

    TempDir dir;
};

// "YWJj" is "abc" in Base64: the interface takes the data encoded and returns the 32-byte digest
// encoded too. Algorithm 3 is SHA-256.
TEST_F(OvkHashCipherTest, Sha256OfAbc)
{
    char* out = nullptr;
    ASSERT_EQ(OvkComputeHash("YWJj", 3, &out), 0);
    EXPECT_EQ(Take(out), "ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0=");
}

TEST_F(OvkHashCipherTest, Aes128CbcEqualsOpensslWithAndWithoutPadding)
{
    // Exactly 32 bytes, two AES blocks. That is what allows the run without padding, which needs a
    // multiple of 16, and it makes padding add a whole block: 32 + 16 = 48. Changing the text's
    // length breaks the test.
    const std::string message = "thirty-two bytes of message text";
    WriteText(dir / "message.txt", message);
    ASSERT_TRUE(OpenSsl(dir, {"enc", "-aes-128-cbc", "-K", kKeyHex, "-iv", kIvHex, "-in", "message.txt", "-out",
                              "padded.bin"}));
    ASSERT_TRUE(OpenSsl(dir, {"enc", "-aes-128-cbc", "-nopad", "-K", kKeyHex, "-iv", kIvHex, "-in", "message.txt",
                              "-out", "plain.bin"}));
    const Bytes bytes(message.begin(), message.end());
    // The first argument is the noPadding flag, so 0 is the padded run and 1 the unpadded one.
    EXPECT_EQ(Encrypt(0, bytes), ReadFileBytes(dir / "padded.bin"));
    EXPECT_EQ(Encrypt(1, bytes), ReadFileBytes(dir / "plain.bin"));
    EXPECT_EQ(ReadFileBytes(dir / "padded.bin").size(), 48u);

    // And back.
    CipherHandle* cipher = nullptr;
    ASSERT_EQ(OvkCreateCipher(2, 2, &cipher), 0);
    ASSERT_EQ(OvkDecryptInit(cipher, kKey, kIv, 0), 0);
    char* text = nullptr;
    const std::string encrypted = [&] {
        char* out = nullptr;
        const Bytes padded = ReadFileBytes(dir / "padded.bin");
        OvkBase64Encode(padded.data(), static_cast<int32_t>(padded.size()), &out);
        return Take(out);
    }();
    ASSERT_EQ(OvkDecryptUpdate(cipher, encrypted.c_str(), &text), 0);
    // The plaintext is complete only after the final call, because a padded decryption can hold
    // back the last block until it knows where the padding ends. Both pieces are therefore joined
    // before comparing.
    Bytes plain = Decode(Take(text));
    ASSERT_EQ(OvkDecryptFinal(cipher, &text), 0);
    const Bytes last = Decode(Take(text));
    plain.insert(plain.end(), last.begin(), last.end());
    EXPECT_EQ(std::string(plain.begin(), plain.end()), message);
    OvkFreeCipher(cipher);
}

// Creating a cipher accepts any pair of numbers; an unusable pair, or a missing IV, is reported
// only by the init call. The handle exists even then and has to be freed.
TEST_F(OvkHashCipherTest, RefusedCiphersAnswerTheirCodes)
{
    const struct {
        int32_t algorithm;
        int32_t mode;
        const char* iv;
        int32_t status;
    } kCases[] = {
        {2, 4, kIv, (int32_t)0x87810098},   // unknown mode: the cipher's own code
        {5, 1, kIv, (int32_t)0x87810071},   // unknown algorithm
        {2, 3, kIv, (int32_t)0x87810066},   // CCM needs parameters never built here
        {2, 2, nullptr, (int32_t)0x87810066} // CBC without IV
    };
    for (const auto& c : kCases) {
        CipherHandle* cipher = nullptr;
        ASSERT_EQ(OvkCreateCipher(c.algorithm, c.mode, &cipher), 0);
        EXPECT_EQ(OvkEncryptInit(cipher, kKey, c.iv, 0), c.status) << c.algorithm << "/" << c.mode;
        OvkFreeCipher(cipher);
    }
    CipherHandle* cipher = nullptr;
    ASSERT_EQ(OvkCreateCipher(2, 2, &cipher), 0);
    char* out = nullptr;
    // "AAAA" is valid Base64, so the refusal comes from the cipher's state and not from the text.
    EXPECT_EQ(OvkEncryptUpdate(cipher, "AAAA", &out), (int32_t)0x87810098) << "never initialised";
    EXPECT_EQ(OvkEncryptFinal(cipher, &out), (int32_t)0x87810098);
    // A null key is an argument error, answered with a different code from the null IV in the
    // table above.
    EXPECT_EQ(OvkEncryptInit(cipher, nullptr, kIv, 0), OVK_NTE_INVALID_PARAMETER);
    OvkFreeCipher(cipher);
    // Once freed, the handle is no longer recognised, and the answer changes from a state error to
    // a handle error.
    EXPECT_EQ(OvkEncryptUpdate(cipher, "AAAA", &out), OVK_NTE_INVALID_HANDLE);
}

TEST_F(OvkHashCipherTest, Base64RoundTripsAndRefusals)
{
    // Lengths 1, 2 and 3 give two, one and no padding characters. The 1000 bytes encode to 1336
    // characters, long enough to show that no line breaks are inserted, and 0xFE tries bytes above
    // the ASCII range.
    for (const std::string& text : {std::string("a"), std::string("ab"), std::string("abc"), std::string(1000, '\xFE')}) {
        char* encoded = nullptr;
        ASSERT_EQ(OvkBase64Encode(reinterpret_cast<const unsigned char*>(text.data()),
                                  static_cast<int32_t>(text.size()), &encoded),
                  0);
        const std::string base64 = Take(encoded);
        EXPECT_EQ(base64.find('\n'), std::string::npos);
        const Bytes decoded = Decode(base64);
        EXPECT_EQ(std::string(decoded.begin(), decoded.end()), text);
    }
    // Both outputs start with values a failure has to overwrite: after a refused decode the
    // pointer is null and the length 0.
    unsigned char* bytes = reinterpret_cast<unsigned char*>(1);
    int32_t length = 7;
    EXPECT_EQ(OvkBase64Decode("", &bytes, &length), (int32_t)0x8781006F);
    EXPECT_EQ(bytes, nullptr);
    EXPECT_EQ(length, 0);
    char* out = nullptr;
    // Zero bytes are refused when encoding as well, but as a bad argument and not as a decoding
    // error.
    EXPECT_EQ(OvkBase64Encode(reinterpret_cast<const unsigned char*>("x"), 0, &out), (int32_t)0x87810066);
}

// Line breaks and white space are Base64's; any other character outside
// the alphabet, or text after the padding, is a decoding error wherever
// the interface takes Base64.
TEST_F(OvkHashCipherTest, TextThatIsNotBase64IsRefused)
{
    EXPECT_EQ(Decode("SGVs\r\nbG8=\r\n"), (Bytes{'H', 'e', 'l', 'l', 'o'}));
    // In turn: text after the padding, characters outside the alphabet, padding alone, and a stray
    // character at the end. In the first and last, the leading eight characters would decode on
    // their own, so stopping at the padding is not enough.
    for (const char* text : {"SGVsbG8=SGVsbG8=", "!!!!SGVsbG8=", "====", "SGVsbG8=!"}) {
        SCOPED_TRACE(text);
        unsigned char* bytes = reinterpret_cast<unsigned char*>(1);
        int32_t length = 7;
        // The same text goes to the decoder, the hash and the store, and each must give the same
        // code, so a caller sees one error for bad Base64.
        EXPECT_EQ(OvkBase64Decode(text, &bytes, &length), (int32_t)0x8781006F);
        char* out = nullptr;
        EXPECT_EQ(OvkComputeHash(text, 3, &out), (int32_t)0x8781006F);
        EXPECT_EQ(out, nullptr);
        CertStoreHandle* store = nullptr;
        EXPECT_EQ(OvkOpenMemCertStore(text, nullptr, &store), (int32_t)0x8781006F);
        EXPECT_EQ(store, nullptr);
    }
}

TEST_F(OvkHashCipherTest, CertificateKeysEncryptAndDecryptWithOpenssl)
{
    // An RSA and an EC key, each with its certificate in a PKCS#12 file.
    for (const std::string& kind : {std::string("rsa2048"), std::string("P-384")}) {
        // The kind also serves as the base name of the files: rsa2048.pem, rsa2048.crt and
        // rsa2048.p12, and likewise for P-384.
        ASSERT_TRUE(GenerateKey(dir, kind, kind));
        ASSERT_TRUE(OpenSsl(dir, {"req", "-new", "-x509", "-key", kind + ".pem", "-subj", "/CN=" + kind, "-days",
                                  "30", "-out", kind + ".crt"}));
        ASSERT_TRUE(OpenSsl(dir, {"pkcs12", "-export", "-inkey", kind + ".pem", "-in", kind + ".crt", "-passout",
                                  "pass:k", "-out", kind + ".p12"}));
    }
    auto text = [&](const std::string& name) {
        const Bytes bytes = ReadFileBytes(dir / name);
        return std::string(bytes.begin(), bytes.end());
    };
    auto base64 = [](const Bytes& bytes) {
        char* out = nullptr;
        EXPECT_EQ(OvkBase64Encode(bytes.data(), static_cast<int32_t>(bytes.size()), &out), 0);
        return Take(out);
    };
    const std::string rsa = text("rsa2048.crt");
    // 31 bytes. The pkeyutl calls name no padding, so the library has to match their default,
    // PKCS#1 v1.5, which leaves room for at most 245 bytes under a 2048-bit key.
    const std::string secret = "a session key of sixteen+ bytes";
    const std::string plain = base64(Bytes(secret.begin(), secret.end()));

    // Ours encrypts what openssl decrypts with the private key.
    char* out = nullptr;
    ASSERT_EQ(OvkCertificatePublicEncrypt(rsa.c_str(), plain.c_str(), &out), 0);
    // openssl reads raw bytes, so the Base64 answer is decoded before it is written.
    WriteFile(dir / "ours.enc", Decode(Take(out)));
    ASSERT_TRUE(OpenSsl(dir, {"pkeyutl", "-decrypt", "-inkey", "rsa2048.pem", "-in", "ours.enc", "-out", "ours.txt"}));
    EXPECT_EQ(text("ours.txt"), secret);

    // And decrypts, with the key the store holds, what openssl encrypted.
    CertStoreHandle* store = nullptr;
    ASSERT_EQ(OvkOpenMemCertStore(base64(ReadFileBytes(dir / "rsa2048.p12")).c_str(), u"k", &store), 0);
    WriteText(dir / "secret.txt", secret);
    ASSERT_TRUE(OpenSsl(dir, {"pkeyutl", "-encrypt", "-certin", "-inkey", "rsa2048.crt", "-in", "secret.txt", "-out",
                              "theirs.enc"}));
    ASSERT_EQ(OvkCertificatePrivateDecrypt(store, rsa.c_str(), base64(ReadFileBytes(dir / "theirs.enc")).c_str(), &out),
              0);
    // Both sides of this comparison are Base64: the decrypted answer and the encoded secret.
    EXPECT_EQ(Take(out), plain);
    // A certificate the store has no key for.
    const std::string ec = text("P-384.crt");
    // Take freed the previous buffer but left the pointer as it was. Resetting it gives the null
    // check below a meaning.
    out = nullptr;
    // The text passed is not even a ciphertext; the missing key is reported first.
    EXPECT_EQ(OvkCertificatePrivateDecrypt(store, ec.c_str(), plain.c_str(), &out), (int32_t)0x8781006A);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(OvkCloseCertStore(store), 0);

    // An EC key neither encrypts nor decrypts.
    ASSERT_EQ(OvkOpenMemCertStore(base64(ReadFileBytes(dir / "P-384.p12")).c_str(), u"k", &store), 0);
    // This store does hold the key for the certificate, so the code changes from "no key" to the
    // one that also answers an unknown algorithm.
    EXPECT_EQ(OvkCertificatePrivateDecrypt(store, ec.c_str(), plain.c_str(), &out), (int32_t)0x87810071);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(OvkCloseCertStore(store), 0);
    EXPECT_NE(OvkCertificatePublicEncrypt(ec.c_str(), plain.c_str(), &out), 0);
    EXPECT_EQ(out, nullptr);
}

TEST_F(OvkHashCipherTest, SecretKeysHaveTheCiphersKeyLength)
{
    // Lengths are in bytes. A refused row expects 0, because an output left null passes through
    // Take and Decode as no bytes. Algorithm 1 yields a key in mode 2 but is refused in mode 3, so
    // the mode counts too.
    const struct {
        int32_t algorithm;
        int32_t mode;
        int32_t status;
        size_t length;
    } kCases[] = {
        {1, 2, 0, 24}, {2, 1, 0, 16}, {3, 2, 0, 24}, {4, 3, 0, 32}, {1, 3, (int32_t)0x87810071, 0},
        {5, 1, (int32_t)0x87810071, 0},
    };
    for (const auto& c : kCases) {
        CipherHandle* cipher = nullptr;
        ASSERT_EQ(OvkCreateCipher(c.algorithm, c.mode, &cipher), 0);
        char* out = nullptr;
        // No init call comes before this: the key length follows from the algorithm and mode given
        // at creation.
        EXPECT_EQ(OvkGenerateSecretKey(cipher, &out), c.status) << c.algorithm << "/" << c.mode;
        EXPECT_EQ(Decode(Take(out)).size(), c.length) << c.algorithm << "/" << c.mode;
        OvkFreeCipher(cipher);
    }
}

} // namespace
