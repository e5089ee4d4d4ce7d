// The results of card work the members share: card writes, key-pair
// generation and the login from the token's PIN cache, also on a simulated
// Starcos 3.7 card in this process.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "Pkcs11LogCapture.h"
#include "common/CoreResult.h"
#include "core/PinCache.h"
#include "core/ReaderCardPair.h"
#include "entry/CardWork.h"
#include "support/ProfileTestCards.h"

using namespace Tarnel;
using namespace Tarnel::Pkcs11;

using CardWork = Pkcs11LogCapture;

TEST(CardWorkResults, WritesAndKeyGenerations)
{
    struct Row {
        int32_t core;
        CK_RV write;
        CK_RV generation;
    } rows[] = {
        {Core::ERR_NO_MEMORY, CKR_HOST_MEMORY, CKR_HOST_MEMORY},
        {Core::ERR_CARD_NO_MEMORY, CKR_DEVICE_MEMORY, CKR_DEVICE_MEMORY},
        {Core::ERR_ESIGN_NO_FREE_SLOT, CKR_FUNCTION_FAILED, CKR_DEVICE_MEMORY},
        {Core::ERR_SCARD_FCE_FAILED, CKR_FUNCTION_FAILED, CKR_FUNCTION_FAILED},
        {Core::ERR_CARD_NOT_PRESENT, CKR_DEVICE_REMOVED, CKR_DEVICE_REMOVED},
    };
    Core::ReaderCardPair pair; // no reader: only the result tells that the card left
    for (const Row& row : rows) {
        SCOPED_TRACE(row.core);
        EXPECT_EQ(CardWriteResult(pair, row.core), row.write);
        EXPECT_EQ(KeyGenerationResult(pair, row.core), row.generation);
    }
    // A value too long for 32 bits never becomes a short one.
    EXPECT_EQ(FileStorageLength(16385), 16385u);
    EXPECT_EQ(FileStorageLength(0x100000005ULL), 0xFFFFFFFFu);
}

TEST_F(CardWork, PinCacheLoginResults)
{
    struct Row {
        int32_t core;
        CK_RV rv;
        bool logged;
    } rows[] = {
        {Core::OK, CKR_OK, false},
        {Core::WARN_SPE_CANCELED_BY_USER, CKR_FUNCTION_CANCELED, false},
        {Core::ERR_SPE_TIMEOUT_ELAPSED, CKR_FUNCTION_CANCELED, false},
        {Core::ERR_CARD_NOT_PRESENT, CKR_TOKEN_NOT_PRESENT, false},
        {Core::ERR_CARD_AUTH_CODE_NOT_INITIALIZED, CKR_USER_PIN_NOT_INITIALIZED, false},
        {Core::ERR_CARD_AUTH_CODE_BLOCKED, CKR_PIN_LOCKED, false},
        {Core::ERR_CARD_AUTH_CODE_INVALID, CKR_PIN_INCORRECT, false},
        {Core::ERR_PIN_EXPIRED, CKR_FUNCTION_FAILED, true},
        {Core::ERR_PIN_POLICY_VIOLATED, CKR_FUNCTION_FAILED, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.core);
        const size_t before = Log().size();
        EXPECT_EQ(PinCacheLoginResult(row.core), row.rv);
        char line[96];
        std::snprintf(line, sizeof line, "SessionGroup::LoginFromPINCache(): chyba pri zalogovani z PIN cache: 0x%X",
                      static_cast<unsigned>(row.core));
        EXPECT_EQ(Log().find(line, before) != std::string::npos, row.logged);
    }
}

TEST_F(CardWork, AnEmptyPinCacheFailsBeforeTheCard)
{
    Core::ReaderCardPair pair;
    pair.GetPinCache()->Clear();
    EXPECT_EQ(LoginFromPinCache(pair, 1), static_cast<CK_RV>(CKR_FUNCTION_FAILED));
    EXPECT_NE(Log().find("SessionGroup::LoginFromPINCache(): chyba pri ziskavani PINu z cache: 0x6"),
              std::string::npos);
}

// The card core's cache holds no more than the login's room of 16; a
// smaller room stands for a PIN longer than it.
TEST_F(CardWork, APinLongerThanTheRoomIsNotRead)
{
    Core::ReaderCardPair pair;
    const uint8_t pin[] = "1234567890123456";
    ASSERT_EQ(pair.GetPinCache()->Write(pin, 16), Core::OK);
    uint8_t read[16];
    size_t length = 15;
    EXPECT_EQ(ReadPinCache(pair, read, &length), static_cast<CK_RV>(CKR_FUNCTION_FAILED));
    EXPECT_NE(Log().find("SessionGroup::LoginFromPINCache(): chyba pri ziskavani PINu z cache: 0x150"),
              std::string::npos);
    length = sizeof read;
    ASSERT_EQ(ReadPinCache(pair, read, &length), static_cast<CK_RV>(CKR_OK)) << "the whole room";
    EXPECT_EQ(std::string(reinterpret_cast<char*>(read), length), "1234567890123456");
}

// A 3.7 card whose PIN policy lets the user PIN expire after a day, last
// changed years ago: the card refuses the cached PIN as expired before it
// is sent, right or wrong.
TEST_F(CardWork, PinCacheLoginOfAnExpiredPin)
{
    struct Row {
        const char* name;
        const char* policy;
        const char* cached;
        CK_RV rv;
        bool verified;
    } rows[] = {
        {"expired, right PIN", "010806080200000001" "03", "123456", CKR_FUNCTION_FAILED, false},
        {"expired, wrong PIN", "010806080200000001" "03", "999999", CKR_FUNCTION_FAILED, false},
        {"no expiry, right PIN", "01080608000000000003", "123456", CKR_OK, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        profiletest::TestPair t = profiletest::MakePair(4, profiletest::Image(4));
        CardSim::CardFile* policy = profiletest::FileAt(t.card, {0x3F50, 0x56B0});
        CardSim::CardFile* pinInfo = profiletest::FileAt(t.card, {0x3F50, 0x5620});
        ASSERT_TRUE(policy != nullptr && pinInfo != nullptr);
        policy->records[0] = CardSim::FromHex(row.policy);
        pinInfo->records[4] = CardSim::FromHex("050701012020103000");
        ASSERT_EQ(t.pair->OpenCard(), Core::OK);
        // The card's PIN state is read first (its tries asked by VERIFY
        // without a PIN), as the token's information reads it.
        ASSERT_NE(t.pair->GetCardInfo(false), nullptr);
        ASSERT_EQ(t.pair->GetPinCache()->Write(reinterpret_cast<const uint8_t*>(row.cached), 6), Core::OK);
        const size_t sent = t.LogSize();
        const size_t logged = Log().size();
        EXPECT_EQ(LoginFromPinCache(*t.pair, 1), row.rv);
        EXPECT_EQ(t.Sent("00200006", sent), row.verified) << "VERIFY of the user PIN";
        EXPECT_EQ(Log().find("SessionGroup::LoginFromPINCache(): chyba pri zalogovani z PIN cache: 0x86", logged) !=
                      std::string::npos,
                  row.rv != CKR_OK);
        t.pair->Logout();
        t.pair->CloseCard();
    }
}
