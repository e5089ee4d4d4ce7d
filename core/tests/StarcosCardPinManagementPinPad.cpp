// Setting up, changing and unblocking codes on an Ingenico iHC reader: the
// reader takes the codes on its keypad through the polled 80 24 / 80 2C
// exchange, the host sends none, and the reader's answer decides the result
// and the PIN state that the profiles keep afterwards.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/CoreResult.h"
#include "core/SPEDlgImpl.h"
#include "support/ProfileTestCards.h"
#include "support/RecordingPrompt.h"

using namespace Tarnel::Core;
using namespace profiletest;

namespace {

// The settings that TearDown puts back; single tests append their own polling values to them.
const char kStandardConfig[] = "ConnectTimeout=5000\nSpeEnable=1\nMinPinLength=4";

// Operation numbers as NeedsIngenicoPinPad and SpePromptId take them; a prompt is identified by
// the code type together with one of these.
constexpr uint32_t kUnblock = 1;
constexpr uint32_t kChange = 2;
constexpr uint32_t kSetUp = 3;

// What the reader answers at the end of the entry, and the profile's result.
struct Outcome {
    uint16_t sw;
    int32_t result;
};
// The last digit of 63Cx is the number of tries left, so 63C1 must leave a counter of 1. The three
// 64xx answers say nothing about the code itself, so counters must not move on them. A cancelled
// entry has its own result, 2, to tell it from a failure.
const Outcome kOutcomes[] = {
    {0x9000, OK},
    {0x63C1, ERR_CARD_AUTH_CODE_INVALID},
    {0x6983, ERR_CARD_AUTH_CODE_BLOCKED},
    {0x6401, 2},                     // cancelled on the keypad
    {0x6400, ERR_SCARD_FCE_FAILED},  // timed out on the keypad
    {0x6402, ERR_SCARD_FCE_FAILED},  // the reader refused the entered values
};

// Always two capital digits, 3 giving "03", because the result is compared with the text of the
// card's log.
std::string Hex(uint8_t value)
{
    static const char digits[] = "0123456789ABCDEF";
    return std::string{digits[value >> 4], digits[value & 0x0F]};
}

class StarcosCardPinPadManagement : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override
    {
        Readers();
        // Poll the keypad without the production wait between polls.
        testsupport::LoadCoreConfig(std::string(kStandardConfig) + "\nProprietaryApduSleepTimeoutMs=1");
        // The core keeps a pointer to this fixture's member, so TearDown has to take it back
        // before the fixture is destroyed.
        SetSPEDlgImpl(&prompt_);
    }
    void TearDown() override
    {
        SetSPEDlgImpl(nullptr);
        testsupport::LoadCoreConfig(kStandardConfig);
        // Checked after every test, whatever the reader answered: a failed or cancelled entry must
        // hide its prompt too.
        EXPECT_EQ(prompt_.open, 0) << "every prompt hidden again";
    }

    // A pair on an Ingenico iHC client slot; the reader answers the entry
    // with `sw` after `polls` answers of 6100.
    TestPair OnIngenico(int type, CardSim::CardState state, uint16_t sw, int polls = 1)
    {
        // Each pair gets a reader name of its own, pad1, pad2 and so on, since the simulated
        // readers outlive a pair and would otherwise mix the status and recorded controls of
        // different cases.
        static int counter = 0;
        TestPair t = MakePair(type, std::move(state),
                              "INGENICO iHC Smart Card Terminal 0 pad" + std::to_string(++counter) + " 00");
        // A PIN-pad verification would be answered and recorded.
        Readers().Reader(t.reader).pinPadStatus = 0x9000;
        t.card->State().profile.ingenicoPolls = polls;
        t.card->State().profile.ingenicoResult = sw;
        return t;
    }

    // The commands that reached the card after log entry `from` (secured
    // ones as the card unwrapped them).
    static std::vector<std::string> Commands(const TestPair& t, size_t from)
    {
        std::vector<std::string> out;
        const auto& entries = t.card->Log().Entries();
        for (size_t i = from; i < entries.size(); ++i) {
            // A secured command is logged twice, wrapped as "C" and then unwrapped as "SC". The
            // second replaces the first, so the list has one readable item for each command.
            if (entries[i].kind == "SC" && !out.empty())
                out.back() = entries[i].text;
            else if (entries[i].kind == "C")
                out.push_back(entries[i].text);
        }
        return out;
    }

