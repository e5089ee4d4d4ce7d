#include <gtest/gtest.h>

#include <memory>

#include "common/CoreResult.h"
#include "core/ReaderCardPair.h"
#include "support/FakeCard.h"
#include "support/TestConfig.h"

using namespace Tarnel::Core;
using testsupport::FakeCard;

namespace {

std::unique_ptr<Card> MakeFakeCard(uint32_t cardType, ReaderCardPair* pair, std::unique_ptr<Wsc> wsc)
{
    return std::make_unique<FakeCard>(cardType, pair, std::move(wsc));
}

class ReaderCardPairTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        testsupport::LoadCoreConfig("SpeEnable=1\nProprietaryAuthAPDUEnabled=1");
        ReaderCardPair::SetCardFactory(MakeFakeCard);
    }
    void TearDown() override { ReaderCardPair::SetCardFactory(nullptr); }

    FakeCard* CardOf(ReaderCardPair& pair) { return static_cast<FakeCard*>(pair.GetCard()); }
};

} // namespace

TEST_F(ReaderCardPairTest, ReaderCreationByType)
{
    ReaderCardPair pair;
    EXPECT_EQ(pair.CreateReader(9, "Reader"), ERR_READER_TYPE_UNKNOWN);
    EXPECT_EQ(pair.GetReader(), nullptr);
    EXPECT_EQ(pair.CreateReader(ReaderTypeScmSPRx32, "SCM SPRx32"), OK);
    EXPECT_TRUE(pair.GetReader()->HasPinPad());
    EXPECT_EQ(pair.CreateReader(ReaderTypeStandard, "Other"), ERR_OPERATION_FAILED);
    pair.DestroyReader();
    EXPECT_EQ(pair.CreateReader(ReaderTypeOperatorORGA, "ORGA - MCT"), OK);
    EXPECT_FALSE(pair.GetReader()->HasPinPad());
    EXPECT_NE(pair.GetPinCache(), nullptr);
}

TEST_F(ReaderCardPairTest, WithoutCardEveryOperationAnswersTheFixedResult)
{
    ReaderCardPair pair;
    EXPECT_EQ(pair.CreateCard(CardTypeUnknown), ERR_CARD_TYPE_UNKNOWN);
    EXPECT_EQ(pair.CreateCard(7), ERR_CARD_TYPE_UNKNOWN);
    EXPECT_TRUE(pair.HasNoCard());
    EXPECT_EQ(pair.OpenCard(), ERR_CARD_NOT_PRESENT);
    EXPECT_EQ(pair.Sign(nullptr, nullptr, 0, nullptr, nullptr, 0), ERR_CARD_NOT_PRESENT);
    EXPECT_EQ(pair.GenerateKeyPairOfKind(nullptr, 0, nullptr, nullptr), ERR_CARD_NOT_PRESENT);
    EXPECT_EQ(pair.CreateFileStorage(L"x", 0, 0, nullptr, 0, nullptr, false), ERR_CARD_NOT_PRESENT);
    EXPECT_EQ(pair.GetFreeEsignSlotCount(0x82, nullptr), ERR_CARD_NOT_PRESENT);
    EXPECT_EQ(pair.FindPrivateKeys(nullptr, 1, nullptr), -1);
    EXPECT_EQ(pair.FindFileStorages(nullptr, 1, nullptr), -1);
    EXPECT_EQ(pair.FindCertificateOfPublicKey(nullptr), nullptr);
    EXPECT_EQ(pair.GetCardCertificate(nullptr, false), nullptr);
    EXPECT_FALSE(pair.CopyCachedDataTo(&pair));
    EXPECT_FALSE(pair.IsSupportedCardPresent());
    EXPECT_EQ(pair.GetCardState(), CardStateUnknown);
    EXPECT_EQ(pair.DetectCardType(), CardTypeUnknown);
}

