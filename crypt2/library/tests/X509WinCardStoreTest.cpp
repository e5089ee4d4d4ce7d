// The smart-card store over in-process simulated readers: the reader and
// card checks, the choice of the card's provider through the smart-card
// database, and the certificates of the smart-card key storage provider
// (its module a softhsm2 token here) with their keys through "cng".
#include "library/CryptLibrary.h"
#include "library/WinCard.h"
#include "library/X509WinCardStore.h"

#include <crypt2/CryptKey.h>

#include <platform/IWinSCard.h>
#include <platform/Registry.h>
#include <platform/SmartCardDatabase.h>

#include <testsupport/OpenSslCli.h>
#include <testsupport/RootSettings.h>
#include <testsupport/SimulatedReaders.h>
#include <testsupport/SoftHsm.h>

#include <gtest/gtest.h>

#include "CardStoreOpenError.h"
#include "TestFolders.h"

#include <fcntl.h>

#include <cstdlib>

using namespace QelCrypt2Lib;
using namespace TestSupport;

namespace {

const char kSmartCardKsp[] = "Microsoft Smart Card Key Storage Provider";

class X509WinCardStoreTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        dir = std::make_unique<TempDir>();
        SoftHsm::InitToken("card store");
        ASSERT_TRUE(GenerateKey(*dir, "rsa2048", "key"));
        ASSERT_TRUE(OpenSsl(*dir, {"pkey", "-in", "key.pem", "-pubout", "-out", "public.pem"}));
        ASSERT_TRUE(OpenSsl(*dir, {"req", "-new", "-x509", "-key", "key.pem", "-subj", "/CN=Card Holder", "-days",
                                   "30", "-outform", "DER", "-out", "cert.der"}));
        for (const auto& object : {std::make_pair("key.pem", "privkey"), std::make_pair("public.pem", "pubkey"),
                                   std::make_pair("cert.der", "cert")}) {
            SpawnActions actions;
            actions.Open(1, *dir / "pkcs11-tool.log", O_WRONLY | O_CREAT | O_APPEND, 0600).Dup(1, 2);
            ASSERT_EQ(WaitExitStatus(Spawn({"pkcs11-tool", "--module", SoftHsm::kModule, "--token-label",
                                            "card store", "--login", "--pin", SoftHsm::kPin, "--write-object",
                                            *dir / object.first, "--type", object.second, "--id", "42", "--label",
                                            "holder"},
                                           actions)),
                      0);
        }
    }
    static void TearDownTestSuite()
    {
        SoftHsm::Remove();
        dir.reset();
    }

    void SetUp() override
    {
        UseTestFolders(folder);
        Tarnel::Core::SetSCardInterface(&readers);
        ASSERT_TRUE(InitializeLibrary(1));
        if (TestSupport::SkipsWithoutRootSettings())
            return;
        SetMachineValue("SOFTWARE\\Qel\\Key Storage\\Microsoft Smart Card Key Storage Provider", "Pkcs11Module",
                        SoftHsm::kModule);
    }
    void TearDown() override
    {
        FinalizeLibrary();
        Tarnel::Core::SetSCardInterface(nullptr);
    }

    static void SetMachineValue(const std::string& key, const char* name, const std::string& text)
    {
        qelwin::HKEY handle = nullptr;
        ASSERT_EQ(qelwin::RegCreateKeyExA(qelwin::HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0,
                                          qelwin::KEY_ALL_ACCESS, nullptr, &handle, nullptr),
                  0);
        ASSERT_EQ(qelwin::RegSetValueExA(handle, name, 0, qelwin::REG_SZ,
                                         reinterpret_cast<const qelwin::BYTE*>(text.c_str()),
                                         static_cast<qelwin::DWORD>(text.size() + 1)),
                  0);
        qelwin::RegCloseKey(handle);
    }

    // A card type of the database for that ATR, with its providers (empty:
    // none).
    static void RegisterCard(const std::string& card, const std::vector<uint8_t>& atr, const std::string& csp,
                             const std::string& ksp)
    {
        const std::string key = std::string(qelwin::kSmartCardDatabaseKey) + "\\" + card;
        qelwin::HKEY handle = nullptr;
        ASSERT_EQ(qelwin::RegCreateKeyExA(qelwin::HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0,
                                          qelwin::KEY_ALL_ACCESS, nullptr, &handle, nullptr),
                  0);
        ASSERT_EQ(qelwin::RegSetValueExA(handle, "ATR", 0, qelwin::REG_BINARY, atr.data(),
                                         static_cast<qelwin::DWORD>(atr.size())),
                  0);
        qelwin::RegCloseKey(handle);
        if (!csp.empty())
            SetMachineValue(key, "Crypto Provider", csp);
        if (!ksp.empty())
            SetMachineValue(key, "Smart Card Key Storage Provider", ksp);
    }

    // A reader with a simulated card of that profile (1: 3.0, 2: 3.5).
    size_t AddCard(const std::string& reader, int type)
    {
        const size_t index = readers.AddReader(reader);
        CardSim::CardState state;
        state.profile = CardSim::CardProfile::ForType(type);
        state.mf = std::make_unique<CardSim::CardFile>();
        state.mf->kind = CardSim::FileKind::Df;
        readers.Insert(index, std::move(state));
        return index;
    }

    static std::vector<uint8_t> AtrOf(int type) { return CardSim::CardProfile::ForType(type).atr; }

    static X509Certificate HolderCertificate()
    {
        const Bytes der = ReadFileBytes(*dir / "cert.der");
        return X509Certificate(der.data(), static_cast<int>(der.size()));
    }

    static std::unique_ptr<TempDir> dir;
    TempDir folder;
    SimulatedReaders readers;
};

