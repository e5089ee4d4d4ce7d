// Through a private pcscd with simulated cards (run by the cardsim harness):
// recognition of readers and cards, sessions by reader name, the mutual
// authentication and secure messaging of both eSign profiles, and the
// faults the card injects.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "common/CoreResult.h"
#include "core/CardConnectionManagerByReaderName.h"
#include "core/ConfigCore.h"
#include "core/CoreLog.h"
#include "platform/IWinSCard.h"
#include "core/AtrPattern.h"
#include "core/ReaderCardPair.h"
#include "core/SecureMessagingKeys.h"
#include "core/SecureMessagingWsc.h"
#include "platform/WinError.h"
#include "platform/WinErrorExtra.h"
#include "support/TestConfig.h"
#include "testsupport/ForwardingSCard.h"

using namespace Tarnel::Core;
using namespace qelwin;

namespace {

using Bytes = std::vector<uint8_t>;

std::string Env(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

Bytes FromHex(const std::string& text)
{
    Bytes out;
    for (size_t i = 0; i + 1 < text.size(); i += 2)
        out.push_back(static_cast<uint8_t>(std::stoul(text.substr(i, 2), nullptr, 16)));
    return out;
}

std::string ReaderName(int n)
{
    return Env(("CARDSIM_READER_" + std::to_string(n)).c_str()) + " 00 00";
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Records every command sent through the real PC/SC interface.
class RecordingSCard : public TestSupport::ForwardingSCard {
public:
    using ForwardingSCard::ForwardingSCard;
    std::vector<Bytes> sent;

    LONG SCardTransmit(SCARDHANDLE h, const SCARD_IO_REQUEST* s, const BYTE* b, DWORD l, SCARD_IO_REQUEST* r,
                       BYTE* rb, DWORD* rl) override
    {
        sent.emplace_back(b, b + l);
        return ForwardingSCard::SCardTransmit(h, s, b, l, r, rb, rl);
    }
};

class PcscdSecureMessaging : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        testsupport::LoadCoreConfig("ConnectTimeout=10000");
        SecureMessagingKeys& keys = GetSecureMessagingKeys();
        keys.SetEsign35Keys(FromHex(Env("CARDSIM_ESIGN_MAC_KEY")), FromHex(Env("CARDSIM_ESIGN_ENC_KEY")));
        keys.SetStarcos37Keys(FromHex(Env("CARDSIM_37_MAC_KEY")), FromHex(Env("CARDSIM_37_ENC_KEY")));
        keys.SetTerminalSerialNumber(FromHex(Env("CARDSIM_SN_IFD")));
        static const pcsctest::ScopedTestFolder logFolder;
        logFile_ = logFolder / "core.log";
        GetCoreLogTarget().SetName("Core");
        GetCoreLogTarget().SetFile(logFile_.c_str());
        GetCoreLogTarget().SetLevel(3);
    }

    template <typename W>
    std::unique_ptr<W> Channel(int reader, IWinSCard& scard)
    {
        auto* manager = new CardConnectionManagerByReaderName(ReaderName(reader), scard);
        auto wsc = std::make_unique<W>(manager, true, scard);
        EXPECT_EQ(wsc->Open(10000, 3), 0) << ReaderName(reader);
        return wsc;
    }

    static std::string logFile_;
};
std::string PcscdSecureMessaging::logFile_;

} // namespace

