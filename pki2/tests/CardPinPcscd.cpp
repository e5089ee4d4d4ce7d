// The card PIN of the card CSP over our PKCS#11 module on the simulated
// Starcos 3.7 card behind a private pcscd, whose tries are counted: a PIN a
// caller sets is checked then, a PIN the card refused is not presented
// again, and a kept PIN goes with its card.
#include <platform/CertContext.h>
#include <platform/CryptoApiProvider.h>
#include <platform/LastError.h>
#include <platform/WinError.h>

#include "CardPinCard.h"

#include <set>

namespace {

using namespace cardpin;

[[maybe_unused]] auto* const g_card = ::testing::AddGlobalTestEnvironment(new CardPinCardEnvironment);

class CardPinTest : public CardPinCard {
protected:
    // The card CSP's context of the key, silent: it never asks for a PIN.
    static bool Acquire(qelwin::HCRYPTPROV& provider, qelwin::HCRYPTKEY& key)
    {
        return qelwin::CryptAcquireContextA(&provider, kLabel, "TarnelCSP", qelwin::PROV_RSA_FULL,
                                            qelwin::CRYPT_SILENT) &&
               (qelwin::CryptGetUserKey(provider, qelwin::AT_KEYEXCHANGE, &key) ||
                qelwin::CryptGetUserKey(provider, qelwin::AT_SIGNATURE, &key));
    }

    // Writes of the key's certificate that the context cannot make: each
    // fails with the wrong-PIN or card-removed code.
    static void WritesFail(qelwin::HCRYPTKEY key, int count)
    {
        const std::vector<uint8_t> certificate = FileBytes(Folder() + "/card.der");
        const std::set<uint32_t> expected = {static_cast<uint32_t>(qelwin::SCARD_E_INVALID_CHV),
                                             static_cast<uint32_t>(qelwin::SCARD_W_REMOVED_CARD)};
        for (int i = 0; i < count; ++i) {
            EXPECT_FALSE(qelwin::CryptSetKeyParam(key, qelwin::KP_CERTIFICATE, certificate.data(), 0));
            EXPECT_EQ(expected.count(qelwin::GetLastError()), 1u) << "write " << i << ": " << std::hex
                                                                  << qelwin::GetLastError();
        }
    }

};

// A context keeps the right PIN; another program changes it and the card is
// pulled and put back: the context's writes fail without presenting the
// old PIN more than once, and the new PIN still logs in.
TEST_F(CardPinTest, AKeptPinGoesWithItsCard)
{
    qelwin::HCRYPTPROV provider = 0;
    qelwin::HCRYPTKEY key = 0;
    ASSERT_TRUE(Acquire(provider, key));
    ASSERT_TRUE(qelwin::CryptSetProvParam(provider, qelwin::PP_SIGNATURE_PIN,
                                          reinterpret_cast<const qelwin::BYTE*>(kPin), 0))
        << std::hex << qelwin::GetLastError();
    const std::vector<uint8_t> certificate = FileBytes(Folder() + "/card.der");
    EXPECT_TRUE(qelwin::CryptSetKeyParam(key, qelwin::KP_CERTIFICATE, certificate.data(), 0))
        << std::hex << qelwin::GetLastError();

    Pkcs11Tool(Folder(), {"--login", "--pin", kPin, "--change-pin", "--new-pin", kNewPin});
    m_changed = true;
    ASSERT_EQ(PullAndPutBack(), 0);
    const size_t before = WrongVerifies();
    WritesFail(key, 4);
    EXPECT_LE(WrongVerifies(), before + 1);
    qelwin::CryptDestroyKey(key);
    qelwin::CryptReleaseContext(provider, 0);
    Pkcs11Tool(Folder(), {"--login", "--pin", kNewPin, "--list-objects", "--type", "privkey"});
}

// A wrong PIN set on a CSP context is refused then, and nothing presents it
// again: the card's tries drop by one at most.
TEST_F(CardPinTest, AWrongPinSetOnTheCspIsTriedOnce)
{
    const size_t before = WrongVerifies();
    qelwin::HCRYPTPROV provider = 0;
    qelwin::HCRYPTKEY key = 0;
    ASSERT_TRUE(Acquire(provider, key));
    EXPECT_FALSE(qelwin::CryptSetProvParam(provider, qelwin::PP_SIGNATURE_PIN,
                                           reinterpret_cast<const qelwin::BYTE*>(kWrongPin), 0));
    EXPECT_EQ(qelwin::GetLastError(), static_cast<uint32_t>(qelwin::SCARD_E_INVALID_CHV));
    // With a try gone the card has few left: a PIN set now is not tried.
    EXPECT_FALSE(qelwin::CryptSetProvParam(provider, qelwin::PP_KEYEXCHANGE_PIN,
                                           reinterpret_cast<const qelwin::BYTE*>(kWrongPin), 0));
    const std::vector<uint8_t> certificate = FileBytes(Folder() + "/card.der");
    for (int i = 0; i < 4; ++i)
        EXPECT_FALSE(qelwin::CryptSetKeyParam(key, qelwin::KP_CERTIFICATE, certificate.data(), 0));
    EXPECT_LE(WrongVerifies(), before + 1);
    qelwin::CryptDestroyKey(key);
    qelwin::CryptReleaseContext(provider, 0);
}

} // namespace