    // Checks that the keypad exchange for (ins, reference) went to the card
    // polled as the reader asked, and that no code came from the host: no
    // VERIFY with data, no CHANGE REFERENCE DATA or RESET RETRY COUNTER of
    // its own, no PC/SC part 10 control.
    void ExpectKeypadExchange(const TestPair& t, size_t from, size_t controlsBefore, const std::string& ins,
                              uint8_t reference, int polls) const
    {
        std::vector<std::string> exchange;
        for (const std::string& command : Commands(t, from)) {
            if (command.rfind("80", 0) == 0)
                exchange.push_back(command);
            EXPECT_NE(command.rfind("0024", 0), 0u) << command;
            EXPECT_NE(command.rfind("002C", 0), 0u) << command;
            // Ten hex digits are the four header bytes and one length byte. A VERIFY no longer
            // than that only asks for the state; a longer one carries a code.
            EXPECT_FALSE(command.rfind("0020", 0) == 0 && command.size() > 10) << "a code from the host: " << command;
        }
        std::vector<std::string> expected;
        // The last byte is the step: 00 starts the entry, 01 polls it. Changing code 3 with one
        // poll gives 802400030100 and then 802400030101. The start is itself answered 6100, so the
        // number of 6100 answers equals the number of polls.
        const std::string head = "80" + ins + "00" + Hex(reference) + "01";
        expected.push_back(head + "00");
        for (int i = 0; i < polls; ++i)
            expected.push_back(head + "01");
        EXPECT_EQ(exchange, expected);
        // The reader reads the exchange itself: never wrapped for secure
        // messaging.
        size_t plain = 0;
        // Counted on the raw log, because Commands has already replaced wrapped commands by their
        // plain text and would hide that one was wrapped.
        const auto& entries = t.card->Log().Entries();
        for (size_t i = from; i < entries.size(); ++i)
            plain += entries[i].kind == "C" && entries[i].text.rfind("80", 0) == 0;
        EXPECT_EQ(plain, expected.size());
        EXPECT_EQ(Readers().Reader(t.reader).controls.size(), controlsBefore) << "no part 10 entry for this operation";
    }

    // The newest command of class 80 after `from`, or an empty string if there was none.
    static std::string LastKeypadCommand(const TestPair& t, size_t from)
    {
        std::string last;
        for (const std::string& command : Commands(t, from))
            if (command.rfind("80", 0) == 0)
                last = command;
        return last;
    }

    void ExpectPrompt(uint32_t type, uint32_t operation)
    {
        // An ASSERT, because back() on an empty list is undefined. It leaves only this helper, not
        // the calling test.
        ASSERT_FALSE(prompt_.shown.empty());
        EXPECT_EQ(prompt_.shown.back(), static_cast<int>(ReaderCardPair::SpePromptId(type, operation)));
        EXPECT_EQ(prompt_.images.back(), 103);
    }

    RecordingPrompt prompt_;
};

bool IsEsignProfile(int type)
{
    return type >= 3;
}

// Three records, one for each operation: index 0 for the set-up, 1 for the change, 2 for the
// unblock. The profile shows them one higher, as pinOperationPending[1] to [3]. The result can be
// null, which the set-up test allows for.
CardSim::CardFile* OperationStatus(TestPair& t)
{
    return FileAt(t.card, {0x3F50, 0x56A0});
}

} // namespace

TEST_P(StarcosCardPinPadManagement, ChangeSecondPin)
{
    const int type = GetParam();
    for (const Outcome& outcome : kOutcomes) {
        SCOPED_TRACE(testing::Message() << "SW " << std::hex << outcome.sw);
        // A new card and reader for each answer, so a counter lowered by one outcome cannot affect
        // the next.
        TestPair t = OnIngenico(type, Image(type), outcome.sw);
        ASSERT_EQ(t.pair->OpenCard(), OK);
        CardInfo* info = t.pair->GetCardInfo(false);
        ASSERT_NE(info, nullptr);
        // Makes sure that this reader is served by the polled exchange, as the checks below would
        // mean nothing on another route.
        ASSERT_TRUE(t.pair->NeedsIngenicoPinPad(3, kChange));
        const size_t from = t.LogSize();
        const size_t controls = Readers().Reader(t.reader).controls.size();
        // No code and zero lengths for both old and new ask for the entry on the reader.
        EXPECT_EQ(t.pair->ChangeAuthCode(3, nullptr, 0, nullptr, 0), outcome.result);
        ExpectKeypadExchange(t, from, controls, "24", 0x03, 1);
        ExpectPrompt(3, kChange);
        const uint8_t max = info->authCodeMaxTries[3];
        switch (outcome.sw) {
        case 0x9000:
            EXPECT_EQ(info->authCodeTriesLeft[3], max);
            EXPECT_EQ(info->authCodeBlocked[3], 0);
            break;
        // The 1 comes from the status word 63C1, not from counting down the value the profile had.
        case 0x63C1:
            EXPECT_EQ(info->authCodeTriesLeft[3], 1);
            EXPECT_EQ(info->authCodeBlocked[3], 0);
            break;
        case 0x6983:
            EXPECT_EQ(info->authCodeTriesLeft[3], 0);
            EXPECT_EQ(info->authCodeBlocked[3], 1);
            break;
        default:
            EXPECT_EQ(info->authCodeTriesLeft[3], max) << "nothing learned about the code";
            EXPECT_EQ(info->authCodeBlocked[3], 0);
        }
        t.pair->CloseCard();
    }
}

