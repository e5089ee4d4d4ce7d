// The card PIN of the smart-card key storage provider over our PKCS#11
// module on the simulated Starcos 3.7 card behind a private pcscd: a PIN a
// caller sets is checked then, and one the card refused is not presented
// again.
#include <platform/NCrypt.h>

#include "CardPinCard.h"

#include <openssl/sha.h>

namespace {

using namespace cardpin;

using CardPinKspTest = CardPinCard;

// The same on the key storage provider, for its "SmartCardPin" and a key's
// PIN: signatures never present a PIN the card refused.
TEST_F(CardPinKspTest, AWrongPinSetOnTheKeyStorageIsTriedOnce)
{
    const size_t before = WrongVerifies();
    qelwin::NCRYPT_PROV_HANDLE provider = 0;
    ASSERT_EQ(qelwin::NCryptOpenStorageProvider(&provider, qelwin::MS_SMART_CARD_KEY_STORAGE_PROVIDER, 0), 0);
    const std::vector<uint8_t> wrong = Utf16(kWrongPin);
    EXPECT_EQ(qelwin::NCryptSetProperty(provider, qelwin::NCRYPT_PIN_PROPERTY, wrong.data(),
                                        static_cast<qelwin::DWORD>(wrong.size()), 0),
              qelwin::SCARD_W_WRONG_CHV);
    qelwin::NCRYPT_KEY_HANDLE key = 0;
    ASSERT_EQ(qelwin::NCryptOpenKey(provider, &key, L"PIN card key", qelwin::AT_KEYEXCHANGE, 0), 0);
    EXPECT_EQ(qelwin::NCryptSetProperty(key, qelwin::NCRYPT_PIN_PROPERTY, wrong.data(),
                                        static_cast<qelwin::DWORD>(wrong.size()), 0),
              qelwin::SCARD_W_WRONG_CHV);
    std::vector<uint8_t> digest(SHA256_DIGEST_LENGTH);
    SHA256(reinterpret_cast<const unsigned char*>("card"), 4, digest.data());
    qelwin::BCRYPT_PKCS1_PADDING_INFO pkcs1 = {L"SHA256"};
    for (int i = 0; i < 4; ++i) {
        std::vector<uint8_t> signature(512);
        qelwin::DWORD size = 0;
        EXPECT_NE(qelwin::NCryptSignHash(key, &pkcs1, digest.data(), static_cast<qelwin::DWORD>(digest.size()),
                                         signature.data(), static_cast<qelwin::DWORD>(signature.size()), &size,
                                         qelwin::NCRYPT_PAD_PKCS1_FLAG | qelwin::NCRYPT_SILENT_FLAG),
                  0);
    }
    EXPECT_LE(WrongVerifies(), before + 1);
    qelwin::NCryptFreeObject(key);
    qelwin::NCryptFreeObject(provider);
}

} // namespace