TEST_F(ReaderCardPairTest, ForwardingAndFreeSpaceAfterChanges)
{
    ReaderCardPair pair;
    ASSERT_EQ(pair.CreateCard(CardTypeStarcos37), OK);
    ASSERT_NE(CardOf(pair), nullptr);
    FakeCard& card = *CardOf(pair);
    EXPECT_EQ(pair.GetCardType(), CardTypeStarcos37);
    EXPECT_NE(card.GetWsc(), nullptr);

    struct Case {
        const char* name;
        int32_t (*call)(ReaderCardPair&);
        bool refreshesFreeSpace;
    } cases[] = {
        {"DeleteContainer", [](ReaderCardPair& p) { return p.DeleteContainer(nullptr, true, false); }, true},
        {"GenerateKeyPairRsa", [](ReaderCardPair& p) { return p.GenerateKeyPair(nullptr, 0, nullptr, nullptr, nullptr); }, true},
        {"DeleteKeyPair", [](ReaderCardPair& p) { return p.DeleteKeyPair(nullptr, nullptr); }, true},
        {"CreateCertificateRoot", [](ReaderCardPair& p) { return p.CreateCertificateRoot(nullptr, 0, nullptr); }, true},
        {"DeleteCertificateRequest", [](ReaderCardPair& p) { return p.DeleteCertificateRequest(nullptr); }, true},
        {"UpdateContainer", [](ReaderCardPair& p) { return p.UpdateContainer(nullptr, 0); }, false},
        {"UpdateCertificateAttr", [](ReaderCardPair& p) { return p.UpdateCertificateAttr(nullptr); }, false},
        {"Login", [](ReaderCardPair& p) { return p.Login(1, nullptr, 0, 0); }, false},
        {"EraseCard", [](ReaderCardPair& p) { return p.EraseCard(true); }, false},
    };
    for (const Case& c : cases) {
        card.calls.clear();
        card.result = OK;
        EXPECT_EQ(c.call(pair), OK) << c.name;
        EXPECT_EQ(card.calls[c.name], 1) << c.name;
        EXPECT_EQ(card.calls["UpdateFreeSpace"], c.refreshesFreeSpace ? 1 : 0) << c.name;
        card.calls.clear();
        card.result = ERR_CARD_ACCESS_DENIED;
        EXPECT_EQ(c.call(pair), ERR_CARD_ACCESS_DENIED) << c.name;
        EXPECT_EQ(card.calls["UpdateFreeSpace"], 0) << c.name << ": no refresh after a failure";
    }
}

TEST_F(ReaderCardPairTest, FileStorageLimits)
{
    ReaderCardPair pair;
    ASSERT_EQ(pair.CreateCard(CardTypeStarcos35), OK);
    FakeCard& card = *CardOf(pair);
    const std::vector<uint8_t> big(16385, 1);
    EXPECT_EQ(pair.CreateFileStorage(L"f", 0, 0, big.data(), 16385, nullptr, false), ERR_CARD_NO_MEMORY);
    card.Info().freeMemory = 100;
    EXPECT_EQ(pair.CreateFileStorage(L"f", 0, 0, big.data(), 101, nullptr, false), ERR_CARD_NO_MEMORY);
    EXPECT_EQ(card.calls["CreateFileStorage"], 0);
    EXPECT_EQ(pair.CreateFileStorage(L"f", 0, 0, big.data(), 100, nullptr, false), OK);
    EXPECT_EQ(card.calls["CreateFileStorage"], 1);
    EXPECT_EQ(card.calls["UpdateFreeSpace"], 1);
}

