// The CNG wrapper on the smart-card key storage provider over our PKCS#11
// module, on the simulated card behind a private pcscd: with the card in
// use, the keys listed are the card's, and the card number is the token's
// serial, both as pkcs11-tool shows them; on a full card a new key is
// refused when it is finalised. The CNG provider finds the card through the
// smart-card database and makes its keys there.
#include "CardTypeRegistration.h"

#include "pki2/CNGApi.h"
#include "pki2/CardIdentifier.h"
#include "pki2/KeyFlags.h"
#include "pki2/PrivateKeyCNG.h"
#include "pki2/ProviderCNG.h"
#include "pki2/QelPKI2Exception.h"
#include "pki2/UnfinishedKey.h"

#include <platform/CardPinPrompt.h>
#include <platform/NCrypt.h>
#include <platform/Registry.h>

#include "CardProgramFolder.h"
#include "Pkcs11ToolOutput.h"

#include <cardsim/CardProfile.h>

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>

#include <fcntl.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

using namespace QelPKI2Lib;

namespace {

// Serves both routes to the card: pkcs11-tool gets it on its command line, and the CNG side gets
// it through the PIN prompt callback, so both log in to the same token.
const char kPin[] = "123456";

// Each test drives one card by two routes, CNG calls and pkcs11-tool, and compares what they show.
// TearDown removes only the program folder, so a test that puts a key on the card deletes it
// itself before it ends.
class CngCardTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_folder = CardProgramFolder::Make("qel-cngcard");
        ASSERT_FALSE(m_folder.empty());
        // Checked before use because building a std::string from a null pointer is undefined. A
        // failed assertion here makes gtest skip the test body, while TearDown still runs.
        const char* reader = std::getenv("CARDSIM_READER_1");
        ASSERT_NE(reader, nullptr);
        // pcscd appends two numbers to the reader's configured name, so a reader "Foo" is seen by
        // clients as "Foo 00 00". The CNG calls need this full form to match.
        m_reader = std::string(reader) + " 00 00";
    }
    void TearDown() override { CardProgramFolder::Remove(m_folder); }

    std::string m_folder;
    std::string m_reader;
};

TEST_F(CngCardTest, KeysOfTheCardInUseAndItsNumber)
{
    // The key is made outside CNG, so finding it below shows that the listing is read from the
    // card and not remembered from a CNG call. The id is what the last step deletes it by.
    Pkcs11Tool(m_folder, {"--login", "--pin", kPin, "--keypairgen", "--key-type", "rsa:2048", "--label",
                          "CNG card key", "--id", "4e01"});
    const std::vector<std::string> labels =
        Fields(Pkcs11Tool(m_folder, {"--login", "--pin", kPin, "--list-objects", "--type", "privkey"}), "label");
    // Without this check the comparison below could succeed on two empty sets.
    ASSERT_FALSE(labels.empty());

    CNGApi api(qelwin::MS_SMART_CARD_KEY_STORAGE_PROVIDER);
    // Widens the name character by character, which is right only while the reader name is plain
    // ASCII.
    const CNGApi::WString reader(std::wstring(m_reader.begin(), m_reader.end()));
    CardIdentifier card(qelwin::MS_SMART_CARD_KEY_STORAGE_PROVIDER, L"card", reader);
    // The CardIdentifier is a local declared after api and is destroyed before it, so RemoveCard
    // is called at the end while both still exist.
    api.UseCard(&card);
    // A set drops the order of the keys, which the two routes need not share. It also folds equal
    // names, so this comparison alone does not count duplicates.
    std::set<std::string> listed;
    for (const CNGApi::KeyInfo& info : api.EnumerateKeys(0))
        listed.insert(std::string(info.name.begin(), info.name.end()));
    EXPECT_EQ(listed, std::set<std::string>(labels.begin(), labels.end()));
    EXPECT_EQ(listed.count("CNG card key"), 1u);

    const std::vector<std::string> serials = Fields(Pkcs11Tool(m_folder, {"-L"}), "serial num");
    // Exactly one serial means one token is present, so serials[0] must belong to the card in this
    // reader.
    ASSERT_EQ(serials.size(), 1u);
    const CNGApi::WString number = api.GetCardNumber(reader);
    EXPECT_EQ(std::string(number.begin(), number.end()), serials[0]);

    // Another reader has no keys.
    CardIdentifier elsewhere(qelwin::MS_SMART_CARD_KEY_STORAGE_PROVIDER, L"card", L"No Such Reader 00 00");
    // The second UseCard takes over from the first with no RemoveCard between them. An unknown
    // reader is expected to give an empty list, not an exception.
    api.UseCard(&elsewhere);
    EXPECT_TRUE(api.EnumerateKeys(0).empty());
    api.RemoveCard();
    Pkcs11Tool(m_folder, {"--login", "--pin", kPin, "--delete-object", "--type", "privkey", "--id", "4e01"});
}

