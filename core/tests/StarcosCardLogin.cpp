// Logins of the four profiles against simulated cards: right, wrong and
// blocked codes, the PUK check of the eSign profiles, PIN expiry on 3.7,
// the PIN pad, and the tries count learned after a login.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/CoreResult.h"
#include "core/SPEDlgImpl.h"
#include "support/ProfileTestCards.h"
#include "support/RecordingPrompt.h"

using namespace Tarnel::Core;
using namespace profiletest;

namespace {

// The cast carries no length, so every Login call passes the number of digits itself and the
// terminating zero is not part of the code.
const uint8_t* Bytes(const char* text)
{
    return reinterpret_cast<const uint8_t*>(text);
}

class StarcosCardLogin : public ::testing::TestWithParam<int> {};

} // namespace

// Walks one PIN through its whole counter, and the order matters because each expectation builds
// on the previous login: 3 after a right code, 2 after a wrong one, 3 again after a right one,
// then 1 after two wrong ones and 0 after the third.
TEST_P(StarcosCardLogin, RightWrongAndBlockedPin)
{
    const int type = GetParam();
    TestPair t = MakePair(type, Image(type));
    ASSERT_EQ(t.pair->OpenCard(), OK);
    // The pointer is fetched once and read after each login, so the test also relies on Login
    // updating this same record in place. The arrays are indexed by the code number given to
    // Login, here 1.
    CardInfo* info = t.pair->GetCardInfo(false);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(t.pair->Login(1, Bytes("123456"), 6, 0), OK);
    EXPECT_EQ(info->authCodeTriesLeft[1], 3);
    EXPECT_EQ(t.pair->Login(1, Bytes("654321"), 6, 0), ERR_CARD_AUTH_CODE_INVALID);
    EXPECT_EQ(info->authCodeTriesLeft[1], 2);
    EXPECT_EQ(info->authCodeBlocked[1], 0);
    EXPECT_EQ(t.pair->Login(1, Bytes("123456"), 6, 0), OK);
    EXPECT_EQ(info->authCodeTriesLeft[1], 3) << "counters back at their maximum";
    EXPECT_EQ(t.pair->Login(1, Bytes("000000"), 6, 0), ERR_CARD_AUTH_CODE_INVALID);
    EXPECT_EQ(t.pair->Login(1, Bytes("000000"), 6, 0), ERR_CARD_AUTH_CODE_INVALID);
    EXPECT_EQ(info->authCodeTriesLeft[1], 1);
    // The last try uses up the counter; then the code is blocked.
    EXPECT_EQ(t.pair->Login(1, Bytes("000000"), 6, 0), ERR_CARD_AUTH_CODE_INVALID);
    EXPECT_EQ(info->authCodeTriesLeft[1], 0);
    EXPECT_EQ(info->authCodeBlocked[1], 1);
    // Even the right PIN is now refused, and with a different result than a wrong one, so a caller
    // can tell a blocked code from a mistyped one.
    EXPECT_EQ(t.pair->Login(1, Bytes("123456"), 6, 0), ERR_CARD_AUTH_CODE_BLOCKED);
    if (type <= 2) {
        // 3.0 and 3.5 keep the state in the PIN-information file.
        CardSim::CardFile* pinInfo = FileAt(t.card, {0x5620});
        ASSERT_NE(pinInfo, nullptr);
        // The last byte of this record is the tries count, now 0, and the last byte of the record
        // checked next is the blocked mark, now 1. In each record the first byte is the index plus
        // one.
        EXPECT_EQ(pinInfo->records[6], (CardSim::Bytes{0x07, 0x01, 0x00}));
        EXPECT_EQ(pinInfo->records[3], (CardSim::Bytes{0x04, 0x01, 0x01}));
    }
    // Codes outside the length limits never reach the card.
    const size_t before = t.LogSize();
    EXPECT_EQ(t.pair->Login(3, Bytes("1234567890123"), 13, 0), ERR_INVALID_PARAMETER);
    // Six digits are accepted for code 1, so it is the code number 9 that is refused here.
    EXPECT_EQ(t.pair->Login(9, Bytes("123456"), 6, 0), ERR_INVALID_PARAMETER);
    EXPECT_EQ(t.LogSize(), before);
    t.pair->CloseCard();
}

TEST_P(StarcosCardLogin, SecondPinAndPuk)
{
    const int type = GetParam();
    TestPair t = MakePair(type, Image(type));
    ASSERT_EQ(t.pair->OpenCard(), OK);
    ASSERT_NE(t.pair->GetCardInfo(false), nullptr);
    EXPECT_EQ(t.pair->Login(3, Bytes("654321"), 6, 0), OK);
    // Remembers the log position so that the checks below look only at commands sent after it, not
    // at those of the earlier login.
    size_t before = t.LogSize();
    EXPECT_EQ(t.pair->Login(2, Bytes("12345678"), 8, 0), OK);
    if (type >= 3) {
        // The PUK is checked by changing it to itself, never by VERIFY.
        EXPECT_TRUE(t.Sent("0024000710" "3132333435363738" "3132333435363738", before));
        EXPECT_FALSE(t.Sent("00200007", before));
    } else {
        // The two older profiles do use VERIFY, with a length of 8 for the eight digits.
        EXPECT_TRUE(t.Sent("0020000208", before));
    }
    before = t.LogSize();
    EXPECT_EQ(t.pair->Login(2, Bytes("87654321"), 8, 0), ERR_CARD_AUTH_CODE_INVALID);
    // One wrong PUK after a right one leaves 2 tries on type 4 and 4 on the others, so the
    // starting count of the PUK depends on the profile.
    EXPECT_EQ(t.pair->GetCardInfo(false)->authCodeTriesLeft[2], type == 4 ? 2 : 4);
    t.pair->CloseCard();
}

