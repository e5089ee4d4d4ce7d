// Setting up, changing, unblocking, resetting and deactivating codes on the
// four profiles against simulated cards, and the eSign PIN change that is
// cut short by a pulled card and finished by the next call.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "common/CoreResult.h"
#include "support/ProfileTestCards.h"
#include "support/ScopedTestFolder.h"

using namespace Tarnel::Core;
using namespace profiletest;

namespace {

// Gives a view of the text itself, not a copy, so the pointer is good only as long as the text is.
// The length travels separately, through Len.
const uint8_t* Bytes(const char* text)
{
    return reinterpret_cast<const uint8_t*>(text);
}
// Stops at the terminating zero, so "123456" gives 6 and the terminator never becomes part of a
// code.
uint32_t Len(const char* text)
{
    return static_cast<uint32_t>(std::char_traits<char>::length(text));
}

// These must match the codes in the simulated in-use images: kPin opens code 1, kPin2 opens code
// 3, and kPuk is code 2, the PUK that unblocks and resets.
const char kPin[] = "123456";
const char kPin2[] = "654321";
const char kPuk[] = "12345678";
// What code 1 of profile 1 becomes when ResetAuthCode gets no new code.
const char kTransport[] = "70590362";

int32_t Change(TestPair& t, uint32_t type, const char* oldCode, const char* newCode)
{
    return t.pair->ChangeAuthCode(type, Bytes(oldCode), Len(oldCode), Bytes(newCode), Len(newCode));
}
int32_t LoginWith(TestPair& t, uint32_t type, const char* code)
{
    return t.pair->Login(type, Bytes(code), Len(code), 0);
}

// The value of a reference on the simulated card (06 and 07 in the MF, 81
// and 86 in the eSign DF, the rest where the profile keeps them).
std::string CardValue(TestPair& t, uint8_t reference)
{
    CardSim::PinObject* pin = nullptr;
    if (reference == 0x81 || reference == 0x86)
        pin = FileAt(t.card, {0x0604})->Pin(reference);
    else if (reference == 0x83)
        pin = FileAt(t.card, {0x3F50})->Pin(reference);
    else
        pin = t.card->State().mf->Pin(reference);
    return pin != nullptr ? std::string(pin->value.begin(), pin->value.end()) : std::string("<none>");
}

// Only meaningful for the eSign profiles, 3 and 4. Profile 3 keeps the PIN under three references,
// profile 4 under two, and a change is complete only when each of them has the new value.
std::vector<uint8_t> EsignReferences(int type)
{
    if (type == 3)
        return {0x06, 0x81, 0x86};
    return {0x06, 0x81};
}

// The profile's image with every eSign PIN reference holding the PIN.
CardSim::CardState InStep(int type, const std::string& state = "in-use")
{
    // Only 81 and 86 are written here; 06 stays as Image made it and has to hold kPin already.
    // With all of them equal, one old PIN is right for every reference, which a change across them
    // depends on.
    CardSim::CardState image = Image(type, state);
    if (type >= 3 && state == "in-use") {
        CardSim::CardFile* esignDf = image.mf->Child(0x0604);
        for (uint8_t reference : {0x81, 0x86}) {
            // A missing directory or reference is skipped, so the same loop serves a profile
            // without 86. The end pointer kPin + 6 leaves out the terminating zero.
            if (CardSim::PinObject* pin = esignDf != nullptr ? esignDf->Pin(reference) : nullptr)
                pin->value = CardSim::Bytes(kPin, kPin + 6);
        }
    }
    return image;
}

// The parameter is the profile type. Types 3 and 4 are the eSign profiles, where code 1 lives
// under several references at once.
class StarcosCardPinManagement : public ::testing::TestWithParam<int> {};

} // namespace