TEST_F(PcscdSecureMessaging, ReadersAndCardsAreRecognised)
{
    struct Case {
        int reader;
        uint32_t readerType;
        uint32_t cardType;
        uint32_t cardState;
    } cases[] = {
        {1, ReaderTypeScmSPRx32, CardTypeStarcos35eSIGN, CardStatePresent},
        {2, ReaderTypeGemIDBridgeCT710, CardTypeStarcos37, CardStatePresent},
        {3, ReaderTypeAcsAPG8201B2, CardTypeStarcos37, CardStatePresent},
        {4, ReaderTypeIngenicoiHC600ClientSlot0, CardTypeStarcos37, CardStatePresent},
        {5, ReaderTypeOperatorORGA, CardTypeUnknown, CardStateEmpty},
        {6, ReaderTypeOperatorIngenicoiHCClientSlot1, CardTypeUnknown, CardStateEmpty},
        {7, ReaderTypeStandard, CardTypeUnknown, CardStateEmpty},
    };
    for (const Case& c : cases) {
        ReaderCardPair pair;
        pair.Lock();
        const std::string name = ReaderName(c.reader);
        EXPECT_EQ(pair.DetectReaderType(name.c_str()), c.readerType) << name;
        ASSERT_EQ(pair.CreateReader(pair.GetReaderType(), name.c_str()), OK) << name;
        EXPECT_EQ(pair.CreateReader(pair.GetReaderType(), name.c_str()), ERR_OPERATION_FAILED);
        EXPECT_EQ(pair.DetectCardType(), c.cardType) << name;
        EXPECT_EQ(pair.GetCardState(), c.cardState) << name;
        // PIN pads are used on the PIN-pad reader kinds only.
        const bool pinPadKind = c.readerType == ReaderTypeScmSPRx32 || c.readerType == ReaderTypeGemIDBridgeCT710 ||
                                c.readerType == ReaderTypeAcsAPG8201B2 ||
                                c.readerType == ReaderTypeIngenicoiHC600ClientSlot0;
        EXPECT_EQ(pair.GetReader()->HasPinPad(), pinPadKind) << name;
        EXPECT_EQ(pair.IsOperatorReader(), IsOperatorReaderType(c.readerType)) << name;
        pair.Unlock();
    }
}

TEST_F(PcscdSecureMessaging, PairWithoutCardAnswersWithFixedResults)
{
    ReaderCardPair pair;
    pair.Lock();
    const std::string name = ReaderName(5);
    ASSERT_EQ(pair.CreateReader(pair.DetectReaderType(name.c_str()), name.c_str()), OK);
    EXPECT_EQ(pair.DetectCardType(), CardTypeUnknown);
    EXPECT_EQ(pair.CreateCard(pair.GetCardType()), ERR_CARD_TYPE_UNKNOWN);
    EXPECT_TRUE(pair.HasNoCard());
    EXPECT_FALSE(pair.IsSupportedCardPresent());
    EXPECT_EQ(pair.OpenCard(), ERR_CARD_NOT_PRESENT);
    EXPECT_EQ(pair.Login(1, nullptr, 0, 0), ERR_CARD_NOT_PRESENT);
    EXPECT_EQ(pair.DeleteContainer(nullptr, false, false), ERR_CARD_NOT_PRESENT);
    EXPECT_EQ(pair.LoadCardNumber32().result, ERR_CARD_NOT_PRESENT);
    EXPECT_EQ(pair.FindPublicKeys(nullptr, 0, nullptr), -1);
    EXPECT_EQ(pair.FindCertificates(nullptr, 0, nullptr), -1);
    EXPECT_EQ(pair.GetCardInfo(false), nullptr);
    EXPECT_EQ(pair.GetContainerList(false), nullptr);
    EXPECT_EQ(pair.FindContainerOfPrivateKey(nullptr), nullptr);
    EXPECT_EQ(pair.GetAuditLog(false), nullptr);
    EXPECT_FALSE(pair.CopyCachedDataFrom(nullptr));
    EXPECT_EQ(pair.SetDefaultContainer(nullptr), ERR_INVALID_PARAMETER);
    pair.CloseCard();
    pair.Unlock();
}

