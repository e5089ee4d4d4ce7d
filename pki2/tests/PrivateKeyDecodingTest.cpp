// The library's own reader of private keys against OpenSSL's: the same key
// from every form it takes, nothing from damaged or encrypted input. The
// inputs are the fuzz target's seed files.
#include <platform/PrivateKeyDecoding.h>

#include <testsupport/OpenSslCli.h>

#include <gtest/gtest.h>
#include <openssl/bio.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <memory>
#include <string>

namespace {

using Key = std::unique_ptr<EVP_PKEY, void (*)(EVP_PKEY*)>;

// Building the string from an iterator pair keeps zero bytes inside DER. A string also lets the
// damage cases cut, erase and replace characters directly.
std::string Seed(const std::string& name)
{
    const TestSupport::Bytes bytes =
        TestSupport::ReadFileBytes(std::string(QEL_TEST_DIR) + "/../corpus/privatekey/" + name);
    return std::string(bytes.begin(), bytes.end());
}

Key OpenSslReads(const std::string& input, bool pem)
{
    // The memory BIO reads the caller's buffer without copying it, so `input` has to outlive the
    // BIO, which ends with this function.
    std::unique_ptr<BIO, int (*)(BIO*)> bio(BIO_new_mem_buf(input.data(), static_cast<int>(input.size())), BIO_free);
    // Without a callback, a non-null last argument is taken as the passphrase itself, so OpenSSL
    // doesn't stop to ask for one on the terminal.
    EVP_PKEY* key = pem ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, const_cast<char*>(""))
                        : d2i_PrivateKey_bio(bio.get(), nullptr);
    return Key(key, EVP_PKEY_free);
}

// The decoders return a raw key that the caller owns. Key takes it over, and a null result becomes
// an empty Key, which is what the refusal cases test for.
Key Decoded(const std::string& input, bool pem)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(input.data());
    return Key(pem ? qelwin::DecodePrivateKeyPem(input.data(), input.size())
                   : qelwin::DecodePrivateKeyDer(bytes, input.size()),
               EVP_PKEY_free);
}

TEST(PrivateKeyDecoding, EveryFormGivesOpenSslsKey)
{
    for (const char* name : {"ec-pkcs8.der", "ec-sec1.der", "rsa512-pkcs1.der", "rsa512-pkcs8.der", "rsa512.pem",
                             "rsa512-pkcs1.pem", "ec-params-and-key.pem"}) {
        SCOPED_TRACE(name);
        const std::string input = Seed(name);
        // The file's extension picks the reader on both sides, so a new seed has to be named after
        // its encoding.
        const bool pem = std::string(name).find(".pem") != std::string::npos;
        Key expected = OpenSslReads(input, pem);
        ASSERT_TRUE(expected);
        Key key = Decoded(input, pem);
        ASSERT_TRUE(key);
        // EVP_PKEY_eq returns negative values for keys it can't compare, so the result is compared
        // with 1 and not merely tested for non-zero.
        EXPECT_EQ(EVP_PKEY_eq(key.get(), expected.get()), 1);
    }
}

TEST(PrivateKeyDecoding, DamagedOrEncryptedInputGivesNoKey)
{
    const std::string der = Seed("rsa512-pkcs8.der");
    const std::string sec1 = Seed("ec-sec1.der");
    const std::string pem = Seed("rsa512.pem");
    std::string stray = pem;
    // The first line break ends the BEGIN line, so this replaces the tenth character of the Base64
    // body and leaves its length as it was.
    stray[pem.find('\n') + 10] = '*';
    std::string unpadded = pem;
    // Removes the first Base64 character. The rest are all valid, but their number is no longer a
    // multiple of four.
    unpadded.erase(pem.find('\n') + 1, 1);
    const struct {
        const char* what;
        std::string input;
        bool pem;
    } cases[] = {
        {"cut DER", der.substr(0, der.size() - 1), false},
        {"DER with a trailing byte", der + '\0', false},
        {"SEC 1 with another curve inside", [&] {
             std::string changed = sec1;
             const size_t oid = changed.find(std::string("\x2A\x86\x48\xCE\x3D\x03\x01\x07", 8));
             // Only the last of the eight bytes changes, from 07 to 08. The DER lengths around it
             // stay right, so the curve is the only thing left to refuse.
             changed[oid + 7] = 0x08;
             return changed;
         }(),
         false},
        {"empty", std::string(), false},
        {"a character outside Base64", stray, true},
        {"Base64 of a wrong length", unpadded, true},
        {"no END line", pem.substr(0, pem.find("-----END")), true},
        {"encrypted PKCS#8", Seed("rsa512-encrypted.pem"), true},
        {"a certificate request", "-----BEGIN CERTIFICATE REQUEST-----\nMA==\n-----END CERTIFICATE REQUEST-----\n",
         true},
    };
    // EXPECT and not ASSERT, so one accepted input doesn't hide the cases after it.
    for (const auto& c : cases)
        EXPECT_FALSE(Decoded(c.input, c.pem)) << c.what;
}

} // namespace