INSTANTIATE_TEST_SUITE_P(Profiles, StarcosCardLogin, ::testing::Values(1, 2, 3, 4),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return "Type" + std::to_string(info.param);
                         });

// Code 1 stands for two references on this card, and its reported count is the lower of the two.
// After the wrong code 4 the second has 2 left; the wrong code 1 then goes to both, leaving 2 and
// 1, so the combined count is min(2, 1) = 1.
TEST(StarcosCardLoginEsign, WrongPinKeepsReferencesInStep)
{
    TestPair t = MakePair(4, Image(4));
    ASSERT_EQ(t.pair->OpenCard(), OK);
    CardInfo* info = t.pair->GetCardInfo(false);
    ASSERT_NE(info, nullptr);
    // The eSign DF reference of this image has its own value: a wrong try
    // there makes it the weakest reference.
    EXPECT_EQ(t.pair->Login(4, Bytes("999999"), 6, 0), ERR_CARD_AUTH_CODE_INVALID);
    EXPECT_EQ(info->esignRefTriesLeft[1], 2);
    EXPECT_EQ(info->authCodeTriesLeft[1], 2) << "the combined state is the weakest reference";
    const size_t before = t.LogSize();
    EXPECT_EQ(t.pair->Login(1, Bytes("000000"), 6, 0), ERR_CARD_AUTH_CODE_INVALID);
    EXPECT_TRUE(t.Sent("00200081", before)) << "the weakest reference gets the same wrong code";
    EXPECT_EQ(info->esignRefTriesLeft[0], 2);
    EXPECT_EQ(info->esignRefTriesLeft[1], 1);
    EXPECT_EQ(info->authCodeTriesLeft[1], 1);
    t.pair->CloseCard();
}

TEST(StarcosCardLoginEsign, ExpiredPinOn37)
{
    CardSim::CardState state = Image(4);
    TestPair t = MakePair(4, std::move(state));
    CardSim::CardFile* policy = FileAt(t.card, {0x3F50, 0x56B0});
    ASSERT_NE(policy, nullptr);
    // Both records are changed before OpenCard, so that the first read of the card data already
    // sees the expiry policy and the date.
    policy->records[0] = CardSim::FromHex("010806080200000001" "03"); // expiry, 1 day
    CardSim::CardFile* pinInfo = FileAt(t.card, {0x3F50, 0x5620});
    pinInfo->records[4] = CardSim::FromHex("050701012020103000");
    ASSERT_EQ(t.pair->OpenCard(), OK);
    ASSERT_NE(t.pair->GetCardInfo(false), nullptr);
    size_t before = t.LogSize();
    EXPECT_EQ(t.pair->Login(1, Bytes("123456"), 6, 0), ERR_PIN_EXPIRED);
    EXPECT_FALSE(t.Sent("00200006", before)) << "no VERIFY for an expired PIN";
    // Verify first: the PIN is checked, then reported as expired.
    before = t.LogSize();
    // The last argument is now 1 where the first attempt passed 0. The result is the same, but
    // this time the code does reach the card.
    EXPECT_EQ(t.pair->Login(1, Bytes("123456"), 6, 1), ERR_PIN_EXPIRED);
    EXPECT_TRUE(t.Sent("00200006", before));
    // A date that is no date counts as a change long ago.
    t.pair->CloseCard();
    pinInfo->records[4] = CardSim::FromHex("050799999999999999");
    ASSERT_EQ(t.pair->OpenCard(), OK);
    // Passing true asks for a fresh read, since the pair has already read this card once with the
    // earlier date.
    ASSERT_NE(t.pair->GetCardInfo(true), nullptr);
    EXPECT_EQ(t.pair->Login(1, Bytes("123456"), 6, 0), ERR_PIN_EXPIRED);
    // Without the expiry bit the same card logs in.
    policy->records[0] = CardSim::FromHex("01080608000000000003");
    t.pair->CloseCard();
    // Dropping the held data lets the plain GetCardInfo(false) below pick up the changed policy.
    t.pair->InvalidateCardData();
    ASSERT_EQ(t.pair->OpenCard(), OK);
    ASSERT_NE(t.pair->GetCardInfo(false), nullptr);
    EXPECT_EQ(t.pair->Login(1, Bytes("123456"), 6, 0), OK);
    t.pair->CloseCard();
}