TEST_P(StarcosCardPinPadManagement, ChangePin)
{
    const int type = GetParam();
    for (const Outcome& outcome : kOutcomes) {
        SCOPED_TRACE(testing::Message() << "SW " << std::hex << outcome.sw);
        // Two polls of 6100 before the answer.
        TestPair t = OnIngenico(type, Image(type), outcome.sw, 2);
        ASSERT_EQ(t.pair->OpenCard(), OK);
        CardInfo* info = t.pair->GetCardInfo(false);
        ASSERT_NE(info, nullptr);
        if (type == 4) {
            ASSERT_NE(t.pair->GetAuditLog(true), nullptr);
        }
        // Taken before the entry and only on profile 4, the one whose PIN-change records are
        // checked here.
        const size_t audit = type == 4 ? t.pair->GetAuditLog(false)->size() : 0;
        if (IsEsignProfile(type)) {
            // A change mark on the card that the profile has not seen: a
            // failed entry re-reads the card's state and finds it.
            OperationStatus(t)->records[1] = CardSim::Bytes{0x02, 0x01, 0x01};
        }
        const size_t from = t.LogSize();
        const size_t controls = Readers().Reader(t.reader).controls.size();
        EXPECT_EQ(t.pair->ChangeAuthCode(1, nullptr, 0, nullptr, 0), outcome.result);
        ExpectKeypadExchange(t, from, controls, "24", 0x01, 2);
        ExpectPrompt(1, kChange);
        const uint8_t max = info->authCodeMaxTries[1];
        // Profiles 1 and 2 take their state from the status word alone, as with the second PIN;
        // the last branch covers success as well as the answers that teach nothing.
        if (!IsEsignProfile(type)) {
            if (outcome.sw == 0x63C1) {
                EXPECT_EQ(info->authCodeTriesLeft[1], 1);
            } else if (outcome.sw == 0x6983) {
                EXPECT_EQ(info->authCodeBlocked[1], 1);
            } else {
                EXPECT_EQ(info->authCodeTriesLeft[1], max);
            }
        } else if (outcome.sw == 0x9000) {
            // Three references on profile 3 and two on profile 4. One entry on the keypad changes
            // them all, so every counter has to be full again.
            for (int i = 0; i < (type == 3 ? 3 : 2); ++i)
                EXPECT_EQ(info->esignRefTriesLeft[i], max) << "reference " << i;
            EXPECT_EQ(info->authCodeTriesLeft[1], max);
            EXPECT_EQ(info->pinOperationPending[2], 0);
        } else {
            EXPECT_EQ(info->pinOperationPending[2], 1) << "the state re-read from the card";
        }
        if (type == 4) {
            EXPECT_EQ(t.pair->GetAuditLog(true)->size(), audit + (outcome.sw == 0x9000 ? 1 : 0))
                << "a PIN-change record only for a change";
        }
        t.pair->CloseCard();
    }
}

