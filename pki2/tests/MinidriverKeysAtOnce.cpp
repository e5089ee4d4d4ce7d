// Two keys made at once by the smart-card key storage provider on the
// simulated Starcos 3.7 card that the authority's minidriver serves, both
// creations having read the same container map (see AtOnce): each key must
// still get a container of its own name, and sign.
#include "MinidriverCardSteps.h"
#include "MinidriverPinDialogs.h"

#include <platform/NCrypt.h>
#include <platform/RsaPublicKeyFromParts.h>
#include <testsupport/CardKeyStorage.h>

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <openssl/sha.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

namespace w = qelwin;
using MinidriverTest::AtOnce;
using MinidriverTest::WithPinDialogsAnswered;

// Widens each char by itself, which is right for ASCII only; the reader and key names must stay
// within it.
std::wstring Wide(const std::string& text)
{
    return std::wstring(text.begin(), text.end());
}

// The modulus and public exponent of a key's public blob.
bool PublicParts(w::NCRYPT_KEY_HANDLE key, std::vector<uint8_t>& modulus, std::vector<uint8_t>& exponent)
{
    // 1024 bytes hold the 24-byte header and both numbers for common key sizes: with a 3-byte
    // exponent, a 2048-bit key takes 24 + 3 + 256 = 283 bytes and a 4096-bit key 539. A larger
    // blob makes the export fail, and the result is false.
    std::vector<uint8_t> blob(1024);
    w::DWORD size = 0;
    if (w::NCryptExportKey(key, 0, w::BCRYPT_PUBLIC_KEY_BLOB, nullptr, blob.data(),
                           static_cast<w::DWORD>(blob.size()), &size, 0) != 0)
        return false;
    // BCRYPT_RSAKEY_BLOB: magic, bits, exponent and modulus lengths, then both, most significant byte first.
    uint32_t header[6];
    if (size < sizeof header)
        return false;
    // Copied out rather than read through a cast pointer, as the byte buffer is no array of
    // uint32_t.
    std::memcpy(header, blob.data(), sizeof header);
    // The lengths come from the blob itself, so they are held against the exported size before the
    // pointers below are formed from them.
    if (header[0] != w::BCRYPT_RSAPUBLIC_MAGIC || size < sizeof header + header[2] + header[3])
        return false;
    const uint8_t* at = blob.data() + sizeof header;
    exponent.assign(at, at + header[2]);
    modulus.assign(at + header[2], at + header[2] + header[3]);
    return true;
}

// Whether `signature` is the key's PKCS #1 v1.5 signature of the SHA-256 `digest`.
bool Verifies(const std::vector<uint8_t>& modulus, const std::vector<uint8_t>& exponent,
              const std::vector<uint8_t>& digest, const std::vector<uint8_t>& signature)
{
    // A key that cannot be built gives a null context, the chain below stops at its first test,
    // and both frees accept null: the answer is then false.
    EVP_PKEY* key = w::RsaPublicKeyFromParts(modulus.data(), modulus.size(), exponent.data(), exponent.size());
    EVP_PKEY_CTX* context = key != nullptr ? EVP_PKEY_CTX_new(key, nullptr) : nullptr;
    // Each call is compared with 1 because OpenSSL reports some failures as negative values, which
    // would count as true. EVP_PKEY_verify takes the finished digest and does not hash again.
    const bool verified = context != nullptr && EVP_PKEY_verify_init(context) == 1 &&
                          EVP_PKEY_CTX_set_rsa_padding(context, RSA_PKCS1_PADDING) == 1 &&
                          EVP_PKEY_CTX_set_signature_md(context, EVP_sha256()) == 1 &&
                          EVP_PKEY_verify(context, signature.data(), signature.size(), digest.data(),
                                          digest.size()) == 1;
    EVP_PKEY_CTX_free(context);
    EVP_PKEY_free(key);
    return verified;
}

// The name with the reader in front, in the form \\.\reader\key, which directs the provider to the
// card in that reader.
std::wstring FullName(const std::string& name)
{
    return Wide("\\\\.\\" + MinidriverTest::Reader() + "\\" + name);
}