TEST_P(StarcosCardPinManagement, ChangeWithRightAndWrongOldPin)
{
    const int type = GetParam();
    TestPair t = MakePair(type, InStep(type));
    ASSERT_EQ(t.pair->OpenCard(), OK);
    // Fetched once and read again after each operation: the pair updates this object in place, so
    // the later checks need no new call.
    CardInfo* info = t.pair->GetCardInfo(false);
    ASSERT_NE(info, nullptr);

    // One wrong old PIN costs one of three tries, so the counter goes from 3 to 2; the successful
    // change that follows brings it back to 3.
    EXPECT_EQ(Change(t, 1, "000000", "222222"), ERR_CARD_AUTH_CODE_INVALID);
    EXPECT_EQ(info->authCodeTriesLeft[1], 2);
    EXPECT_EQ(info->authCodeBlocked[1], 0);
    EXPECT_EQ(Change(t, 1, kPin, "222222"), OK);
    EXPECT_EQ(info->authCodeTriesLeft[1], 3) << "the counters are back at their maximum";
    // A login alone would not show a reference that was left behind with the old PIN, so each one
    // is read from the card.
    if (type >= 3) {
        for (uint8_t reference : EsignReferences(type))
            EXPECT_EQ(CardValue(t, reference), "222222") << "reference " << int(reference);
    }
    EXPECT_EQ(LoginWith(t, 1, "222222"), OK);
    EXPECT_EQ(LoginWith(t, 1, kPin), ERR_CARD_AUTH_CODE_INVALID);

    EXPECT_EQ(Change(t, 3, kPin2, "765432"), OK);
    EXPECT_EQ(LoginWith(t, 3, "765432"), OK);

    // Refusals that never reach the card.
    const size_t before = t.LogSize();
    // Four different reasons to refuse: the PUK cannot be changed, 9 is no code type, a new PIN of
    // two digits is too short, and an old code is missing while a new one is given. The unchanged
    // log size proves that none of them cost a command or a try.
    EXPECT_EQ(Change(t, 2, kPuk, "87654321"), ERR_OPERATION_NOT_ALLOWED);
    EXPECT_EQ(Change(t, 9, kPin, "222222"), ERR_INVALID_PARAMETER);
    EXPECT_EQ(Change(t, 1, "222222", "12"), ERR_INVALID_PARAMETER);
    EXPECT_EQ(t.pair->ChangeAuthCode(3, nullptr, 0, Bytes("765432"), 6), ERR_INVALID_PARAMETER);
    EXPECT_EQ(t.LogSize(), before);
    t.pair->CloseCard();
}

TEST_P(StarcosCardPinManagement, UnblockWithPuk)
{
    const int type = GetParam();
    TestPair t = MakePair(type, InStep(type));
    ASSERT_EQ(t.pair->OpenCard(), OK);
    CardInfo* info = t.pair->GetCardInfo(false);
    ASSERT_NE(info, nullptr);
    const size_t start = t.LogSize();
    EXPECT_EQ(t.pair->UnblockAuthCode(1, Bytes(kPuk), 8, Bytes("333333"), 6, true), ERR_OPERATION_NOT_ALLOWED)
        << "only-if-blocked on a usable PIN";
    EXPECT_EQ(t.LogSize(), start);
    // Three wrong entries take the counter from 3 to 0, which blocks the PIN and makes the
    // only-if-blocked calls below permissible.
    for (int i = 0; i < 3; ++i)
        LoginWith(t, 1, "000000");
    ASSERT_EQ(info->authCodeBlocked[1], 1);

    EXPECT_EQ(t.pair->UnblockAuthCode(1, Bytes("87654321"), 8, Bytes("333333"), 6, false),
              ERR_CARD_AUTH_CODE_INVALID);
    EXPECT_EQ(info->authCodeBlocked[1], 1);
    // Compared with the card's own maximum and not with a fixed number, so the check holds
    // whatever number of PUK tries a profile has.
    EXPECT_LT(info->authCodeTriesLeft[2], info->authCodeMaxTries[2]) << "the wrong PUK is counted";

    // Taken after the refused attempt, so the Sent checks below can only find commands of the
    // successful unblock.
    const size_t before = t.LogSize();
    EXPECT_EQ(t.pair->UnblockAuthCode(1, Bytes(kPuk), 8, Bytes("333333"), 6, true), OK);
    EXPECT_EQ(info->authCodeBlocked[1], 0);
    EXPECT_EQ(info->authCodeTriesLeft[1], 3);
    EXPECT_EQ(info->authCodeTriesLeft[2], info->authCodeMaxTries[2]);
    // Profiles 1 and 2 give the PIN the new value 333333. The eSign profiles accept the same call
    // but ignore that value, so there the login must use the old PIN.
    if (type <= 2) {
        EXPECT_TRUE(t.Sent("002C1001", before)) << "reset with the transport code after the PUK";
        EXPECT_EQ(LoginWith(t, 1, "333333"), OK);
    } else {
        // The eSign PIN keeps its value; every reference gets its counter back.
        EXPECT_TRUE(t.Sent("002C010608" "3132333435363738", before));
        // The PUK went out once, with reference 06: 3132333435363738 is "12345678" in ASCII.
        // Reference 81 has a counter of its own and needs its own command.
        EXPECT_TRUE(t.Sent("002C0181", before));
        // Index 3 is the mark of an unfinished unblock; it may be cleared only when every
        // reference has its counter back.
        EXPECT_EQ(info->pinOperationPending[3], 0);
        EXPECT_EQ(LoginWith(t, 1, kPin), OK);
    }
    t.pair->CloseCard();
}