TEST_P(StarcosCardPinPadManagement, SetUpOnAFreshCard)
{
    const int type = GetParam();
    for (const Outcome& outcome : kOutcomes) {
        SCOPED_TRACE(testing::Message() << "SW " << std::hex << outcome.sw);
        // The PUK, code 2, is included: on a fresh card it is set up through the same exchange as
        // the PINs.
        for (uint32_t code : {1u, 2u, 3u}) {
            SCOPED_TRACE(code);
            TestPair t = OnIngenico(type, Image(type, "fresh"), outcome.sw);
            ASSERT_EQ(t.pair->OpenCard(), OK);
            CardInfo* info = t.pair->GetCardInfo(false);
            ASSERT_NE(info, nullptr);
            ASSERT_NE(info->authCodeInitialized[code], 1);
            // Stays empty where the card has no such file; the comparison at the end is skipped in
            // that case.
            CardSim::Bytes statusBefore;
            if (IsEsignProfile(type) && OperationStatus(t) != nullptr)
                statusBefore = OperationStatus(t)->records[0];
            const size_t from = t.LogSize();
            const size_t controls = Readers().Reader(t.reader).controls.size();
            EXPECT_EQ(t.pair->InitAuthCode(code, nullptr, 0), outcome.result);
            // Setting up uses instruction 24, the same as a change; only the prompt tells the two
            // apart for the user.
            ExpectKeypadExchange(t, from, controls, "24", static_cast<uint8_t>(code), 1);
            ExpectPrompt(code, kSetUp);
            // The bit is 1 shifted left by the code: 1 gives 0x02, 2 gives 0x04, 3 gives 0x08.
            const uint32_t bit = code == 1 ? 0x02 : code == 2 ? 0x04 : 0x08;
            if (outcome.sw == 0x9000) {
                EXPECT_EQ(info->authCodeInitialized[code], 1);
                EXPECT_TRUE(info->flags & bit);
                if (IsEsignProfile(type)) {
                    EXPECT_EQ(info->authCodeTriesLeft[code], info->authCodeMaxTries[code]);
                    if (code == 1) {
                        EXPECT_EQ(info->pinOperationPending[1], 0);
                    }
                }
            } else {
                // Anything but 9000 must leave the code as not set up in both places, or the
                // application would ask for a PIN that does not exist.
                EXPECT_NE(info->authCodeInitialized[code], 1);
                EXPECT_FALSE(info->flags & bit);
            }
            if (IsEsignProfile(type) && OperationStatus(t) != nullptr) {
                // The keypad path marks nothing pending and writes no
                // "finished" mark either.
                EXPECT_EQ(OperationStatus(t)->records[0], statusBefore);
            }
            t.pair->CloseCard();
        }
    }
}

