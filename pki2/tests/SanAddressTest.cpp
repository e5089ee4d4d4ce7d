// Address texts of a request's alternative names, against what the C
// library's inet_pton makes of the same text where both accept it.
#include "Request/SanAddress.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>

using QelPKI2Lib::ParseSanAddress;
using Bytes = qelstd::QelArray<unsigned char>;

TEST(SanAddressTest, AcceptedTextsGiveTheirBytes)
{
    const struct {
        const char* text;
        Bytes bytes;
    } cases[] = {
        {"192.168.1.10", {192, 168, 1, 10}},
        {"0.0.0.0", {0, 0, 0, 0}},
        {"255.255.255.255", {255, 255, 255, 255}},
        {"010.001.0.7", {10, 1, 0, 7}},
        {"fe80::1", {0xFE, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}},
        {"::ffff:1.2.3.4", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 1, 2, 3, 4}},
        {"::", Bytes(16, 0)},
        {"1:2:3:4:5:6:7:FFFF", {0, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0, 7, 0xFF, 0xFF}},
        {"1::", {0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"1:2:3:4:5:6:1.2.3.4", {0, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 1, 2, 3, 4}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Bytes address{9};
        ASSERT_TRUE(ParseSanAddress(c.text, address));
        EXPECT_EQ(address, c.bytes);
        if (c.bytes.size() == 16) {
            unsigned char peer[16];
            ASSERT_EQ(inet_pton(AF_INET6, c.text, peer), 1);
            EXPECT_EQ(Bytes(peer, 16), c.bytes);
        }
    }
}

// Out of range parts are refused, not cut to their low bits; a refused text
// leaves the output as it was.
TEST(SanAddressTest, RefusedTexts)
{
    for (const char* text : {"300.1.1.1", "256.0.0.1", "1.2.3", "1.2.3.4.5", "1..2.3", "1.2.3.", "-1.2.3.4",
                             "1.2.3.4 ", "0x1.2.3.4", "1:2:3", "1:2:3:4:5:6:7:8:9", "10000::1", "fe80::1::2",
                             ":::", ":1::2", "1::2:", "1:2:3:4:5:6:7::8", "g::1", "::1.2.3", "1.2.3.4::",
                             "::1.2.3.4:5", "", ":", "1:2:3:4:5:6:7:8.1.1.1"}) {
        SCOPED_TRACE(text);
        Bytes address{9};
        EXPECT_FALSE(ParseSanAddress(text, address));
        EXPECT_EQ(address, Bytes{9});
    }
}
