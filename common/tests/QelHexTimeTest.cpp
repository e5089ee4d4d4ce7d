/*
 * Checks the hex reader and the two ASN.1 time readers against tables of input and result. Bad hex
 * gives null, and a bad time gives -1.
 */
#include "common/QelHelpers.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

TEST(QelHex2Str, Table)
{
    // Characters that are not hex digits are skipped before pairing, so "1 2" is the single byte
    // 0x12. An odd count or no digits at all fails.
    const struct {
        const char* text;
        bool ok;
        std::string bytes;
    } cases[] = {
        {"00ff10", true, std::string("\x00\xff\x10", 3)},
        {"DE:AD be ef", true, "\xde\xad\xbe\xef"},
        {"0x12", false, ""}, // the x is skipped, leaving three digits
        {"abc", false, ""},
        {"", false, ""},
        {"zz", false, ""},
        {"1 2", true, "\x12"},
    };
    for (const auto& c : cases) {
        size_t length = 0;
        unsigned char* data = QEL_hex2str(c.text, &length);
        EXPECT_EQ(data != nullptr, c.ok) << c.text;
        if (data && c.ok) {
            EXPECT_EQ(std::string(reinterpret_cast<char*>(data), length), c.bytes) << c.text;
        }
        std::free(data);
    }
    EXPECT_EQ(QEL_hex2str(nullptr, nullptr), nullptr);
}

TEST(QelGenTime, Table)
{
    // Two-digit years from 50 on belong to the 1900s: 49 is read as 2049 and 50 as 1950. A
    // fraction is dropped, and after one the Z may be missing; without either, the time is
    // refused. February 29 passes in 2024 but not in 2023.
    const struct {
        const char* text;
        int64_t seconds;
    } cases[] = {
        {"19700101000000Z", 0},
        {"20200304050607Z", 1583298367},
        {"200304050607Z", 1583298367},
        {"490101000000Z", 2493072000},
        {"500101000000Z", -631152000},
        {"20200304050607.123Z", 1583298367},
        {"20200304050607.9", 1583298367},
        {"20240229235959Z", 1709251199},
        {"20230229000000Z", -1},
        {"20201301000000Z", -1},
        {"20200304250607Z", -1},
        {"20200304056007Z", -1},
        {"2020030405060Z", -1},
        {"20200304050607", -1},
        {"2020030405060+Z", -1},
        {"20200304050607Zx", -1},
        {"", -1},
        {"99991231235959Z", 253402300799},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(qel_generalizedtime_to_time(c.text), c.seconds) << c.text;
        EXPECT_EQ(qel_gentime_to_time(c.text), c.seconds) << c.text;
    }
    EXPECT_EQ(qel_gentime_to_time(nullptr), -1);
    // Overlong input must be refused too, even though it is all digits.
    std::string huge(10000, '1');
    EXPECT_EQ(qel_gentime_to_time(huge.c_str()), -1);
}
