// The minidriver line on a simulated Starcos 3.7 card behind a private
// pcscd, with the authority's minidriver loaded by the test as the host's
// smart-card provider would have loaded it.
#include "BareProvider.h"

#include "pki2/CardIdentifier.h"
#include "pki2/QelMinidriver.h"
#include "pki2/QelPKI2Exception.h"

#include "support/PcscdSession.h"

#include <gtest/gtest.h>

using namespace QelPKI2Lib;

namespace {

std::string Settings()
{
    return "[Global]\nLogFile=" + MinidriverTest::LogPath() +
           "\n[Minidriver]\nLogLevel=4\nUseSystemPinDialog=1\n[Core]\nConnectTimeout=10000\n"
           "Starcos37StaticMacKey=" + MinidriverTest::Env("CARDSIM_37_MAC_KEY") +
           "\nStarcos37StaticEncKey=" + MinidriverTest::Env("CARDSIM_37_ENC_KEY") +
           "\nTerminalSerialNumber=" + MinidriverTest::Env("CARDSIM_SN_IFD") + "\n";
}

[[maybe_unused]] auto* const g_module =
    ::testing::AddGlobalTestEnvironment(new MinidriverTest::ModuleEnvironment(Settings));

// A Windows smart-card provider with the card of the harness's reader.
class CardProvider : public BareProvider {
public:
    CardProvider()
        : BareProvider(CspRsaFull, L"Microsoft Base Smart Card Crypto Provider"), m_card(L"Microsoft Base Smart Card Crypto Provider", L"Tarnel card",
                 CardIdentifier::WString(ToWide(MinidriverTest::ReaderName(1))))
    {
        UseCard(&m_card);
    }

private:
    static std::wstring ToWide(const std::string& text) { return std::wstring(text.begin(), text.end()); }
    CardIdentifier m_card;
};

TEST(MinidriverCard, VendorPropertiesOfTheCardInUse)
{
    CardProvider provider;
    std::unique_ptr<QelMinidriver> bound;
    const QelPKI2Exception none = Caught([&] {
        bound = std::make_unique<QelMinidriver>(&provider);
        throw QelPKI2Exception(0);
    });
    const std::wstring why = none.ToString();
    ASSERT_TRUE(bound) << std::string(why.begin(), why.end());
    QelMinidriver& minidriver = *bound;

    EXPECT_EQ(minidriver.GetDefaultContainer(), L"Object");
    minidriver.SetAsDefaultContainer(L"Object");
    EXPECT_EQ(minidriver.GetDefaultContainer(), L"Object");
    const QelPKI2Exception unknown = Caught([&] { minidriver.SetAsDefaultContainer(L"No such container"); });
    EXPECT_EQ(unknown.GetErrorNumber(), 204);
    EXPECT_EQ(unknown.GetErrorMessage(), L"Set container 'No such container' as windows default with minidriver "
                                         L"option 'Qel Tarnel Minidriver default container' failed!");
    EXPECT_EQ(static_cast<uint32_t>(unknown.GetSystemErrorNum()), 0x80100030u);
    EXPECT_EQ(minidriver.GetDefaultContainer(), L"Object");

    // The card's only key is an ordinary key-exchange key.
    EXPECT_FALSE(minidriver.IsEsignKey(L"Object"));
    const QelPKI2Exception noIndex = Caught([&] { minidriver.IsEsignKey(L"Nothing"); });
    EXPECT_EQ(noIndex.GetErrorNumber(), 204);
    EXPECT_EQ(noIndex.GetErrorMessage().rfind(L"Failed to get container index for container 'Nothing'", 0), 0u)
        << std::string(noIndex.GetErrorMessage().begin(), noIndex.GetErrorMessage().end());

    // An ordinary key spec leaves the card's key type alone.
    EXPECT_EQ(minidriver.SetDefaultSignatureKeyType(2), 2);
    EXPECT_EQ(minidriver.SetDefaultSignatureKeyType(1), 1);
}

} // namespace