TEST_F(ReaderCardPairTest, PinPolicyDecidesAboutThePinPad)
{
    struct Case {
        uint8_t flags;
        uint8_t requiredClasses;
        uint8_t state;
    } cases[] = {
        {0x01, 0x02, ReaderCardPair::PinPadForbiddenByPolicy},
        {0x01, 0x01, ReaderCardPair::PinPadAllowed},
        {0x00, 0x02, ReaderCardPair::PinPadAllowed},
    };
    for (const Case& c : cases) {
        ReaderCardPair pair;
        ASSERT_EQ(pair.CreateReader(ReaderTypeAcsAPG8201B2, "ACS APG8201-B2"), OK);
        ASSERT_EQ(pair.CreateCard(CardTypeStarcos37), OK);
        FakeCard& card = *CardOf(pair);
        EXPECT_NE(pair.GetCardInfo(false), nullptr);
        EXPECT_EQ(pair.GetPinPadState(), ReaderCardPair::PinPadNotEvaluated) << "no policy read yet";
        card.Info().pinPolicyValid = 1;
        card.Info().pinPolicy[2].flags = c.flags;
        card.Info().pinPolicy[2].requiredClasses = c.requiredClasses;
        pair.GetCardInfo(false);
        EXPECT_EQ(pair.GetPinPadState(), c.state);
        EXPECT_EQ(pair.GetReader()->HasPinPad(), c.state == ReaderCardPair::PinPadAllowed);
        pair.DestroyReader();
        ASSERT_EQ(pair.CreateReader(ReaderTypeAcsAPG8201B2, "ACS APG8201-B2"), OK);
        EXPECT_EQ(pair.GetReader()->HasPinPad(), c.state == ReaderCardPair::PinPadAllowed);
        pair.DestroyCard();
        EXPECT_EQ(pair.GetPinPadState(), ReaderCardPair::PinPadNotEvaluated);
    }
}

TEST_F(ReaderCardPairTest, PinPadQueries)
{
    EXPECT_EQ(ReaderCardPair::SpePromptId(3, 1), 9u);
    EXPECT_EQ(ReaderCardPair::SpePromptId(2, 0), 0u);
    EXPECT_EQ(ReaderCardPair::SpePromptId(2, 3), 3u);
    EXPECT_EQ(ReaderCardPair::SpePromptId(5, 2), 6u);
    EXPECT_EQ(ReaderCardPair::SpePromptId(6, 0), 0u);
    EXPECT_EQ(ReaderCardPair::SpePromptId(1, 4), 0u);

    ReaderCardPair ingenico;
    ingenico.DetectReaderType("INGENICO iHC Smart Card Terminal 0");
    EXPECT_TRUE(ingenico.NeedsIngenicoPinPad(2, 3));
    EXPECT_FALSE(ingenico.NeedsIngenicoPinPad(2, 2));
    EXPECT_TRUE(ingenico.NeedsIngenicoPinPad(1, 2));
    EXPECT_FALSE(ingenico.NeedsIngenicoPinPad(1, 0));
    EXPECT_FALSE(ingenico.NeedsIngenicoPinPad(4, 1));
    ingenico.SetProprietaryAuthEnabled(false);
    EXPECT_FALSE(ingenico.NeedsIngenicoPinPad(1, 2));
    EXPECT_FALSE(ingenico.IsOperatorReader());

    ReaderCardPair standard;
    standard.DetectReaderType("Generic Reader");
    EXPECT_FALSE(standard.NeedsIngenicoPinPad(2, 3));
    standard.DetectReaderType("INGENICO iHC Smart Card Terminal 1");
    EXPECT_TRUE(standard.IsOperatorReader());
}

TEST_F(ReaderCardPairTest, DefaultContainerAndLocks)
{
    ReaderCardPair pair;
    pair.Lock();
    pair.Lock();
    EXPECT_EQ(pair.LockDepth(), 2u);
    ASSERT_EQ(pair.CreateCard(CardTypeStarcos35), OK);
    FakeCard& card = *CardOf(pair);
    CardContainerRecord a, b, c;
    a.recordNumber = 1;
    a.common.flags = 0x04 | 0x01;
    b.recordNumber = 2;
    c.recordNumber = 3;
    card.Containers().Add(a);
    card.Containers().Add(b);
    card.Containers().Add(c);
    EXPECT_EQ(pair.SetDefaultContainer(nullptr), ERR_INVALID_PARAMETER);
    EXPECT_EQ(pair.SetDefaultContainer(card.Containers().GetAt(2)), OK);
    EXPECT_EQ(card.Containers().GetAt(0)->common.flags, 0x01u);
    EXPECT_EQ(card.Containers().GetAt(2)->common.flags, 0x04u);
    EXPECT_EQ(card.OpenCount(), 0) << "opened and closed once";
    pair.SetLastError(0);
    EXPECT_EQ(pair.GetLastError(), 0u);
    pair.SetLastError(0x8010006A);
    pair.SetLastError(0);
    EXPECT_EQ(pair.GetLastError(), 0x8010006Au);
    // The pair is destroyed while locked twice: both levels are released.
}