TEST_F(PcscdSecureMessaging, AuthenticateAndSecuredRoundTripsOnBothProfiles)
{
    for (int reader : {1, 2}) {
        RecordingSCard scard(GetSCardInterface());
        std::unique_ptr<SecureMessagingWscBase> wsc;
        if (reader == 1)
            wsc = Channel<Starcos35eSignWsc>(reader, scard);
        else
            wsc = Channel<Starcos37Wsc>(reader, scard);
        ASSERT_TRUE(wsc->IsOpen());
        EXPECT_EQ(wsc->TryRead_EF_SN_ICC(), 0);
        EXPECT_EQ(wsc->GetAuthenticator().ChipSerialNumber().size(), 12u);
        ASSERT_EQ(wsc->Authenticate(), 0) << ReaderName(reader);
        EXPECT_TRUE(wsc->HasSession());
        const size_t before = scard.sent.size();
        EXPECT_EQ(wsc->Authenticate(), 0);
        EXPECT_EQ(scard.sent.size(), before) << "a present session sends nothing";

        uint8_t fcp[64];
        int32_t fcpLength = sizeof(fcp);
        EXPECT_EQ(wsc->SelectFile(0x3F00, 0x00, 0x04, fcp, &fcpLength), 0);
        EXPECT_GT(fcpLength, 2);
        EXPECT_EQ(fcp[0], 0x62);
        EXPECT_EQ(scard.sent.back()[0] & 0x0C, 0x0C) << "sent under secure messaging";

        int32_t none = 0;
        EXPECT_EQ(wsc->SelectFile(0x3F50, 0x01, 0x0C, nullptr, &none), 0);
        EXPECT_EQ(wsc->SelectFile(0x3F10, 0x01, 0x0C, nullptr, &none), 0);
        EXPECT_EQ(wsc->SelectFile(0x5600, 0x02, 0x0C, nullptr, &none), 0);
        uint8_t record[64];
        int32_t recordLength = sizeof(record);
        ASSERT_EQ(wsc->ReadRecord(4, 0x00, record, &recordLength), 0);
        const std::string text(reinterpret_cast<char*>(record), static_cast<size_t>(recordLength));
        EXPECT_NE(text.find("12345678901234567890123456789012"), std::string::npos);
        recordLength = sizeof(record);
        EXPECT_EQ(wsc->ReadRecord(99, 0x00, record, &recordLength), ERROR_NOT_FOUND);
        EXPECT_TRUE(wsc->HasSession());

        // ACTIVATE FILE: header 0C 44 00 00 and only the checksum object.
        const int32_t activated = wsc->ActivateFile();
        EXPECT_NE(activated, SCARD_W_SECURITY_VIOLATION);
        const Bytes& secured = scard.sent.back();
        ASSERT_EQ(secured.size(), 24u);
        EXPECT_EQ(secured[0], 0x0C);
        EXPECT_EQ(secured[1], 0x44);
        EXPECT_EQ(secured[4], 0x12);
        EXPECT_EQ(secured[5], 0x8E);
        EXPECT_EQ(secured[6], 0x10);
        EXPECT_EQ(secured[23], 0x00);
        EXPECT_TRUE(wsc->HasSession()) << "the card accepted the checksum";
        const std::string log = ReadFile(Env(("CARDSIM_LOG_" + std::to_string(reader)).c_str()));
        EXPECT_NE(log.find("SC: 00440000"), std::string::npos) << "the card unwrapped the plain command";

        // Closing ends the session; the card forgot it with its reset.
        wsc->Close();
        EXPECT_FALSE(wsc->HasSession());
        ASSERT_EQ(wsc->Open(10000, 3), 0);
        EXPECT_EQ(wsc->Authenticate(), 0);
        wsc->Close();
    }
}

TEST_F(PcscdSecureMessaging, BadMacEndsTheSession)
{
    RecordingSCard scard(GetSCardInterface());
    auto wsc = Channel<Starcos37Wsc>(3, scard);
    ASSERT_EQ(wsc->Authenticate(), 0);
    uint8_t fcp[64];
    int32_t fcpLength = sizeof(fcp);
    EXPECT_EQ(wsc->SelectFile(0x3F00, 0x00, 0x04, fcp, &fcpLength), SCARD_W_SECURITY_VIOLATION);
    EXPECT_FALSE(wsc->HasSession());
    const std::string log = ReadFile(logFile_);
    EXPECT_NE(log.find("Cryptographic checksum contained in Secured Response APDU is incorrect."), std::string::npos);
    // Without a session the next command travels in plain form.
    fcpLength = sizeof(fcp);
    wsc->SelectFile(0x3F00, 0x00, 0x04, fcp, &fcpLength);
    EXPECT_EQ(scard.sent.back()[0], 0x00);
    wsc->Close();
}