TEST_P(StarcosCardPinManagement, ResetAuthCode)
{
    const int type = GetParam();
    TestPair t = MakePair(type, InStep(type));
    ASSERT_EQ(t.pair->OpenCard(), OK);
    CardInfo* info = t.pair->GetCardInfo(false);
    ASSERT_NE(info, nullptr);
    // Profile 4 offers no reset, so the rest of the test does not apply to it.
    if (type == 4) {
        EXPECT_EQ(t.pair->ResetAuthCode(1, Bytes(kPuk), 8, Bytes("444444"), 6), ERR_NOT_SUPPORTED);
        t.pair->CloseCard();
        return;
    }
    EXPECT_EQ(t.pair->ResetAuthCode(2, Bytes(kPuk), 8, Bytes("444444"), 6), ERR_OPERATION_NOT_ALLOWED);
    // A wrong PUK leaves the PIN as it was, usable.
    EXPECT_EQ(t.pair->ResetAuthCode(1, Bytes("87654321"), 8, Bytes("444444"), 6), ERR_CARD_AUTH_CODE_INVALID);
    EXPECT_EQ(info->authCodeBlocked[1], 0);
    EXPECT_EQ(LoginWith(t, 1, kPin), OK);

    // Profile 3 is given the PIN it already holds, so this test says nothing about resetting it to
    // a different value.
    const char* newCode = type == 3 ? kPin : "444444";
    if (type == 1) {
        // No new code: the transport code.
        EXPECT_EQ(t.pair->ResetAuthCode(1, Bytes(kPuk), 8, nullptr, 0), OK);
        newCode = kTransport;
    } else {
        EXPECT_EQ(t.pair->ResetAuthCode(1, Bytes(kPuk), 8, Bytes(newCode), Len(newCode)), OK);
    }
    EXPECT_EQ(info->authCodeBlocked[1], 0);
    EXPECT_EQ(LoginWith(t, 1, newCode), OK);
    t.pair->CloseCard();
}

TEST_P(StarcosCardPinManagement, DeactivateKeepsAnActiveCode)
{
    const int type = GetParam();
    TestPair t = MakePair(type, InStep(type));
    ASSERT_EQ(t.pair->OpenCard(), OK);
    CardInfo* info = t.pair->GetCardInfo(false);
    ASSERT_NE(info, nullptr);
    // The log size is compared after all three refusals, so a single command sent by any of them
    // fails the test.
    const size_t before = t.LogSize();
    EXPECT_EQ(t.pair->DeactivateAuthCode(2), ERR_OPERATION_NOT_ALLOWED);
    EXPECT_EQ(t.pair->DeactivateAuthCode(7), ERR_INVALID_PARAMETER);
    // The code would still open the card: no success, nothing changed.
    EXPECT_EQ(t.pair->DeactivateAuthCode(1), ERR_NOT_SUPPORTED);
    EXPECT_EQ(t.LogSize(), before);
    // Checked twice, in the profile's record and by a real login, because a record still saying
    // "set up" would not prove that the code works.
    EXPECT_EQ(info->authCodeInitialized[1], 1);
    EXPECT_EQ(LoginWith(t, 1, kPin), OK);
    t.pair->CloseCard();
}