TEST_P(StarcosCardPinPadManagement, UnblockWithoutHostPuk)
{
    const int type = GetParam();
    for (const Outcome& outcome : kOutcomes) {
        SCOPED_TRACE(testing::Message() << "SW " << std::hex << outcome.sw);
        // Code 2 is left out, as it is the PUK that does the unblocking.
        for (uint32_t code : {1u, 3u}) {
            SCOPED_TRACE(code);
            TestPair t = OnIngenico(type, Image(type), outcome.sw);
            ASSERT_EQ(t.pair->OpenCard(), OK);
            CardInfo* info = t.pair->GetCardInfo(false);
            ASSERT_NE(info, nullptr);
            // Blocked by wrong entries on the keypad's verification.
            Readers().Reader(t.reader).pinPadStatus = 0x6983;
            EXPECT_EQ(t.pair->Login(code, nullptr, 0, 0), ERR_CARD_AUTH_CODE_BLOCKED);
            ASSERT_EQ(info->authCodeBlocked[code], 1);
            const uint8_t pukTries = info->authCodeTriesLeft[2];
            // Unseen by the profile so far, like the change mark in ChangePin: a failed unblock
            // has to re-read the card to find it, while a successful one ends with the profile's
            // value at 0.
            if (IsEsignProfile(type) && code == 1)
                OperationStatus(t)->records[2] = CardSim::Bytes{0x03, 0x01, 0x01};

            const size_t from = t.LogSize();
            // Counted after the blocking login, which went through the reader's PIN-pad
            // verification and may have left a control of its own.
            const size_t controls = Readers().Reader(t.reader).controls.size();
            // With only-if-blocked set to true, the call gets as far as the keypad only because
            // the login above made the profile regard the code as blocked.
            EXPECT_EQ(t.pair->UnblockAuthCode(code, nullptr, 0, nullptr, 0, true), outcome.result);
            ExpectKeypadExchange(t, from, controls, "2C", static_cast<uint8_t>(code), 1);
            ExpectPrompt(code, kUnblock);
            if (outcome.sw == 0x9000) {
                EXPECT_EQ(info->authCodeBlocked[code], 0);
                EXPECT_EQ(info->authCodeTriesLeft[code], info->authCodeMaxTries[code]);
                if (IsEsignProfile(type)) {
                    EXPECT_EQ(info->authCodeTriesLeft[2], info->authCodeMaxTries[2]);
                    if (code == 1) {
                        for (int i = 0; i < (type == 3 ? 3 : 2); ++i)
                            EXPECT_EQ(info->esignRefTriesLeft[i], info->authCodeMaxTries[1]) << "reference " << i;
                        EXPECT_EQ(info->pinOperationPending[3], 0);
                    }
                }
            } else {
                EXPECT_EQ(info->authCodeBlocked[code], 1) << "still blocked";
                // During an unblock the status word speaks of the PUK, not of the code being
                // unblocked. So 63C1 sets the PUK's counter to 1, and 6983 blocks the PUK, while
                // code 3 simply stays blocked.
                if (IsEsignProfile(type) && code == 3 && outcome.sw == 0x63C1) {
                    EXPECT_EQ(info->authCodeTriesLeft[2], 1) << "the PUK lost a try";
                } else if (IsEsignProfile(type) && code == 3 && outcome.sw == 0x6983) {
                    EXPECT_EQ(info->authCodeBlocked[2], 1) << "the PUK is blocked";
                } else if (!IsEsignProfile(type)) {
                    EXPECT_EQ(info->authCodeTriesLeft[2], pukTries) << "no PUK tried by the host";
                }
                if (IsEsignProfile(type) && code == 1) {
                    EXPECT_EQ(info->pinOperationPending[3], 1) << "the state re-read from the card";
                }
            }
            t.pair->CloseCard();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Profiles, StarcosCardPinPadManagement, ::testing::Values(1, 2, 3, 4),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return "Type" + std::to_string(info.param);
                         });

// The user does not finish the entry within the time budget: the exchange
// is aborted, and an abort the reader acknowledges is no change.
TEST_F(StarcosCardPinPadManagement, EntryAbortedAfterTheBudgetIsNoSuccess)
{
    // With 1 ms between polls and a budget of 20 ms, the 100000 polls asked for below can never be
    // used up, so the exchange must end by the budget.
    testsupport::LoadCoreConfig(std::string(kStandardConfig) +
                                "\nProprietaryApduSleepTimeoutMs=1\nProprietaryApduTimeoutMs=20");
    // A plain TEST_F on this fixture has no parameter and GetParam would abort, so the profiles
    // are looped over by hand.
    for (int type : {1, 4}) {
        SCOPED_TRACE(type);
        // The reader is set to answer 9000, so a success status that belongs to the abort must not
        // be taken for a finished change.
        TestPair t = OnIngenico(type, Image(type), 0x9000, 100000);
        ASSERT_EQ(t.pair->OpenCard(), OK);
        CardInfo* info = t.pair->GetCardInfo(false);
        ASSERT_NE(info, nullptr);
        size_t from = t.LogSize();
        EXPECT_EQ(t.pair->ChangeAuthCode(1, nullptr, 0, nullptr, 0), ERR_SCARD_FCE_FAILED);
        // Step 02 after 00 for the start and 01 for the polls. It has to be the last command, or
        // the reader would be left waiting for an entry.
        EXPECT_EQ(LastKeypadCommand(t, from), "802400010102") << "one abort at the end";
        if (type == 4) {
            EXPECT_EQ(info->pinOperationPending[2], 0);
        }
        from = t.LogSize();
        // Code 3 is not blocked here, so only-if-blocked has to be false for the call to reach the
        // keypad.
        EXPECT_EQ(t.pair->UnblockAuthCode(3, nullptr, 0, nullptr, 0, false), ERR_SCARD_FCE_FAILED);
        EXPECT_EQ(LastKeypadCommand(t, from), "802C00030102");
        t.pair->CloseCard();
    }
}

// 3.0 blocks the PIN with dummy codes of its own and then unblocks it on the
// keypad; 3.5 unblocks it on the keypad directly. No code of the user's
// 3.0 on the keypad: the PUK typed there is verified before the PIN is
// blocked, so a mistyped PUK leaves the PIN as it was.
TEST_F(StarcosCardPinPadManagement, ResetChecksThePukBeforeBlockingThePin)
{
    const Outcome refused[] = {
        {0x63C2, ERR_CARD_AUTH_CODE_INVALID},
        {0x6983, ERR_CARD_AUTH_CODE_BLOCKED},
        {0x6401, 2}, // cancelled on the keypad
    };
    for (const Outcome& outcome : refused) {
        SCOPED_TRACE(testing::Message() << "SW " << std::hex << outcome.sw);
        // The exchange itself would succeed with 9000, so only the refused PUK check can stop the
        // reset.
        TestPair t = OnIngenico(1, Image(1), 0x9000);
        // Replaces the success set by OnIngenico: this is the answer to the verification of the
        // PUK, which comes before the 80 2C exchange.
        Readers().Reader(t.reader).pinPadStatus = outcome.sw;
        ASSERT_EQ(t.pair->OpenCard(), OK);
        CardInfo* info = t.pair->GetCardInfo(false);
        ASSERT_NE(info, nullptr);
        const uint8_t pinTries = info->authCodeTriesLeft[1];
        const size_t from = t.LogSize();
        EXPECT_EQ(t.pair->ResetAuthCode(1, nullptr, 0, nullptr, 0), outcome.result);
        for (const std::string& command : Commands(t, from)) {
            // Stricter than in ExpectKeypadExchange: not even a VERIFY without data may be sent,
            // so the PIN's counter cannot have been touched.
            EXPECT_NE(command.rfind("0020", 0), 0u) << "no dummy code used up the PIN: " << command;
            EXPECT_NE(command.rfind("802C", 0), 0u) << "no reset exchange: " << command;
        }
        EXPECT_EQ(info->authCodeBlocked[1], 0);
        EXPECT_EQ(info->authCodeTriesLeft[1], pinTries);
        // 63C2 leaves two tries, and they are counted on the PUK while the PIN keeps all of its
        // own.
        if (outcome.sw == 0x63C2) {
            EXPECT_EQ(info->authCodeTriesLeft[2], 2);
        }
        t.pair->CloseCard();
    }
}

// comes from the host either way.
TEST_F(StarcosCardPinPadManagement, ResetOnTheKeypad)
{
    for (int type : {1, 2}) {
        // Success and cancellation, picked from kOutcomes by position; reordering that table
        // changes what is tested here.
        for (const Outcome& outcome : {kOutcomes[0], kOutcomes[3]}) {
            SCOPED_TRACE(testing::Message() << type << " SW " << std::hex << outcome.sw);
            // The PIN-pad verification keeps its 9000 from OnIngenico, so on profile 1 the PUK
            // check passes and the reset goes on to the keypad.
            TestPair t = OnIngenico(type, Image(type), outcome.sw);
            ASSERT_EQ(t.pair->OpenCard(), OK);
            CardInfo* info = t.pair->GetCardInfo(false);
            ASSERT_NE(info, nullptr);
            const uint8_t pukTries = info->authCodeTriesLeft[2];
            const size_t from = t.LogSize();
            EXPECT_EQ(t.pair->ResetAuthCode(1, nullptr, 0, nullptr, 0), outcome.result);
            std::vector<std::string> exchange;
            for (const std::string& command : Commands(t, from)) {
                if (command.rfind("80", 0) == 0)
                    exchange.push_back(command);
                EXPECT_NE(command.rfind("0024", 0), 0u) << command;
                EXPECT_NE(command.rfind("002C", 0), 0u) << command;
                // Skips profile 2, commands that are no VERIFY, and those too short to carry a
                // code. What remains is a VERIFY with data on profile 1, and it must be for the
                // PIN, with eight bytes.
                if (type == 2 || command.rfind("0020", 0) != 0 || command.size() <= 10)
                    continue;
                // The dummy code that uses up the counter, nothing else.
                EXPECT_EQ(command.substr(0, 10), "0020000108") << command;
            }
            // Both profiles end in the same exchange: one start and one poll of the unblock for
            // code 1.
            EXPECT_EQ(exchange, (std::vector<std::string>{"802C00010100", "802C00010101"}));
            EXPECT_EQ(info->authCodeTriesLeft[2], pukTries) << "no PUK from the host";
            if (outcome.sw == 0x9000) {
                EXPECT_EQ(info->authCodeBlocked[1], 0);
                EXPECT_EQ(info->authCodeTriesLeft[1], info->authCodeMaxTries[1]);
            } else if (type == 1) {
                EXPECT_EQ(info->authCodeBlocked[1], 1) << "blocked before the keypad was asked";
            } else {
                EXPECT_EQ(info->authCodeBlocked[1], 0);
            }
            t.pair->CloseCard();
        }
    }
}
