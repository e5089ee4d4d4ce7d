/*
 * Table tests for recognising cards by their ATR bytes and readers by their name. Each row is
 * passed to CardTypeFromAtr or ReaderTypeFromName and the resulting type is compared, with the
 * input printed on failure. The tables also fix how near misses and competing matches are
 * resolved.
 */
#include <gtest/gtest.h>

#include "core/AtrPattern.h"
#include "core/CardType.h"
#include "core/ReaderType.h"
#include "SmTestCrypto.h"

using namespace Tarnel::Core;
using smtest::Bytes;
using smtest::Hex;

TEST(RecognitionTest, EachAtrPatternGivesItsCardType)
{
    struct Case {
        // Written as hex text, in which blanks are allowed. The rows include near misses: one
        // extra byte or a differing last byte turns a known ATR into an unknown one, except where
        // the pattern masks that byte.
        const char* atr;
        uint32_t type;
    } cases[] = {
        {"3BDA96FF8131FE4580563 1B85351454C810568", CardTypeStarcos35eSIGN},
        {"3BD396FF81B1FE451F078081052D", CardTypeStarcos37},
        {"3BDA96FF81B1FE451F0780585145 4C2056322E30FA", CardTypeStarcos37},
        {"3BBB1800C01031FE4580670412B00303000081053C", CardTypeStarcos30},
        {"3BD996FF8131FE458031B8738601E0810522", CardTypeStarcos35},
        {"3BDD96FF8131FE4580595F5374645F496E6974810 59B", CardTypeStarcos35},
        {"3BD896FF8131FE458054535145 4C810500", CardTypeStarcos35},
        {"3BD896FF8131FE458054535145 4C81057F", CardTypeStarcos35}, // check byte masked out
        {"3BDA96FF8131FE4580563 1B85351454C81056800", CardTypeUnknown}, // one byte more
        {"3BDA96FF8131FE4580563 1B85351454C810569", CardTypeUnknown},   // check byte differs
        {"", CardTypeUnknown},
    };
    for (const Case& c : cases) {
        const Bytes atr = Hex(c.atr);
        EXPECT_EQ(CardTypeFromAtr(atr.data(), atr.size()), c.type) << c.atr;
    }
    EXPECT_STREQ(CardTypeName(CardTypeStarcos37), "CardTypeStarcos37");
    // A number without a card type gets the name of the unknown type rather than a null pointer.
    EXPECT_STREQ(CardTypeName(9), "CardTypeUnknown");
    EXPECT_STREQ(CardNameOfType(CardTypeStarcos35eSIGN), "Qel Starcos 3 eSign");
}

TEST(RecognitionTest, ReaderNamesGiveReaderTypes)
{
    struct Case {
        const char* name;
        // Decides whether a CT7xx reader is recognised as an IDBridge. The same name yields
        // ReaderTypeStandard when this is false.
        bool idBridge;
        // Matched anywhere in the reader name: "Operator Desk" is found inside "Our Operator Desk
        // 00 00". A known model wins over it, so "SCM SPR 532 ORGA - MCT" stays an SPRx32 reader.
        const char* operatorReader;
        uint32_t type;
    } cases[] = {
        {nullptr, true, "ORGA - MCT", ReaderTypeUnknown},
        {"SCM Microsystems Inc. SPRx32 USB Smart Card Reader 00 00", true, "ORGA - MCT", ReaderTypeScmSPRx32},
        {"SCM SPR 532 ORGA - MCT", true, "ORGA - MCT", ReaderTypeScmSPRx32},
        {"Gemalto IDBridge CT7xx 00 00", true, "ORGA - MCT", ReaderTypeGemIDBridgeCT710},
        {"Gemalto IDBridge CT7xx 00 00", false, "ORGA - MCT", ReaderTypeStandard},
        {"Gemalto Ezio Shield 00 00", true, "", ReaderTypeGemIDBridgeCT710},
        {"ACS APG8201-B2 00 00", true, "ORGA - MCT", ReaderTypeAcsAPG8201B2},
        {"INGENICO iHC Smart Card Terminal 0 00 00", true, "ORGA - MCT", ReaderTypeIngenicoiHC600ClientSlot0},
        {"INGENICO Healthcare/e-ID iHC600 Smart Card Reader 1", true, "", ReaderTypeOperatorIngenicoiHCClientSlot1},
        {"ORGA - MCT 00 00", true, "ORGA - MCT", ReaderTypeOperatorORGA},
        {"Our Operator Desk 00 00", true, "Operator Desk", ReaderTypeOperatorCustom},
        {"Our Operator Desk 00 00", true, "", ReaderTypeStandard},
        {"Generic Reader 00 00", true, "ORGA - MCT", ReaderTypeStandard},
    };
    // The null name is a real input here, so the failure message needs its own text for it;
    // streaming a null char pointer is undefined.
    for (const Case& c : cases)
        EXPECT_EQ(ReaderTypeFromName(c.name, c.idBridge, c.operatorReader), c.type) << (c.name ? c.name : "(null)");
    EXPECT_TRUE(IsOperatorReaderType(ReaderTypeOperatorIngenicoiHCClientSlot1));
    EXPECT_TRUE(IsIngenicoReaderType(ReaderTypeIngenicoiHC600ClientSlot0));
    // A reader can have a type of its own without counting as a standard PIN pad reader, as the
    // SPRx32 shows.
    EXPECT_TRUE(IsStandardPinPadReaderType(ReaderTypeAcsAPG8201B2));
    EXPECT_FALSE(IsStandardPinPadReaderType(ReaderTypeScmSPRx32));
}
