// Records of the PIN files and the PUK state of the password file.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/CoreResult.h"
#include "core/PinStateRecords.h"

using namespace Tarnel::Core;

namespace {
using Bytes = std::vector<uint8_t>;

Bytes Hex(const std::string& text)
{
    Bytes out;
    for (size_t i = 0; i + 1 < text.size(); i += 2)
        out.push_back(static_cast<uint8_t>(std::stoul(text.substr(i, 2), nullptr, 16)));
    return out;
}
} // namespace

TEST(PinStateRecords, ValueBytesAndLastPinChange)
{
    uint8_t value = 0;
    Bytes record = Hex("070103");
    ASSERT_EQ(PinStateRecords::ValueByte(record.data(), record.size(), &value), OK);
    EXPECT_EQ(value, 3);
    for (const char* bad : {"07", "0702", "0700"}) {
        record = Hex(bad);
        EXPECT_EQ(PinStateRecords::ValueByte(record.data(), record.size(), &value), ERR_CARD_DATA_INVALID) << bad;
    }
    EXPECT_EQ(PinStateRecords::ByteRecord(8, 3), Hex("080103"));

    char text[15];
    record = Hex("050717122026103000");
    ASSERT_EQ(PinStateRecords::ParseLastPinChange(record.data(), record.size(), text), OK);
    EXPECT_STREQ(text, "17122026103000");
    EXPECT_EQ(PinStateRecords::LastPinChangeRecord("17122026103000"), record);
    record = Hex("0506171220261030");
    EXPECT_EQ(PinStateRecords::ParseLastPinChange(record.data(), record.size(), text), ERR_CARD_DATA_INVALID);
}

TEST(PinStateRecords, LastPinChangeTimes)
{
    int64_t ticks = 0;
    ASSERT_TRUE(PinStateRecords::LastPinChangeTicks("01011970000001", &ticks));
    EXPECT_EQ(ticks, 10000000);
    ASSERT_TRUE(PinStateRecords::LastPinChangeTicks("29022024235959", &ticks));
    // Texts that give no valid date: the caller counts them as long ago.
    for (const char* bad : {"", "3102202610300", "31022026103000", "29022025103000", "00012026103000",
                            "01132026103000", "01012026250000", "0101202610300x", "FFFFFFFFFFFFFF",
                            "01011969000000"}) {
        EXPECT_FALSE(PinStateRecords::LastPinChangeTicks(bad, &ticks)) << bad;
    }
    EXPECT_FALSE(PinStateRecords::LastPinChangeTicks(nullptr, &ticks));
}

TEST(PinStateRecords, Policies)
{
    PinPolicy policy{};
    Bytes record = Hex("01080608070301016E05");
    ASSERT_EQ(PinStateRecords::ParsePolicy(record.data(), record.size(), 1, &policy), OK);
    EXPECT_EQ(policy.minLength, 6);
    EXPECT_EQ(policy.maxLength, 8);
    EXPECT_EQ(policy.flags, 7);
    EXPECT_EQ(policy.allowedClasses, 3);
    EXPECT_EQ(policy.requiredClasses, 1);
    EXPECT_EQ(policy.validityDays, 0x016E);
    EXPECT_EQ(policy.historyLength, 5);
    EXPECT_EQ(PinStateRecords::ParsePolicy(record.data(), record.size(), 2, &policy), ERR_CARD_DATA_INVALID)
        << "wrong tag";
    record = Hex("0107060807030101");
    EXPECT_EQ(PinStateRecords::ParsePolicy(record.data(), record.size(), 1, &policy), ERR_CARD_DATA_INVALID)
        << "length 7";
}