// A key the card makes through the key storage provider signs; the token's
// key pair is removed again with pkcs11-tool.
TEST_F(CngCardTest, NewKeyMadeByTheCardSigns)
{
    // Answers the PIN request in place of a user; returning true means that a PIN was supplied.
    // The prompt is set through a free function and not on the api object, hence the reset to
    // nullptr at the end.
    qelwin::SetCardPinPrompt([](const std::string&, std::string& pin) {
        pin = kPin;
        return true;
    });
    CNGApi api(qelwin::MS_SMART_CARD_KEY_STORAGE_PROVIDER);
    const CNGApi::WString reader(std::wstring(m_reader.begin(), m_reader.end()));
    CardIdentifier card(qelwin::MS_SMART_CARD_KEY_STORAGE_PROVIDER, L"card", reader);
    api.UseCard(&card);
    std::unique_ptr<UnfinishedKey> unfinished = api.CreatePersistedKey(L"RSA", L"New CNG card key", 0, 0);
    ASSERT_NE(unfinished, nullptr);
    // The length has to be set between creation and FinalizeKey, because finalising is what
    // generates the key.
    unfinished->SetKeyLength(1024);
    std::shared_ptr<PrivateKeyCNG> key;
    try {
        key = unfinished->FinalizeKey(0x01);
    } catch (const QelPKI2Exception& e) {
        const std::wstring text = e.ToString();
        // FAIL leaves the test at once, so the null key is not used below, and the exception's
        // text reaches the test log.
        FAIL() << std::string(text.begin(), text.end());
    }
    ASSERT_NE(key, nullptr);
    // SignData takes a finished digest, so 32 arbitrary bytes serve as a SHA-256 value. The length
    // matters: a digest of another size would not fit the hash named on both sides.
    IPrivateKey::Bytes digest(32, 0x5A);
    IPrivateKey::Bytes signature;
    key->SignData("Sha256", 1, digest, signature);
    EVP_PKEY* publicKey = key->GetPublicEVP_PKEY();
    ASSERT_NE(publicKey, nullptr);
    EXPECT_EQ(EVP_PKEY_get_bits(publicKey), 1024);
    EVP_PKEY_CTX* context = EVP_PKEY_CTX_new(publicKey, nullptr);
    ASSERT_EQ(EVP_PKEY_verify_init(context), 1);
    // Padding and digest can be set only after EVP_PKEY_verify_init. They must mirror the SignData
    // call: its 1 is the value of RSA_PKCS1_PADDING, and its "Sha256" is EVP_sha256.
    EVP_PKEY_CTX_set_rsa_padding(context, RSA_PKCS1_PADDING);
    EVP_PKEY_CTX_set_signature_md(context, EVP_sha256());
    EXPECT_EQ(EVP_PKEY_verify(context, signature.data(), signature.size(), digest.data(), digest.size()), 1);
    EVP_PKEY_CTX_free(context);
    EVP_PKEY_free(publicKey);
    qelwin::SetCardPinPrompt(nullptr);
    api.RemoveCard();
    // The card holds the two halves as separate objects under one label, so each type needs its
    // own deletion.
    for (const char* type : {"privkey", "pubkey"})
        Pkcs11Tool(m_folder, {"--login", "--pin", kPin, "--delete-object", "--type", type, "--label", "New CNG card key"});
}

