// Two keys made at once by the smart-card key storage provider on the
// simulated Starcos 3.7 card that the authority's minidriver serves. Each
// creation reads the minidriver's container map before the minidriver asks
// for the PIN at its own dialog; the dialogs are answered only once both
// creations have asked, so both have read the same map by then, and the
// second asked while the first waited. Each key must still get a container
// of its own name, and sign.
#include "MinidriverCardSteps.h"

#include <platform/NCrypt.h>
#include <platform/RsaPublicKeyFromParts.h>
#include <testsupport/CardKeyStorage.h>
#include <testsupport/ModuleDialogs.h>

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <openssl/sha.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace w = qelwin;
using Clock = std::chrono::steady_clock;

const char kPin[] = "123456";

std::wstring Wide(const std::string& text)
{
    return std::wstring(text.begin(), text.end());
}

// Answers the minidriver's PIN dialogs with the user PIN (not remembered)
// until `done`, or for at most two minutes.
void AnswerPinDialogsUntil(const std::function<bool()>& done)
{
    const Clock::time_point end = Clock::now() + std::chrono::minutes(2);
    while (!done() && Clock::now() < end) {
        const TestSupport::ShownDialog dialog = TestSupport::ShownDialogNow();
        if (dialog.kind == TestSupport::ShownDialog::PinDialog) {
            TestSupport::EnterPins(dialog, {kPin}, {false});
            TestSupport::WaitGone(dialog);
        } else if (dialog.kind != TestSupport::ShownDialog::None) {
            ADD_FAILURE() << "an unexpected window: " << dialog.title << ": " << dialog.text;
            TestSupport::Cancel(dialog);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(done()) << "the calls did not end";
}

bool Ready(const std::future<void>& call)
{
    return call.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

void WaitUntil(const std::function<bool()>& done)
{
    for (const Clock::time_point end = Clock::now() + std::chrono::minutes(1); !done() && Clock::now() < end;)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

// Runs `call` on a thread of its own while the PIN dialogs it brings are answered.
void WithPinDialogsAnswered(const std::function<void()>& call)
{
    std::future<void> running = std::async(std::launch::async, call);
    AnswerPinDialogsUntil([&running] { return Ready(running); });
    running.get();
}

// The modulus and public exponent of a key's public blob.
bool PublicParts(w::NCRYPT_KEY_HANDLE key, std::vector<uint8_t>& modulus, std::vector<uint8_t>& exponent)
{
    std::vector<uint8_t> blob(1024);
    w::DWORD size = 0;
    if (w::NCryptExportKey(key, 0, w::BCRYPT_PUBLIC_KEY_BLOB, nullptr, blob.data(),
                           static_cast<w::DWORD>(blob.size()), &size, 0) != 0)
        return false;
    // BCRYPT_RSAKEY_BLOB: magic, bits, exponent and modulus lengths, then both, most significant byte first.
    uint32_t header[6];
    if (size < sizeof header)
        return false;
    std::memcpy(header, blob.data(), sizeof header);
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
    EVP_PKEY* key = w::RsaPublicKeyFromParts(modulus.data(), modulus.size(), exponent.data(), exponent.size());
    EVP_PKEY_CTX* context = key != nullptr ? EVP_PKEY_CTX_new(key, nullptr) : nullptr;
    const bool verified = context != nullptr && EVP_PKEY_verify_init(context) == 1 &&
                          EVP_PKEY_CTX_set_rsa_padding(context, RSA_PKCS1_PADDING) == 1 &&
                          EVP_PKEY_CTX_set_signature_md(context, EVP_sha256()) == 1 &&
                          EVP_PKEY_verify(context, signature.data(), signature.size(), digest.data(),
                                          digest.size()) == 1;
    EVP_PKEY_CTX_free(context);
    EVP_PKEY_free(key);
    return verified;
}

struct NewKey {
    std::string name;
    w::NCRYPT_KEY_HANDLE handle = 0;
    w::SECURITY_STATUS created = -1;
    w::SECURITY_STATUS finalized = -1;
};

TEST(CardKeysAtOnce, EachKeyGetsAContainerOfItsOwnNameAndSigns)
{
    ASSERT_TRUE(TestSupport::SetCardKeyStorageModule(QEL_PKCS11_MODULE));
    w::NCRYPT_PROV_HANDLE provider = 0;
    ASSERT_EQ(w::NCryptOpenStorageProvider(&provider, w::MS_SMART_CARD_KEY_STORAGE_PROVIDER, 0), 0);
    NewKey keys[2] = {{"Made at once 1"}, {"Made at once 2"}};

    std::vector<std::future<void>> creations;
    for (NewKey& key : keys) {
        const size_t asked = MinidriverPinRequests();
        creations.push_back(std::async(std::launch::async, [&key, provider] {
            const std::wstring fullName = Wide("\\\\.\\" + MinidriverTest::Reader() + "\\" + key.name);
            key.created =
                w::NCryptCreatePersistedKey(provider, &key.handle, w::BCRYPT_RSA_ALGORITHM, fullName.c_str(), 0, 0);
            if (key.created == 0)
                key.finalized = w::NCryptFinalizeKey(key.handle, 0);
        }));
        // The creation has read the map once the minidriver asked for the
        // PIN; the next one starts when a PIN dialog is up, the card idle
        // meanwhile (a PIN the minidriver still remembers from another test
        // asks nothing).
        WaitUntil([&] {
            return Ready(creations.back()) ||
                   (MinidriverPinRequests() > asked &&
                    TestSupport::ShownDialogNow().kind == TestSupport::ShownDialog::PinDialog);
        });
    }
    const auto ended = [&creations] { return Ready(creations[0]) && Ready(creations[1]); };
    AnswerPinDialogsUntil(ended);
    for (std::future<void>& creation : creations)
        creation.get();

    std::vector<uint8_t> digest(32);
    SHA256(reinterpret_cast<const unsigned char*>("made at once"), 12, digest.data());
    std::vector<std::vector<uint8_t>> moduli;
    for (NewKey& key : keys) {
        SCOPED_TRACE(key.name);
        ASSERT_EQ(key.created, 0);
        EXPECT_EQ(key.finalized, 0);
        std::vector<uint8_t> modulus, exponent;
        ASSERT_TRUE(PublicParts(key.handle, modulus, exponent));
        // The container of the key's name holds the key its handle has.
        EXPECT_EQ(ContainerKeyModulus(std::u16string(key.name.begin(), key.name.end())), modulus) << "the container of that name holds another key, or there is none";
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
        signature.resize(signed_ == 0 ? size : 0);
        EXPECT_TRUE(Verifies(modulus, exponent, digest, signature));
    }
    EXPECT_NE(moduli[0], moduli[1]);

    for (NewKey& key : keys) {
        if (key.finalized == 0 && !ContainerKeyModulus(std::u16string(key.name.begin(), key.name.end())).empty())
            WithPinDialogsAnswered([&key] { RemoveContainer(std::u16string(key.name.begin(), key.name.end())); });
        w::NCryptFreeObject(key.handle);
    }
    w::NCryptFreeObject(provider);
}

} // namespace