std::unique_ptr<TempDir> X509WinCardStoreTest::dir;

TEST_F(X509WinCardStoreTest, NoReaderIs126AndNoCardIs127)
{
    X509WinCardStore store;
    EXPECT_EQ(OpenErrorOf(store), 126);
    readers.AddReader("Empty Reader 00 00");
    EXPECT_EQ(OpenErrorOf(store), 127);
}

TEST_F(X509WinCardStoreTest, CardOfTheKeyStorageProviderListsItsCertificatesWithKeys)
{
    AddCard("Card Reader 00 00", 2);
    RegisterCard("Tarnel 3.5", AtrOf(2), "", kSmartCardKsp);
    X509WinCardStore store;
    ASSERT_TRUE(store.Open());
    EXPECT_EQ(store.GetProviderName(), L"Microsoft Smart Card Key Storage Provider");
    EXPECT_TRUE(store.HasSignatureKeys());
    const auto certificates = store.GetCertificates();
    ASSERT_EQ(certificates.size(), 1u) << "an exchange key only";
    EXPECT_TRUE(certificates[0].Equals(HolderCertificate()));

    X509Certificate cert = HolderCertificate();
    ASSERT_TRUE(store.FindCertificate(cert, true));
    ASSERT_NE(cert.GetPrivateKey(), nullptr);
    EXPECT_TRUE(cert.CheckPrivateKey());
    X509Certificate other;
    ASSERT_TRUE(GenerateKey(folder, "rsa2048", "other"));
    ASSERT_TRUE(OpenSsl(folder, {"req", "-new", "-x509", "-key", "other.pem", "-subj", "/CN=Other", "-outform", "DER",
                                 "-out", "other.der"}));
    const Bytes der = ReadFileBytes(folder / "other.der");
    other.Import(der.data(), static_cast<int>(der.size()));
    EXPECT_FALSE(store.FindCertificate(other, false));
}