// The provider of the smart-card KSP finds the card of the registered type
// in its reader; a key it generates there is one of the token's objects.
TEST_F(CngCardTest, ProviderFindsTheCardAndGeneratesAKeyOnIt)
{
    const wchar_t kCardKsp[] = L"Microsoft Smart Card Key Storage Provider";
    // Ties the simulated card's ATR to the key storage provider's name, so it has to come before
    // GetCards, which is expected to find the card by its type.
    PKI2Test::RegisterCardType("Qel CNG Test Card", CardSim::CardProfile::ForType(2).atr, nullptr,
                               "Microsoft Smart Card Key Storage Provider");
    qelwin::SetCardPinPrompt([](const std::string&, std::string& pin) {
        pin = kPin;
        return true;
    });
    ProviderCNG provider(kCardKsp);
    std::vector<std::unique_ptr<CardIdentifier>> cards = provider.GetCards(L"");
    ASSERT_EQ(cards.size(), 1u);
    EXPECT_EQ(cards[0]->GetReaderName(), std::wstring(m_reader.begin(), m_reader.end()));
    EXPECT_EQ(cards[0]->GetProviderName(), std::wstring(kCardKsp));
    EXPECT_EQ(provider.GetCards(std::wstring(m_reader.begin(), m_reader.end())).size(), 1u);
    provider.SetCard(cards[0]);

    std::shared_ptr<IPrivateKey> key;
    try {
        key = provider.GenerateKeyRSA(1024, L"Provider card key", SignDecrypt, nullptr);
    } catch (const QelPKI2Exception& e) {
        const std::wstring text = e.ToString();
        // Unlike FAIL, this records the failure and goes on, so the prompt is still reset and the
        // objects are still deleted.
        ADD_FAILURE() << std::string(text.begin(), text.end());
    }
    qelwin::SetCardPinPrompt(nullptr);
    EXPECT_NE(key, nullptr);
    // The kind of each object labelled so, from its block's first line.
    const std::string listing = Pkcs11Tool(m_folder, {"--login", "--pin", kPin, "--list-objects"});
    // A multiset keeps duplicates, so a second private key under the same label would make the
    // comparison fail.
    std::multiset<std::string> kinds;
    for (size_t at = 0; at < listing.size();) {
        size_t end = at;
        // Moves end to the newline that closes the object's block: a next line starting with a
        // space still belongs to it. In "A; x\n  label: k\nB; y" the newline at 4 is passed over,
        // the one at 15 ends the block, and the next starts at 16. The size test comes first so
        // that listing is not read past its end.
        do
            end = listing.find('\n', end + 1);
        while (end != std::string::npos && end + 1 < listing.size() && listing[end + 1] == ' ');
        const std::string block = listing.substr(at, end == std::string::npos ? std::string::npos : end - at);
        const std::vector<std::string> labels = Fields(block, "label");
        if (!labels.empty() && labels[0] == "Provider card key")
            kinds.insert(block.substr(0, block.find(';')));
        // When the last block has no closing newline, at is set to the full size, which ends the
        // loop.
        at = end == std::string::npos ? listing.size() : end + 1;
    }
    EXPECT_EQ(kinds, (std::multiset<std::string>{"Private Key Object", "Public Key Object"})) << listing;
    // Releases the key while the provider still has its card, and before pkcs11-tool deletes the
    // objects behind it.
    key.reset();
    provider.RemoveCard();
    for (const char* type : {"privkey", "pubkey"})
        Pkcs11Tool(m_folder, {"--login", "--pin", kPin, "--delete-object", "--type", type, "--label", "Provider card key"});
}

// Run on a card whose memory is full (the harness's memory fault).
TEST_F(CngCardTest, FullCardRefusesTheKeyWhenItIsFinalised)
{
    // The PIN is supplied so that the refusal comes from the full memory and not from a failed
    // login.
    qelwin::SetCardPinPrompt([](const std::string&, std::string& pin) {
        pin = kPin;
        return true;
    });
    CNGApi api(qelwin::MS_SMART_CARD_KEY_STORAGE_PROVIDER);
    const CNGApi::WString reader(std::wstring(m_reader.begin(), m_reader.end()));
    CardIdentifier card(qelwin::MS_SMART_CARD_KEY_STORAGE_PROVIDER, L"card", reader);
    api.UseCard(&card);
    // Creating the key and setting its length must succeed even on a full card; only finalising
    // needs room there.
    std::unique_ptr<UnfinishedKey> key = api.CreatePersistedKey(L"RSA", L"Full card key", 0, 0);
    ASSERT_NE(key, nullptr);
    key->SetKeyLength(1024);
    try {
        key->FinalizeKey(0x01);
        ADD_FAILURE() << "no exception";
    } catch (const QelPKI2Exception& e) {
        EXPECT_EQ(e.GetErrorNumber(), 229);
        // The code has its top bit set and would be negative as a signed 32-bit number, hence the
        // cast before comparing.
        EXPECT_EQ(static_cast<uint32_t>(e.GetSystemErrorNum()), 0x80100006u) << "SCARD_E_NO_MEMORY";
    }
    qelwin::SetCardPinPrompt(nullptr);
    api.RemoveCard();
}

} // namespace