TEST_P(StarcosCardPinManagement, SetUpOnAFreshCard)
{
    const int type = GetParam();
    TestPair t = MakePair(type, Image(type, "fresh"));
    ASSERT_EQ(t.pair->OpenCard(), OK);
    CardInfo* info = t.pair->GetCardInfo(false);
    ASSERT_NE(info, nullptr);
    // Compared with 1 and not with 0, so any value other than "set up" is accepted for a fresh
    // card.
    ASSERT_NE(info->authCodeInitialized[1], 1);
    size_t before = t.LogSize();
    // A code that is not set up is already in the state asked for, so the call succeeds without
    // touching the card.
    EXPECT_EQ(t.pair->DeactivateAuthCode(1), OK) << "a code not set up";
    EXPECT_EQ(t.LogSize(), before);

    EXPECT_EQ(t.pair->InitAuthCode(1, Bytes(kPin), 6), OK);
    EXPECT_EQ(info->authCodeInitialized[1], 1);
    // Bit 0x02 of the flags tells that code 1 is set up; it has to agree with
    // authCodeInitialized[1].
    EXPECT_TRUE(info->flags & 0x02);
    if (type >= 3) {
        for (uint8_t reference : EsignReferences(type))
            EXPECT_EQ(CardValue(t, reference), kPin) << "reference " << int(reference);
        // Index 1 is the mark of an unfinished set-up. It must be gone once every reference holds
        // the PIN, or a later session would take the set-up for interrupted.
        EXPECT_EQ(info->pinOperationPending[1], 0);
    }
    EXPECT_EQ(LoginWith(t, 1, kPin), OK);
    before = t.LogSize();
    EXPECT_EQ(t.pair->InitAuthCode(1, Bytes("222222"), 6), ERR_OPERATION_NOT_ALLOWED);
    EXPECT_EQ(t.LogSize(), before) << "no command for a code already set up";
    t.pair->CloseCard();
}

INSTANTIATE_TEST_SUITE_P(Profiles, StarcosCardPinManagement, ::testing::Values(1, 2, 3, 4),
                         [](const ::testing::TestParamInfo<int>& info) {
                             // Names the instances Type1 to Type4 after the profile, where the
                             // default would be a running index from 0.
                             return "Type" + std::to_string(info.param);
                         });

TEST(StarcosCardPinManagement37, HistoryAndPolicy)
{
    TestPair t = MakePair(4, InStep(4));
    // Digits only, history of five, no reuse of the old PIN.
    FileAt(t.card, {0x3F50, 0x56B0})->records[0] = CardSim::FromHex("0108" "06" "08" "05" "01" "01" "0000" "05");
    // The policy record is replaced before the card is opened, so the profile works with the
    // stricter rules from the start.
    ASSERT_EQ(t.pair->OpenCard(), OK);
    ASSERT_NE(t.pair->GetCardInfo(false), nullptr);
    EXPECT_EQ(Change(t, 1, kPin, kPin), ERR_PIN_POLICY_VIOLATED);
    EXPECT_EQ(Change(t, 1, kPin, "12345a"), ERR_PIN_POLICY_VIOLATED);
    // Loads the log from the card first, so that the call with false has a list to count. After
    // the change it is read with true again, since the new record is on the card.
    ASSERT_NE(t.pair->GetAuditLog(true), nullptr);
    const size_t audit = t.pair->GetAuditLog(false)->size();
    EXPECT_EQ(Change(t, 1, kPin, "234567"), OK);
    EXPECT_EQ(t.pair->GetAuditLog(true)->size(), audit + 1) << "a PIN-change record";
    // kPin was current until the change above, so it is in the history now. The next check shows
    // that the refusal left the card's PIN alone, and the change to 345678 shows that an unused
    // PIN still passes.
    EXPECT_EQ(Change(t, 1, "234567", kPin), ERR_PIN_POLICY_VIOLATED) << "an earlier PIN";
    EXPECT_EQ(CardValue(t, 0x06), "234567");
    EXPECT_EQ(Change(t, 1, "234567", "345678"), OK);
    EXPECT_EQ(CardValue(t, 0x81), "345678");
    t.pair->CloseCard();
}