TEST_F(X509WinCardStoreTest, FirstCardWithAKnownProviderDecides)
{
    // The first reader's card is registered without providers or with
    // providers the store does not know (one of them a key storage provider
    // this system has), the second one's with both known ones: its key
    // storage provider opens.
    AddCard("First Reader 00 00", 1);
    AddCard("Second Reader 00 00", 2);
    RegisterCard("Tarnel 3.5", AtrOf(2), "TarnelCSP", kSmartCardKsp);
    const struct {
        const char* csp;
        const char* ksp;
    } kFirstCard[] = {
        {"", ""},
        {"Other Vendor CSP", ""},
        {"", "Other Vendor KSP"},
        {"Other Vendor CSP", "Microsoft Software Key Storage Provider"},
    };
    for (const auto& c : kFirstCard) {
        const std::string card = std::string(qelwin::kSmartCardDatabaseKey) + "\\Other vendor";
        qelwin::RegDeleteTreeA(qelwin::HKEY_LOCAL_MACHINE, card.c_str());
        RegisterCard("Other vendor", AtrOf(1), c.csp, c.ksp);
        X509WinCardStore store;
        EXPECT_TRUE(store.Open()) << c.csp << " / " << c.ksp;
        EXPECT_EQ(store.GetProviderName(), L"Microsoft Smart Card Key Storage Provider") << c.csp << " / " << c.ksp;
    }
}

TEST_F(X509WinCardStoreTest, CardsWithoutAnOpenableProviderDoNotOpen)
{
    const size_t reader = AddCard("Card Reader 00 00", 2);
    X509WinCardStore store;
    EXPECT_FALSE(store.Open()) << "a card the database does not know";
    RegisterCard("Tarnel 3.5", AtrOf(2), "TarnelCSP", "");
    EXPECT_FALSE(store.Open()) << "a CSP only: no CryptoAPI provider here";
    EXPECT_TRUE(store.GetCertificates().empty());
    RegisterCard("Tarnel 3.5", AtrOf(2), "", kSmartCardKsp);
    readers.Reader(reader).mute = true;
    EXPECT_FALSE(store.Open()) << "a mute card is present but has no type";
    readers.Reader(reader).mute = false;
    readers.Reader(reader).atr = AtrOf(1);
    EXPECT_FALSE(store.Open()) << "the reader reports another card type";
}

TEST(WinCardProviders, KelvraCspIsReportedByItsCspName)
{
    if (TestSupport::SkipsWithoutRootSettings())
        return;
    TempDir folder;
    setenv("QEL_PROGRAMDATA", (folder / "pd").c_str(), 1);
    const std::string key = std::string(qelwin::kSmartCardDatabaseKey) + "\\Kelvra";
    qelwin::HKEY handle = nullptr;
    ASSERT_EQ(qelwin::RegCreateKeyExA(qelwin::HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, qelwin::KEY_ALL_ACCESS,
                                      nullptr, &handle, nullptr),
              0);
    const std::string csp = "Qel Kelvra v1.0";
    const std::string ksp(300, 'k'); // longer than the CSP name, read in full
    ASSERT_EQ(qelwin::RegSetValueExA(handle, "Crypto Provider", 0, qelwin::REG_SZ,
                                     reinterpret_cast<const qelwin::BYTE*>(csp.c_str()),
                                     static_cast<qelwin::DWORD>(csp.size() + 1)),
              0);
    ASSERT_EQ(qelwin::RegSetValueExA(handle, "Smart Card Key Storage Provider", 0, qelwin::REG_SZ,
                                     reinterpret_cast<const qelwin::BYTE*>(ksp.c_str()),
                                     static_cast<qelwin::DWORD>(ksp.size() + 1)),
              0);
    qelwin::RegCloseKey(handle);
    WinCard card;
    std::wstring cspName, kspName;
    EXPECT_TRUE(card.GetCardProviders(L"Kelvra", cspName, kspName));
    EXPECT_EQ(cspName, L"Qel Kelvra CSP v1.0");
    EXPECT_EQ(kspName, std::wstring(300, L'k'));
    cspName = kspName = L"unchanged";
    EXPECT_FALSE(card.GetCardProviders(L"Unknown", cspName, kspName));
    EXPECT_EQ(cspName, L"unchanged");
}

} // namespace
