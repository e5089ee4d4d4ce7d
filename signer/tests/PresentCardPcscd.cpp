// The provider of a present card over a private pcscd: no reader at all, a
// reader without a card, and a card registered under one of the maker's
// card types and under another one.
#include <gtest/gtest.h>

#include "testsupport/CardKeyStorage.h"
#include "RegistrySandbox.h"
#include "platform/Registry.h"
#include "platform/SmartCardDatabase.h"
#include "signer/certificates/TSCard.h"
#include "signer/TResource.h"
#include "signer/TSigner.h"

namespace {

uint32_t PresentCardCode() {
    RegistrySandbox sandbox;
    TResource::GetInstance()->SetLanguage(2);
    TSigner engine;
    std::string name = "kept";
    EXPECT_FALSE(engine.SetPresentCardCSP(name));
    EXPECT_EQ(name, "kept");
    return engine.GetLastErrorNumber();
}

TEST(PresentCard, NoReader) { EXPECT_EQ(PresentCardCode(), 5003u); }

TEST(PresentCard, EmptyReader) { EXPECT_EQ(PresentCardCode(), 5009u); }

// A card type of the machine's smart-card database for that ATR.
void RegisterCard(const std::string& name, const std::vector<uint8_t>& atr, const std::string& provider) {
    qelwin::HKEY key = nullptr;
    const std::string path = std::string(qelwin::kSmartCardDatabaseKey) + "\\" + name;
    ASSERT_EQ(qelwin::RegCreateKeyExA(qelwin::HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, qelwin::KEY_ALL_ACCESS,
                                      nullptr, &key, nullptr),
              0);
    ASSERT_EQ(qelwin::RegSetValueExA(key, "ATR", 0, qelwin::REG_BINARY, atr.data(), static_cast<qelwin::DWORD>(atr.size())),
              0);
    ASSERT_EQ(qelwin::RegSetValueExA(key, "Crypto Provider", 0, qelwin::REG_SZ,
                                     reinterpret_cast<const qelwin::BYTE*>(provider.c_str()),
                                     static_cast<qelwin::DWORD>(provider.size() + 1)),
              0);
    qelwin::RegCloseKey(key);
}

TEST(PresentCard, MakersCardTypeFirst) {
    RegistrySandbox sandbox;
    TResource::GetInstance()->SetLanguage(2);
    TSCard card;
    std::vector<TSCardReader> readers;
    ASSERT_TRUE(card.GetReaders(readers));
    bool anyPresent = false;
    ASSERT_TRUE(card.UpdateStatus(readers, anyPresent, 0));
    ASSERT_TRUE(anyPresent);
    std::vector<uint8_t> atr;
    for (const TSCardReader& reader : readers)
        if (reader.cardPresent != 0)
            atr = reader.atr;
    const std::string maker = "Microsoft Enhanced RSA and AES Cryptographic Provider";
    RegisterCard("Another Card", atr, "Microsoft Strong Cryptographic Provider");
    RegisterCard("Qel Starcos 3", atr, maker);
    TSigner engine;
    std::string name;
    ASSERT_TRUE(engine.SetPresentCardCSP(name)) << engine.GetLastErrorNumber();
    EXPECT_EQ(name, maker);
    std::string current;
    engine.GetCurrentCSP(current);
    EXPECT_EQ(current, maker);
}

} // namespace

namespace {

// The smart-card base provider that cannot be set names the maker's
// provider when the reader's card is of one of the maker's types.
TEST(PresentCard, BaseProviderCodeByTheCardInTheReader) {
    RegistrySandbox sandbox;
    TResource::GetInstance()->SetLanguage(2);
    TSCard card;
    std::vector<TSCardReader> readers;
    ASSERT_TRUE(card.GetReaders(readers));
    bool anyPresent = false;
    ASSERT_TRUE(card.UpdateStatus(readers, anyPresent, 0));
    std::string reader;
    std::vector<uint8_t> atr;
    for (const TSCardReader& item : readers)
        if (item.cardPresent != 0) {
            reader = item.name;
            atr = item.atr;
        }
    ASSERT_FALSE(reader.empty());
    // The base provider is installed, over a module that cannot be loaded,
    // so that it cannot be set.
    const std::string module = sandbox.Dir() / "broken-module.so";
    TestSupport::WriteText(sandbox.Dir() / "broken-module.so", "not a module");
    ASSERT_TRUE(TestSupport::SetCardKeyStorageModule(module));
    const std::string base = "Microsoft Base Smart Card Crypto Provider";
    RegisterCard("Another Card", atr, base);
    TSigner engine;
    EXPECT_EQ(engine.SetCSP(base, reader), 5017u);
    EXPECT_EQ(engine.SetCSP(base, ""), 5017u);
    RegisterCard("Qel Starcos 3", atr, base);
    EXPECT_EQ(engine.SetCSP(base, reader), 5007u);
    EXPECT_EQ(engine.SetCSP("microsoft base smart card crypto provider", reader), 5007u);
    EXPECT_EQ(engine.SetCSP(base, ""), 5017u) << "no reader, no card of the maker's";
}

} // namespace