TEST(StarcosCardPinManagementEsign, ChangeCutShortIsFinishedByTheNextCall)
{
    for (int type : {3, 4}) {
        // The method: a first run counts the commands up to the change of reference 06, then a
        // second, identical run pulls the card after just that many. Both runs must send the same
        // sequence, or the card leaves at the wrong point.
        SCOPED_TRACE(type);
        // A first run shows where the first reference is changed.
        size_t commands = 0;
        {
            TestPair probe = MakePair(type, InStep(type));
            ASSERT_EQ(probe.pair->OpenCard(), OK);
            ASSERT_NE(probe.pair->GetCardInfo(false), nullptr);
            const size_t from = probe.LogSize();
            ASSERT_EQ(Change(probe, 1, kPin, "222222"), OK);
            const auto& entries = probe.card->Log().Entries();
            // Counting starts at entry 0, not at `from`, because the fault counter also runs from
            // the card's first command. Only "C" entries count: an "SC" entry is the unwrapped
            // text of a command already counted, but it is needed to recognise a change sent under
            // secure messaging.
            for (size_t i = 0; i < entries.size(); ++i) {
                if (entries[i].kind == "C")
                    ++commands;
                if (i >= from && (entries[i].kind == "C" || entries[i].kind == "SC") &&
                    entries[i].text.rfind("00240006", 0) == 0)
                    break;
            }
            probe.pair->CloseCard();
        }
        ASSERT_GT(commands, 0u);

        TestPair t = MakePair(type, InStep(type));
        // Set before OpenCard, so the commands of opening are counted as they were in the first
        // run.
        t.card->Faults().removeAfter = static_cast<long>(commands);
        ASSERT_EQ(t.pair->OpenCard(), OK);
        ASSERT_NE(t.pair->GetCardInfo(false), nullptr);
        EXPECT_NE(Change(t, 1, kPin, "222222"), OK);
        ASSERT_TRUE(t.card->Removed());
        EXPECT_EQ(CardValue(t, 0x06), "222222") << "the first reference was changed";
        EXPECT_EQ(CardValue(t, 0x81), kPin);
        // Index 1 of this file is the change's record. It is what lets a later session know that
        // the references are out of step.
        EXPECT_EQ(FileAt(t.card, {0x3F50, 0x56A0})->records[1], (CardSim::Bytes{0x02, 0x01, 0x01}))
            << "the change is marked pending on the card";

        // The card comes back in another session.
        CardSim::CardState state = CardSim::CardImage::FromJson(CardSim::CardImage::ToJson(t.card->State()));
        t.pair->CloseCard();
        TestPair again = MakePair(type, std::move(state));
        ASSERT_EQ(again.pair->OpenCard(), OK);
        CardInfo* info = again.pair->GetCardInfo(false);
        ASSERT_NE(info, nullptr);
        // This pair has no memory of the first session, so the mark can only come from the card.
        EXPECT_EQ(info->pinOperationPending[2], 1);
        const size_t before = again.LogSize();
        // The caller repeats the same call with the old PIN, although 06 already has the new one.
        // Sending kPin to 06 again would be a wrong entry; 81 still needs it.
        EXPECT_EQ(Change(again, 1, kPin, "222222"), OK);
        EXPECT_FALSE(again.Sent("00240006", before)) << "the changed reference is not changed twice";
        EXPECT_TRUE(again.Sent("00240081", before));
        for (uint8_t reference : EsignReferences(type))
            EXPECT_EQ(CardValue(again, reference), "222222") << "reference " << int(reference);
        EXPECT_EQ(info->pinOperationPending[2], 0);
        EXPECT_EQ(LoginWith(again, 1, "222222"), OK);
        again.pair->CloseCard();
    }
}

