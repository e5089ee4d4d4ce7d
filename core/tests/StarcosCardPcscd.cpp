// The four card profiles through pcsc-lite and a private pcscd with
// simulated cards (run by the cardsim harness): reading the card, its lists
// and the PIN state, and the login table.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "common/CoreResult.h"
#include "core/ConfigCore.h"
#include "core/ReaderCardPair.h"
#include "core/SecureMessagingKeys.h"
#include "core/StarcosCard.h"
#include "support/TestConfig.h"

using namespace Tarnel::Core;

namespace {

std::string Env(const char* name)
{
    // getenv returns null for an unset variable, and a std::string must not be built from null, so
    // unset reads as empty.
    const char* value = std::getenv(name);
    return value ? value : "";
}

std::vector<uint8_t> FromHex(const std::string& text)
{
    std::vector<uint8_t> out;
    // Takes two digits at a time and drops an odd last one: 0A1 gives the single byte 0A. Empty
    // text gives an empty vector, while a pair that does not start with a hex digit makes stoul
    // throw.
    for (size_t i = 0; i + 1 < text.size(); i += 2)
        out.push_back(static_cast<uint8_t>(std::stoul(text.substr(i, 2), nullptr, 16)));
    return out;
}

const uint8_t* Code(const char* text)
{
    return reinterpret_cast<const uint8_t*>(text);
}

class StarcosCardPcscd : public ::testing::Test {
protected:
    // Runs once before the tests of the suite, so the configuration, the keys and the card factory
    // are in place before any pair creates a card.
    static void SetUpTestSuite()
    {
        testsupport::LoadCoreConfig("ConnectTimeout=10000");
        SecureMessagingKeys& keys = GetSecureMessagingKeys();
        keys.SetEsign35Keys(FromHex(Env("CARDSIM_ESIGN_MAC_KEY")), FromHex(Env("CARDSIM_ESIGN_ENC_KEY")));
        keys.SetStarcos37Keys(FromHex(Env("CARDSIM_37_MAC_KEY")), FromHex(Env("CARDSIM_37_ENC_KEY")));
        keys.SetTerminalSerialNumber(FromHex(Env("CARDSIM_SN_IFD")));
        StarcosCard::InstallCardFactory();
    }
};

} // namespace

TEST_F(StarcosCardPcscd, ReadingAndLoginPerProfile)
{
    // The number n picks both the reader variable and the card type, so CARDSIM_READER_3 has to
    // hold a type 3 card. A failed ASSERT ends the whole test, and later profiles are then not
    // tried.
    for (int n = 1; n <= 4; ++n) {
        // pcsc-lite appends an interface and a slot number to the reader's name, which the
        // variable does not include.
        const std::string name = Env(("CARDSIM_READER_" + std::to_string(n)).c_str()) + " 00 00";
        SCOPED_TRACE(name);
        ReaderCardPair pair;
        ASSERT_EQ(pair.CreateReader(pair.DetectReaderType(name.c_str()), name.c_str()), OK);
        ASSERT_EQ(pair.CreateCard(static_cast<uint32_t>(n)), OK);
        ASSERT_EQ(pair.OpenCard(), OK);
        CardInfo* info = pair.GetCardInfo(false);
        ASSERT_NE(info, nullptr);
        EXPECT_STREQ(info->cardNumber, "12345678901234567890123456789012");
        EXPECT_STREQ(info->clientInfo[2], "Cardsim client");
        // Only bits 1 to 3 are compared, and all three must be set; other flags may differ.
        EXPECT_EQ(info->flags & 0x0E, 0x0Eu);
        EXPECT_EQ(info->authCodeTriesLeft[1], 3);
        List<CardContainerRecord>* containers = pair.GetContainerList(false);
        ASSERT_NE(containers, nullptr);
        EXPECT_EQ(containers->Count(), 4u);
        List<CardCertificateRecord>* certificates = pair.GetCertificateList(false);
        ASSERT_NE(certificates, nullptr);
        EXPECT_EQ(certificates->Count(), 2u);
        EXPECT_EQ(pair.Login(1, Code("123456"), 6, 0), OK);
        EXPECT_EQ(pair.Login(1, Code("111111"), 6, 0), ERR_CARD_AUTH_CODE_INVALID);
        EXPECT_EQ(info->authCodeTriesLeft[1], 2);
        // Logging in correctly again brings the count from 2 back to 3, so the card is not left
        // with a used-up try.
        EXPECT_EQ(pair.Login(1, Code("123456"), 6, 0), OK);
        EXPECT_EQ(info->authCodeTriesLeft[1], 3);
        EXPECT_EQ(pair.Login(2, Code("12345678"), 8, 0), OK);
        pair.CloseCard();
    }
}