// The outcome of one creation. The statuses start at -1, so a step that was not reached reads as
// failed: when creating fails, finalized stays -1.
struct NewKey {
    std::string name;
    w::NCRYPT_KEY_HANDLE handle = 0;
    w::SECURITY_STATUS created = -1;
    w::SECURITY_STATUS finalized = -1;
};

// Asserts nothing itself but leaves both statuses in the key for the test to check afterwards. The
// flags are 0, without overwrite, so a key already holding the name makes the creation fail.
void MakeKey(w::NCRYPT_PROV_HANDLE provider, NewKey& key)
{
    key.created =
        w::NCryptCreatePersistedKey(provider, &key.handle, w::BCRYPT_RSA_ALGORITHM, FullName(key.name).c_str(), 0, 0);
    if (key.created == 0)
        key.finalized = w::NCryptFinalizeKey(key.handle, 0);
}

TEST(CardKeysAtOnce, EachKeyGetsAContainerOfItsOwnNameAndSigns)
{
    ASSERT_TRUE(TestSupport::SetCardKeyStorageModule(QEL_PKCS11_MODULE));
    w::NCRYPT_PROV_HANDLE provider = 0;
    ASSERT_EQ(w::NCryptOpenStorageProvider(&provider, w::MS_SMART_CARD_KEY_STORAGE_PROVIDER, 0), 0);
    NewKey keys[2] = {{"Made at once 1"}, {"Made at once 2"}};

    std::vector<std::function<void()>> creations;
    // Each creation writes to its own element of keys only, so the two share no result; the
    // provider handle is common to both.
    for (NewKey& key : keys)
        creations.push_back([&key, provider] { MakeKey(provider, key); });
    AtOnce(creations);

    std::vector<uint8_t> digest(32);
    SHA256(reinterpret_cast<const unsigned char*>("made at once"), 12, digest.data());
    std::vector<std::vector<uint8_t>> moduli;
    for (NewKey& key : keys) {
        SCOPED_TRACE(key.name);
        const std::u16string container(key.name.begin(), key.name.end());
        ASSERT_EQ(key.created, 0);
        EXPECT_EQ(key.finalized, 0);
        std::vector<uint8_t> modulus, exponent;
        ASSERT_TRUE(PublicParts(key.handle, modulus, exponent));
        // The container of the key's name holds the key its handle has.
        EXPECT_EQ(ContainerKeyModulus(container), modulus)
            << "the container of that name holds another key, or there is none";
        moduli.push_back(modulus);

        w::BCRYPT_PKCS1_PADDING_INFO pkcs1{L"SHA256"};
        std::vector<uint8_t> signature(512);
        w::DWORD size = 0;
        w::SECURITY_STATUS signed_ = -1;
        WithPinDialogsAnswered([&] {
            signed_ = w::NCryptSignHash(key.handle, &pkcs1, digest.data(), 32, signature.data(),
                                        static_cast<w::DWORD>(signature.size()), &size, w::NCRYPT_PAD_PKCS1_FLAG);
        });
        EXPECT_EQ(signed_, 0);
        // Cut to the length really written, for example 256 of the 512 bytes for a 2048-bit key.
        // After a failed signing it is empty, which cannot verify.
        signature.resize(signed_ == 0 ? size : 0);
        EXPECT_TRUE(Verifies(modulus, exponent, digest, signature));
    }
    // Both entries exist here, since a failed ASSERT in the loop would have ended the test.
    EXPECT_NE(moduli[0], moduli[1]);

    for (NewKey& key : keys) {
        const std::u16string container(key.name.begin(), key.name.end());
        // Takes the key off the card again, so that its name is free for a later run.
        if (key.finalized == 0 && !ContainerKeyModulus(container).empty())
            WithPinDialogsAnswered([&container] { RemoveContainer(container); });
        w::NCryptFreeObject(key.handle);
    }
    w::NCryptFreeObject(provider);
}

} // namespace
