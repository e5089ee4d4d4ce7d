// The results of card work the members share: card writes, key-pair
// generation and the login from the token's PIN cache.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "Pkcs11LogCapture.h"
#include "common/CoreResult.h"
#include "core/PinCache.h"
#include "core/ReaderCardPair.h"
#include "entry/CardWork.h"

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
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.core);
        EXPECT_EQ(CardWriteResult(row.core), row.write);
        EXPECT_EQ(KeyGenerationResult(row.core), row.generation);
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