TEST(StarcosCardLoginPinPad, CancelAndUnsupportedReader)
{
    RecordingPrompt prompt;
    // The dialog is registered globally and points to a local object, so it is unset again after
    // the loop, before the prompt goes out of scope.
    SetSPEDlgImpl(&prompt);
    for (int type : {2, 4}) {
        TestPair t = MakePair(type, Image(type), "ACS APG8201-B2 " + std::to_string(type) + " 00 00");
        Readers().Reader(t.reader).pinPadStatus = 0x6401;
        ASSERT_TRUE(t.pair->GetReader()->HasPinPad());
        ASSERT_EQ(t.pair->OpenCard(), OK);
        ASSERT_NE(t.pair->GetCardInfo(false), nullptr);
        // A null code of length 0 is what sends the login to the PIN pad; the simulated reader
        // then answers with the status set above.
        EXPECT_EQ(t.pair->Login(1, nullptr, 0, 0), 2) << "cancelled on the PIN pad";
        Readers().Reader(t.reader).pinPadStatus = 0x6400;
        EXPECT_EQ(t.pair->Login(1, nullptr, 0, 0), ERR_SPE_TIMEOUT_ELAPSED);
        // The last digit of a 63Cx status is the number of tries left, so 63C1 must show up as a
        // count of 1.
        Readers().Reader(t.reader).pinPadStatus = 0x63C1;
        EXPECT_EQ(t.pair->Login(1, nullptr, 0, 0), ERR_CARD_AUTH_CODE_INVALID);
        EXPECT_EQ(t.pair->GetCardInfo(false)->authCodeTriesLeft[1], 1);
        // The PUK never goes through the PIN pad.
        const size_t controls = Readers().Reader(t.reader).controls.size();
        EXPECT_EQ(t.pair->Login(2, Bytes("12345678"), 8, 0), OK);
        EXPECT_EQ(Readers().Reader(t.reader).controls.size(), controls);
        t.pair->CloseCard();
    }
    SetSPEDlgImpl(nullptr);
    // Two card types with three PIN-pad logins each make 6 prompts; the PUK logins add none.
    ASSERT_EQ(prompt.shown.size(), 6u);
    EXPECT_EQ(prompt.shown[0], 0) << "the verify prompt of the PIN";
    EXPECT_EQ(prompt.images[0], 0);
    EXPECT_EQ(prompt.open, 0) << "every prompt hidden again";

    // A reader without a supported PIN-pad kind.
    TestPair t = MakePair(2, Image(2), "SCM Microsystems SPRx32 Unknown 00 00");
    ASSERT_EQ(t.pair->OpenCard(), OK);
    ASSERT_NE(t.pair->GetCardInfo(false), nullptr);
    if (t.pair->GetReader()->HasPinPad()) {
        EXPECT_EQ(t.pair->Login(1, nullptr, 0, 0), ERR_OPERATION_FAILED) << "no PIN-pad answer from this reader";
    }
    t.pair->CloseCard();
}

TEST(StarcosCardLoginState, TriesReadAfterALoginAreNotWrittenBackAsStale)
{
    for (int type : {1, 3}) {
        TestPair t = MakePair(type, Image(type));
        ASSERT_EQ(t.pair->OpenCard(), OK);
        ASSERT_NE(t.pair->GetCardInfo(false), nullptr);
        ASSERT_EQ(t.pair->Login(1, Bytes("123456"), 6, 0), OK);
        // Reading the PIN state again in the same session: VERIFY without
        // data answers "verified" without a count.
        const size_t before = t.LogSize();
        CardInfo* info = t.pair->GetCardInfo(true);
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(info->authCodeTriesLeft[1], 3);
        EXPECT_EQ(info->authCodeBlocked[1], 0);
        // 00DC is UPDATE RECORD. Had the missing count been taken for a new value, it would have
        // been written over the correct one.
        EXPECT_FALSE(t.Sent("00DC", before)) << "no PIN-information record rewritten";
        if (type == 1) {
            CardSim::CardFile* pinInfo = FileAt(t.card, {0x5620});
            EXPECT_EQ(pinInfo->records[6], (CardSim::Bytes{0x07, 0x01, 0x03}));
        }
        t.pair->CloseCard();
    }
}

TEST(StarcosCardLoginState, StaleTriesOnTheCardAreCorrected)
{
    TestPair t = MakePair(1, Image(1));
    CardSim::CardFile* pinInfo = FileAt(t.card, {0x5620});
    pinInfo->records[7] = {0x08, 0x01, 0x05};
    // The card's own counter says 3 while the record claims 5. Reading the card info must believe
    // the counter and rewrite the record.
    t.card->State().mf->Pin(0x02)->triesLeft = 3;
    ASSERT_EQ(t.pair->OpenCard(), OK);
    CardInfo* info = t.pair->GetCardInfo(false);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->authCodeTriesLeft[2], 3);
    EXPECT_EQ(pinInfo->records[7], (CardSim::Bytes{0x08, 0x01, 0x03}));
    // For code 2 the blocked mark is at index 4 and the tries at index 7, one after those of code
    // 1 at 3 and 6. Correcting the count must leave the mark at 0.
    EXPECT_EQ(pinInfo->records[4], (CardSim::Bytes{0x05, 0x01, 0x00}));
    t.pair->CloseCard();
}