TEST(PinStateRecords, PukState)
{
    struct Case {
        const char* record;
        int32_t result;
        uint8_t tries;
        bool deactivated;
    } cases[] = {
        {"8301079602050591020001", OK, 5, false},
        {"830107960203039102FFFF", OK, 3, false},
        {"8301079602050591020000", OK, 0, true},
        {"83010796020505", OK, 5, false},           // no tag 91 keeps the count
        {"8301079601059102000", ERR_CARD_DATA_INVALID, 0, false},
        {"830107960105", ERR_CARD_DATA_INVALID, 0, false},      // value shorter than 2
        {"8301079602050591030000", ERR_CARD_DATA_INVALID, 0, false}, // runs past the record
        {"83010791020001", ERR_CARD_DATA_INVALID, 0, false},    // no tag 96
        {"9602050591010001", ERR_CARD_DATA_INVALID, 0, false},  // 91 not 2 bytes
    };
    for (const Case& c : cases) {
        const Bytes record = Hex(c.record);
        uint8_t tries = 99;
        bool deactivated = false;
        EXPECT_EQ(PinStateRecords::ParsePukState(record.data(), record.size(), &tries, &deactivated), c.result)
            << c.record;
        if (c.result == OK) {
            EXPECT_EQ(tries, c.tries) << c.record;
            EXPECT_EQ(deactivated, c.deactivated) << c.record;
        }
    }
}

TEST(PinStateRecords, HistoryRecords)
{
    PinHistoryEntry entry;
    Bytes record = Hex("0114");
    record.resize(22, 0x5A);
    ASSERT_EQ(PinStateRecords::ParsePinHistory(record.data(), record.size(), 3, &entry), OK);
    EXPECT_EQ(entry.recordNumber, 3);
    EXPECT_EQ(entry.length, 20u);
    EXPECT_EQ(PinStateRecords::PinHistoryRecord(entry), record);
    record = Hex("0121");
    record.resize(35, 1);
    ASSERT_EQ(PinStateRecords::ParsePinHistory(record.data(), record.size(), 4, &entry), OK);
    EXPECT_EQ(entry.length, 0u) << "a value over 32 bytes gives an empty entry";
    record = Hex("0114AA");
    EXPECT_EQ(PinStateRecords::ParsePinHistory(record.data(), record.size(), 5, &entry), ERR_CARD_DATA_INVALID);
    entry.length = 40;
    EXPECT_EQ(PinStateRecords::PinHistoryRecord(entry).size(), 34u) << "length cut to 32";
}

TEST(PinStateRecords, CharacterClassesAndCombinedState)
{
    const auto classes = [](const char* code) {
        return PinStateRecords::CharacterClasses(reinterpret_cast<const uint8_t*>(code), std::strlen(code));
    };
    EXPECT_EQ(classes("1234"), 0x01);
    EXPECT_EQ(classes("aB3 "), 0x0F);
    EXPECT_EQ(classes("\x7F"), 0x10);
    PinPolicy policy{};
    policy.flags = 1;
    policy.allowedClasses = 0x03;
    policy.requiredClasses = 0x02;
    const auto allowed = [&](const char* code) {
        return PinStateRecords::ClassesAllowed(policy, reinterpret_cast<const uint8_t*>(code), std::strlen(code));
    };
    EXPECT_TRUE(allowed("12AB"));
    EXPECT_FALSE(allowed("1234")) << "upper case required";
    EXPECT_FALSE(allowed("12Ab")) << "lower case not allowed";
    policy.flags = 0;
    EXPECT_TRUE(allowed("12ab"));

    CardInfo info{};
    info.esignRefTriesLeft[0] = 3;
    info.esignRefTriesLeft[1] = 1;
    info.esignRefTriesLeft[2] = 2;
    PinStateRecords::CombineEsignPinState(&info, 2);
    EXPECT_EQ(info.authCodeTriesLeft[1], 1);
    EXPECT_EQ(info.authCodeBlocked[1], 0);
    info.esignRefTriesLeft[2] = 0;
    PinStateRecords::CombineEsignPinState(&info, 3);
    EXPECT_EQ(info.authCodeBlocked[1], 1);
    info.esignRefTriesLeft[2] = 3;
    info.pinOperationPending[3] = 1;
    PinStateRecords::CombineEsignPinState(&info, 3);
    EXPECT_EQ(info.authCodeTriesLeft[1], 0);
    EXPECT_EQ(info.authCodeBlocked[1], 1);
}
