// A PIN set on the smart-card key storage provider belongs to the card it
// was checked on: two simulated Starcos 3.7 cards in two readers behind a
// private pcscd, of different PINs, and a module in front of ours that does
// not report a low count of tries (so that nothing but the PIN's own token
// keeps it from another card). The PIN of card A, set on a handle bound to
// A's reader, is never presented to card B, however often it is set again.
#include <platform/NCrypt.h>

#include "CardPinCard.h"

#include <openssl/sha.h>

namespace {

using namespace cardpin;

const char kPinA[] = "111111";
const char kKeyB[] = "Card B key";

std::wstring Wide(const std::string& ascii) { return std::wstring(ascii.begin(), ascii.end()); }

std::string Reader(int n) { return Env(("CARDSIM_READER_" + std::to_string(n)).c_str()) + " 00 00"; }

qelwin::SECURITY_STATUS SetProperty(qelwin::NCRYPT_HANDLE handle, const wchar_t* property, const std::string& text)
{
    const std::vector<uint8_t> value = Utf16(text);
    return qelwin::NCryptSetProperty(handle, property, value.data(),
                                     static_cast<qelwin::DWORD>(value.size()), 0);
}

qelwin::SECURITY_STATUS SilentSignature(qelwin::NCRYPT_KEY_HANDLE key)
{
    std::vector<uint8_t> digest(SHA256_DIGEST_LENGTH);
    SHA256(reinterpret_cast<const unsigned char*>("round"), 5, digest.data());
    qelwin::BCRYPT_PKCS1_PADDING_INFO pkcs1 = {L"SHA256"};
    std::vector<uint8_t> signature(512);
    qelwin::DWORD size = 0;
    return qelwin::NCryptSignHash(key, &pkcs1, digest.data(), static_cast<qelwin::DWORD>(digest.size()),
                                  signature.data(), static_cast<qelwin::DWORD>(signature.size()), &size,
                                  qelwin::NCRYPT_PAD_PKCS1_FLAG | qelwin::NCRYPT_SILENT_FLAG);
}

class CardPinTwoCardsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_folder = MakeCardFolder("qel-cardpin-two");
        ASSERT_FALSE(m_folder.empty());
        // Card A gets a PIN of its own; card B a key.
        Pkcs11Tool(m_folder, {"--slot-description", Reader(1), "--login", "--pin", kPin, "--change-pin",
                              "--new-pin", kPinA});
        Pkcs11Tool(m_folder, {"--slot-description", Reader(2), "--login", "--pin", kPin, "--keypairgen",
                              "--key-type", "rsa:2048", "--label", kKeyB, "--id", "5d0b", "--usage-sign",
                              "--usage-decrypt"});
        // The providers reach our module through one that hides the low count.
        setenv("QEL_LYING_PKCS11_TARGET", QEL_PKCS11_MODULE, 1);
        setenv("QEL_LYING_PKCS11", "pin-count-hidden", 1);
        ASSERT_TRUE(TestSupport::SetCardKeyStorageModule(QEL_LYING_PKCS11));
    }
    void TearDown() override { CardProgramFolder::Remove(m_folder); }

    std::string m_folder;
};

// As a signing host does: each round sets A's PIN on the handle bound to A
// (it is right there) and signs silently with B's key. No round presents
// A's PIN to B, B's tries are all left, and B's own PIN still logs in.
TEST_F(CardPinTwoCardsTest, APinCheckedOnOneCardIsNeverPresentedToAnother)
{
    const size_t before = ReadVerifies(Env("CARDSIM_LOG_2"), 0).lines;
    qelwin::NCRYPT_PROV_HANDLE provider = 0;
    ASSERT_EQ(qelwin::NCryptOpenStorageProvider(&provider, qelwin::MS_SMART_CARD_KEY_STORAGE_PROVIDER, 0), 0);
    ASSERT_EQ(SetProperty(provider, qelwin::NCRYPT_READER_PROPERTY, Reader(1)), 0);
    const std::wstring keyName = L"\\\\.\\" + Wide(Reader(2)) + L"\\" + Wide(kKeyB);
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        EXPECT_EQ(SetProperty(provider, qelwin::NCRYPT_PIN_PROPERTY, kPinA), 0);
        qelwin::NCRYPT_KEY_HANDLE key = 0;
        ASSERT_EQ(qelwin::NCryptOpenKey(provider, &key, keyName.c_str(), qelwin::AT_KEYEXCHANGE, 0), 0);
        EXPECT_EQ(SilentSignature(key), qelwin::NTE_SILENT_CONTEXT);
        qelwin::NCryptFreeObject(key);
    }
    const Verifies onB = ReadVerifies(Env("CARDSIM_LOG_2"), before);
    EXPECT_EQ(onB.withPin, 0u);
    EXPECT_EQ(onB.wrong, 0u);
    // B's key with B's PIN signs: the rounds failed for the PIN alone.
    qelwin::NCRYPT_KEY_HANDLE key = 0;
    ASSERT_EQ(qelwin::NCryptOpenKey(provider, &key, keyName.c_str(), qelwin::AT_KEYEXCHANGE, 0), 0);
    EXPECT_EQ(SetProperty(key, qelwin::NCRYPT_PIN_PROPERTY, kPin), 0);
    EXPECT_EQ(SilentSignature(key), 0);
    qelwin::NCryptFreeObject(key);
    qelwin::NCryptFreeObject(provider);
    EXPECT_EQ(ReadVerifies(Env("CARDSIM_LOG_2"), before).wrong, 0u);
}

} // namespace
