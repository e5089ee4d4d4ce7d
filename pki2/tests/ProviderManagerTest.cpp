// The provider manager over the CryptoAPI stand-in's software CSPs and the
// PKCS#11 module of softhsm2 with two tokens; a fresh manager per test.
#include "testsupport/CardKeyStorage.h"
#include "RecordingHost.h"

#include "pki2/GlobalOpts.h"
#include "pki2/IProvider.h"
#include "pki2/ProviderManager.h"
#include "pki2/ProviderManagerImplMultiplatform.h"
#include "pki2/QelPKI2Exception.h"
#include "pki2/Utils.h"
#include "testsupport/OpenSslCli.h"
#include "testsupport/SoftHsm.h"

#include <platform/Registry.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

using namespace QelPKI2Lib;
using WString = ProviderManager::WString;

namespace {

std::wstring Wide(const std::string& text) { return Utils::MultiByte2WideChar(text, "UTF-8"); }

// Registered as a global environment below, so SetUp runs once before the first test and gtest
// owns and deletes the object. The folder is a member and so lasts through the whole run.
class TwoTokens : public ::testing::Environment {
public:
    void SetUp() override
    {
        setenv("XDG_DATA_HOME", m_dir.Path().c_str(), 1);
        // The smart-card key storage provider opens over our module.
        setenv("QEL_PROGRAMDATA", (m_dir.Path() + "/pd").c_str(), 1);
        const std::string module = QEL_PKCS11_MODULE;
        // The module is set up before the tokens are made, and a failure here ends SetUp at once,
        // leaving the tokens uninitialised.
        ASSERT_TRUE(TestSupport::SetCardKeyStorageModule(module));
        SoftHsm::InitToken("Token A");
        SoftHsm::InitToken("Token B");
    }
    void TearDown() override { SoftHsm::Remove(); }

private:
    TestSupport::TempDir m_dir;
};
::testing::Environment* const g_tokens = ::testing::AddGlobalTestEnvironment(new TwoTokens);

// Its public constructor and destructor let the fixture hold a manager by value, so each test
// starts with one that has loaded nothing.
class TestManager : public ProviderManager {
public:
    TestManager() = default;
    ~TestManager() override = default;
};

// Matches a part of a line, so text the logger puts before or after the message does not matter.
bool Has(const std::vector<std::wstring>& lines, const std::wstring& part)
{
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::wstring& line) { return line.find(part) != std::wstring::npos; });
}

class ProviderManagerTest : public ::testing::Test {
protected:
    // The options are shared by the whole process. The flag is cleared here and not at the end of
    // the test that sets it, because a failed assertion leaves that test early.
    void TearDown() override { GlobalOpts::GetInstance().m_guiFlags &= ~GlobalOpts::NoChooseCardDialog; }
    TestManager m_manager;
};

TEST_F(ProviderManagerTest, SoftwareCspsComeInNameOrder)
{
    const ProviderManager::ProviderList providers = m_manager.EnumerateProviders();
    // The CryptoAPI providers of the machine file (the four software ones
    // and the card CSPs), in name order.
    ASSERT_GE(providers.size(), 6u);
    // The assertion above keeps this subtraction from wrapping below zero. With six providers csps
    // is 4: indexes 0 to 3 are CryptoAPI providers and 4 and 5 the key storage providers.
    const size_t csps = providers.size() - 2;
    for (size_t i = 1; i < csps; ++i)
        EXPECT_LT(providers[i - 1]->GetProviderName(), providers[i]->GetProviderName());
    for (size_t i = 0; i < csps; ++i)
        EXPECT_NE(providers[i]->GetProviderType(), IProvider::CngKsp);
    // Both key storage providers after them, as they are listed.
    EXPECT_EQ(providers[csps]->GetProviderName(), L"Microsoft Software Key Storage Provider");
    EXPECT_EQ(providers[csps + 1]->GetProviderName(), L"Microsoft Smart Card Key Storage Provider");
    EXPECT_EQ(providers[csps]->GetProviderType(), IProvider::CngKsp);
    EXPECT_EQ(providers[csps + 1]->GetProviderType(), IProvider::CngKsp);
    // Kept once filled.
    m_manager.AddPkcs11Provider(Wide(SoftHsm::kModule));
    // The count is unchanged, so a module added after the first listing does not appear in this
    // list.
    EXPECT_EQ(m_manager.EnumerateProviders().size(), csps + 2);
}

TEST_F(ProviderManagerTest, FirstLookupLoadsTheProviders)
{
    // Installed before the first lookup, since that lookup is what triggers the loading and writes
    // the lines.
    PKI2Test::InstalledRecorder recorder;
    // The Windows providers are found ignoring letter case.
    EXPECT_TRUE(m_manager.GetProvider(WString(L"microsoft enhanced rsa and aes cryptographic provider")));
    std::vector<std::wstring> lines = recorder.host.Texts();
    EXPECT_TRUE(Has(lines, L"Providers not loaded! Loading providers first."));
    EXPECT_TRUE(Has(lines, L"Loading providers."));
    EXPECT_TRUE(Has(lines, L"Providers loaded! Finding desired provider."));
    // Drops the lines of the first lookup, so that those found below can only come from the
    // second.
    recorder.host.Clear();
    // A name that is not found gives null and does not start another load.
    EXPECT_FALSE(m_manager.GetProvider(WString(L"no such provider")));
    lines = recorder.host.Texts();
    EXPECT_FALSE(Has(lines, L"Providers not loaded!"));
    EXPECT_FALSE(Has(lines, L"Loading providers."));
    EXPECT_TRUE(Has(lines, L"Providers loaded! Finding desired provider."));
}