TEST(StarcosCardPinManagementLog, CodesNeverReachTheLog)
{
    pcsctest::ScopedTestFolder folder;
    const std::string logFile = folder / "core.log";
    CoreLogTarget& target = GetCoreLogTarget();
    const std::string oldFile = target.File();
    const int oldLevel = target.Level();
    target.SetFile(logFile.c_str());
    target.SetLevel(4);
    // One profile for each of the two log lines looked for below, the plain change and the eSign
    // change.
    for (int type : {1, 4}) {
        TestPair t = MakePair(type, InStep(type));
        ASSERT_EQ(t.pair->OpenCard(), OK);
        ASSERT_NE(t.pair->GetCardInfo(false), nullptr);
        EXPECT_EQ(Change(t, 1, kPin, "975310"), OK);
        EXPECT_EQ(t.pair->UnblockAuthCode(1, Bytes(kPuk), 8, Bytes("975310"), 6, false), OK);
        if (type == 1) {
            EXPECT_EQ(t.pair->ResetAuthCode(1, Bytes(kPuk), 8, Bytes("864200"), 6), OK);
        }
        t.pair->CloseCard();
    }
    target.SetFile(oldFile.c_str());
    target.SetLevel(oldLevel);
    std::ifstream in(logFile);
    std::stringstream text;
    text << in.rdbuf();
    const std::string log = text.str();
    // Without these two lines an empty log would pass the search for secrets. The dashes stand
    // where the codes would be.
    ASSERT_NE(log.find("ChangeAuthCode(1, -, -)"), std::string::npos);
    ASSERT_NE(log.find("ChangeAuthCodeEsign(-, -)"), std::string::npos);
    // The last two entries are 975310 and the PUK as ASCII hex, the form they would have in a
    // logged command.
    for (const char* secret : {kPin, kPuk, "975310", "864200", "393735333130", "3132333435363738"})
        EXPECT_EQ(log.find(secret), std::string::npos) << secret;
}

// 3.5 eSign: a configured minimum PIN length above the card's own is written
// into the card's policy file once the PIN has been set up or changed, so
// that it binds every later use of the card.
TEST(StarcosCardPinManagementEsign, ConfiguredMinimumMovesOntoTheCard)
{
    // The configuration is shared by the whole process. A destructor restores it even when a
    // failed ASSERT leaves the test early.
    struct Restore {
        ~Restore() { testsupport::LoadCoreConfig("ConnectTimeout=5000\nSpeEnable=1\nMinPinLength=4"); }
    } restore;
    // Looks the file up anew at each call, so one that was created during the test is found.
    auto policy = [](TestPair& t) { return FileAt(t.card, {0x3F50, 0x3F20, 0x56B0}); };
    auto configure = [](int minimum) {
        testsupport::LoadCoreConfig("ConnectTimeout=5000\nSpeEnable=1\nMinPinLength=" + std::to_string(minimum));
    };
    {
        TestPair t = MakePair(3, Image(3, "fresh"));
        configure(8);
        ASSERT_EQ(t.pair->OpenCard(), OK);
        // Six digits are accepted although 8 is configured; the raised minimum lands on the card
        // afterwards and ends the record as 08.
        EXPECT_EQ(t.pair->InitAuthCode(1, Bytes(kPin), 6), OK);
        ASSERT_NE(policy(t), nullptr);
        EXPECT_EQ(policy(t)->records[0], CardSim::FromHex("010108"));
        t.pair->CloseCard();
    }
    {
        TestPair t = MakePair(3, InStep(3));
        configure(7);
        ASSERT_EQ(t.pair->OpenCard(), OK);
        EXPECT_EQ(Change(t, 1, kPin, "2345678"), OK);
        EXPECT_EQ(policy(t)->records[0], CardSim::FromHex("010107"));
        t.pair->CloseCard();
    }
    {
        // Not above the card's own minimum: the policy stays.
        TestPair t = MakePair(3, InStep(3));
        // The card's own minimum is 6, as the unchanged record 010106 shows. 7 and 8 lie above it
        // and are written; 5 would loosen the rule and is not.
        configure(5);
        ASSERT_EQ(t.pair->OpenCard(), OK);
        EXPECT_EQ(Change(t, 1, kPin, "234567"), OK);
        EXPECT_EQ(policy(t)->records[0], CardSim::FromHex("010106"));
        t.pair->CloseCard();
    }
    {
        // A card without the policy file gets one.
        CardSim::CardState state = InStep(3);
        TestPair t = MakePair(3, std::move(state));
        ASSERT_TRUE(FileAt(t.card, {0x3F50, 0x3F20})->RemoveChild(0x56B0));
        configure(8);
        ASSERT_EQ(t.pair->OpenCard(), OK);
        EXPECT_EQ(Change(t, 1, kPin, "234567"), OK);
        // The file was removed above, so a result here means that the change created it, with both
        // of its records.
        ASSERT_NE(policy(t), nullptr);
        ASSERT_EQ(policy(t)->records.size(), 2u);
        EXPECT_EQ(policy(t)->records[0], CardSim::FromHex("010108"));
        EXPECT_EQ(policy(t)->records[1], CardSim::FromHex("020100"));
        t.pair->CloseCard();
    }
}