TEST_F(PcscdSecureMessaging, ShortChallengeIsRefused)
{
    RecordingSCard scard(GetSCardInterface());
    auto wsc = Channel<Starcos37Wsc>(4, scard);
    EXPECT_EQ(wsc->Authenticate(), SCARD_W_SECURITY_VIOLATION);
    EXPECT_FALSE(wsc->HasSession());
    const std::string log = ReadFile(logFile_);
    EXPECT_NE(log.find("StarcosAuthenticator::Authenticate() : Incorrect length of RND.ICC."), std::string::npos);
    wsc->Close();
}

TEST_F(PcscdSecureMessaging, WrongStaticKeysFailTheAuthentication)
{
    RecordingSCard scard(GetSCardInterface());
    SecureMessagingKeys& keys = GetSecureMessagingKeys();
    const Bytes mac = keys.Starcos37MacKey();
    const Bytes enc = keys.Starcos37EncKey();
    keys.SetStarcos37Keys(Bytes(16, 0x01), enc);
    auto wsc = Channel<Starcos37Wsc>(2, scard);
    keys.SetStarcos37Keys(mac, enc);
    EXPECT_NE(wsc->Authenticate(), 0);
    EXPECT_FALSE(wsc->HasSession());
    wsc->Close();
}

namespace {
std::unique_ptr<Card> NoProfile(uint32_t, ReaderCardPair*, std::unique_ptr<Wsc>)
{
    return nullptr;
}

// Keeps the channel the pair built, so the test can drive it.
std::unique_ptr<Wsc> g_channel;
std::unique_ptr<Card> KeepChannel(uint32_t, ReaderCardPair*, std::unique_ptr<Wsc> wsc)
{
    g_channel = std::move(wsc);
    return nullptr;
}
} // namespace

// The minidriver's way: a card handle the host connected, its ATR, and the
// pair binding itself to it over the existing connection.
TEST_F(PcscdSecureMessaging, PairOverAnExistingCardHandle)
{
    IWinSCard& scard = GetSCardInterface();
    SCARDCONTEXT context = 0;
    ASSERT_EQ(scard.SCardEstablishContext(SCARD_SCOPE_USER, nullptr, nullptr, &context), 0);
    SCARDHANDLE handle = 0;
    DWORD protocol = 0;
    const std::string name = ReaderName(2);
    ASSERT_EQ(scard.SCardConnect(context, name.c_str(), SCARD_SHARE_SHARED, 3, &handle, &protocol), 0);
    BYTE atr[36];
    DWORD atrLength = sizeof(atr);
    DWORD state = 0;
    ASSERT_EQ(scard.SCardStatus(handle, nullptr, nullptr, &state, &protocol, atr, &atrLength), 0);

    ReaderCardPair::SetCardFactory(KeepChannel);
    {
        ReaderCardPair pair;
        pair.Lock();
        EXPECT_EQ(pair.CreateReaderAndCard(context, handle, atr, atrLength), ERR_CARD_TYPE_UNKNOWN)
            << "no profile is registered";
        ASSERT_NE(pair.GetReader(), nullptr);
        EXPECT_EQ(std::string(pair.GetReader()->GetName()), name);
        EXPECT_EQ(pair.GetReaderType(), ReaderTypeGemIDBridgeCT710);
        EXPECT_EQ(pair.GetCardType(), CardTypeStarcos37);
        EXPECT_EQ(pair.CreateReaderAndCard(context, handle, atr, atrLength), ERR_OPERATION_FAILED);
        pair.Unlock();
    }
    ASSERT_NE(g_channel, nullptr);
    auto* wsc = dynamic_cast<Starcos37Wsc*>(g_channel.get());
    ASSERT_NE(wsc, nullptr) << "a 3.7 card gets the 3.7 secure-messaging channel";
    ASSERT_EQ(wsc->Open(10000, 3), 0);
    EXPECT_EQ(wsc->Authenticate(), 0);
    wsc->Close();
    g_channel.reset();
    ReaderCardPair::SetCardFactory(NoProfile);
    ReaderCardPair::SetCardFactory(nullptr);
    EXPECT_EQ(scard.SCardDisconnect(handle, SCARD_LEAVE_CARD), 0);
    scard.SCardReleaseContext(context);
}