TEST_F(ProviderManagerTest, TokensOfAnAddedModuleAreCards)
{
    m_manager.AddPkcs11Provider(Wide(SoftHsm::kModule));
    // A repeated path and an empty one are both accepted without an exception. That they add
    // nothing shows below, where two tokens still give exactly two cards.
    m_manager.AddPkcs11Provider(Wide(SoftHsm::kModule));
    m_manager.AddPkcs11Provider(WString());
    std::vector<std::wstring> listed;
    // A slot without an initialised token has an empty label and is passed over, which leaves
    // Token A and Token B.
    for (const SoftHsm::ListedSlot& slot : SoftHsm::ListSlots())
        if (!slot.label.empty())
            listed.push_back(Wide(slot.description));
    ASSERT_EQ(listed.size(), 2u);
    // An empty reader name asks for the cards of all readers; further down, a given name narrows
    // the result to one card.
    ProviderManager::CardList cards = m_manager.GetCards(WString());
    std::vector<std::wstring> readers;
    for (const auto& card : cards)
        readers.push_back(card->GetReaderName());
    EXPECT_EQ(readers, listed);

    // The module's provider serves its cards; it was added once.
    std::shared_ptr<IProvider> provider = m_manager.GetProvider(cards.front().get());
    ASSERT_TRUE(provider);
    EXPECT_EQ(provider->GetProviderType(), IProvider::Pkcs11);
    // Compares pointers: looking up by card and by name must lead to the same provider object, not
    // to two equal ones.
    EXPECT_EQ(m_manager.GetProvider(provider->GetProviderName()), provider);
    EXPECT_EQ(m_manager.GetCards(listed.back()).size(), 1u);

    // Two cards of the provider: the choice dialog; without it, the first.
    GlobalOpts::GetInstance().m_guiFlags |= GlobalOpts::NoChooseCardDialog;
    PKI2Test::InstalledRecorder recorder;
    std::unique_ptr<CardIdentifier> card = m_manager.GetCard(provider->GetProviderName());
    ASSERT_TRUE(card);
    EXPECT_EQ(card->GetReaderName(), listed.front());
    EXPECT_TRUE(Has(recorder.host.Texts(), L"CreateChooseCardDialog"));
    // Names are exact here.
    recorder.host.Clear();
    WString lowered = provider->GetProviderName();
    // The lookup of a module's provider respects letter case, unlike that of the Windows
    // providers, so the lowered name finds no card and no dialog is asked for.
    std::transform(lowered.begin(), lowered.end(), lowered.begin(), ::towlower);
    EXPECT_FALSE(m_manager.GetCard(lowered));
    EXPECT_FALSE(Has(recorder.host.Texts(), L"CreateChooseCardDialog"));
}

TEST_F(ProviderManagerTest, ModuleThatCannotBeOpenedIs101)
{
    const WString path = L"/nonexistent/libnothing.so";
    // The lambda hands the caught exception out as a value. If nothing is thrown it returns one
    // with number 0, which fails the comparison with 101.
    const QelPKI2Exception e = [&] {
        try {
            m_manager.AddPkcs11Provider(path);
        } catch (const QelPKI2Exception& caught) {
            return caught;
        }
        return QelPKI2Exception(0);
    }();
    EXPECT_EQ(e.GetErrorNumber(), 101);
    EXPECT_EQ(e.GetErrorMessage(), L"Failed to load PKCS#11 provider " + path);
    try {
        // The failed load must not have registered the path, so removing it is answered as for a
        // module that was never added.
        m_manager.RemovePkcs11Provider(path);
        ADD_FAILURE() << "no exception";
    } catch (const QelPKI2Exception& removed) {
        EXPECT_EQ(removed.GetErrorNumber(), 102);
        EXPECT_EQ(removed.GetErrorMessage(), L"Tried to remove nonexistent PKCS#11 provider");
    }
}

TEST_F(ProviderManagerTest, EraseKeyCacheLoadsNothing)
{
    PKI2Test::InstalledRecorder recorder;
    m_manager.EraseKeyCache();
    EXPECT_FALSE(Has(recorder.host.Texts(), L"Loading providers."));
    // The counter-check: an explicit load does write the line, so its absence above means that
    // nothing was loaded, not that nothing was recorded.
    m_manager.LoadProviders();
    EXPECT_TRUE(Has(recorder.host.Texts(), L"Loading providers."));
}

TEST(ProviderManagerImplMultiplatformTest, RemovingTheMiddleKeepsTheOrder)
{
    // Three modules: softhsm2's and two copies of it, each loaded apart.
    TestSupport::TempDir dir;
    // The copies have paths of their own because the dynamic loader gives one shared handle for a
    // library opened twice from the same file.
    const std::string a = dir / "a.so", b = dir / "b.so";
    std::filesystem::copy_file(SoftHsm::kModule, a);
    std::filesystem::copy_file(SoftHsm::kModule, b);
    // Declared after the folder and so destroyed before it, while the copied modules are still in
    // place.
    ProviderManagerImplMultiplatform implementation;
    for (const std::string& path : {a, std::string(SoftHsm::kModule), b})
        implementation.AddPkcs11Provider(Wide(path));
    ASSERT_EQ(implementation.GetProviders().size(), 3u);
    // Taken as copies before the removal, so they stay valid. Afterwards the last provider has to
    // have moved from index 2 to index 1.
    const auto first = implementation.GetProviders()[0], last = implementation.GetProviders()[2];
    implementation.RemovePkcs11Provider(Wide(SoftHsm::kModule));
    ASSERT_EQ(implementation.GetProviders().size(), 2u);
    EXPECT_EQ(implementation.GetProviders()[0], first);
    EXPECT_EQ(implementation.GetProviders()[1], last);
}

} // namespace
