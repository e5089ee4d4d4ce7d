// The shared text, number, identifier and time routines.
#include <gtest/gtest.h>

#include "platform/LastError.h"
#include "signer/TUtil.h"
#include "testsupport/OpenSslCli.h"

TEST(SignerUtil, OidTextOfWhatOpensslEncodes) {
    TestSupport::TempDir dir;
    // The first two arcs share one number, 40 times the first plus the second. 2.999 becomes 1079
    // and needs two octets, and 2.4294967215 becomes 4294967295, the largest value of 32 bits.
    for (const std::string oid : {"2.999", "1.2.840.113549.1.1.11", "0.39", "1.3.6.1.4.1.58213.4.6", "2.4294967215"}) {
        ASSERT_TRUE(TestSupport::OpenSsl(dir, {"asn1parse", "-genstr", "OID:" + oid, "-noout", "-out", "oid.der"}));
        auto der = TestSupport::ReadFileBytes(dir / "oid.der");
        ASSERT_GE(der.size(), 3u);
        ASSERT_EQ(der[0], 0x06);
        // Skips the tag and the length, which is a single octet because these contents are shorter
        // than 128 octets. OidToText takes one octet in each 32-bit element.
        std::vector<uint32_t> contents(der.begin() + 2, der.end());
        EXPECT_EQ(TUtil::OidToText(contents, "."), oid);
    }
}

TEST(SignerUtil, OidTextEdges) {
    struct Case {
        std::vector<uint32_t> octets;
        std::string text;
    };
    // 0x88 0x37 is 8 * 128 + 55 = 1079, less 80 gives 999. 0x2A is 42, that is 1.2. 0x86 announces
    // a further octet that never comes, so the arc is the 6 read so far. The five-octet arc is 16
    // * 2^28 = 2^32 and is held at 4294967295.
    const Case cases[] = {
        {{}, ""},
        {{0x88, 0x37}, "2.999"},
        {{0x2A, 0x86}, "1.2.6"},                                   // cut short: the octets present
        {{0x2A, 0x90, 0x80, 0x80, 0x80, 0x00}, "1.2.4294967295"}, // arc above 32 bits
        {{0x2A, 0x03}, "1.2.3"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TUtil::OidToText(c.octets, "."), c.text);
}

TEST(SignerUtil, UtcTextToFileTime) {
    struct Case {
        const char* text;
        bool ok;
        uint64_t fileTime;
    };
    // 0 is both the time of the valid first moment of 1601 and the value left by a failure, so
    // only the return value tells them apart.
    const Case cases[] = {
        {"2020-02-29T23:59:59Z", true, 132274943990000000ull},
        {"1601-01-01T00:00:00Z", true, 0},
        {"2019-02-29T00:00:00Z", false, 0},
        {"2020-02-29T23:59:59z", false, 0},
        {"2020-02-29T23:59:59.5Z", false, 0},
        {"1600-12-31T23:59:59Z", false, 0},
        {"2020-13-01T00:00:00Z", false, 0},
        {"2020-01-01T24:00:00Z", false, 0},
        {"2020-01-01 00:00:00Z", false, 0},
        {"", false, 0},
        {nullptr, false, 0},
    };
    for (const Case& c : cases) {
        // Starts at 7 so that a refused text, null included, is seen to write 0.
        uint64_t fileTime = 7;
        EXPECT_EQ(TUtil::UtcTextToFileTime(c.text, fileTime), c.ok) << (c.text ? c.text : "null");
        EXPECT_EQ(fileTime, c.fileTime) << (c.text ? c.text : "null");
    }
    qelwin::SystemTime st{};
    EXPECT_FALSE(TUtil::UtcTextToSystemTime("2020-02-31T00:00:61Z", st));
    EXPECT_EQ(st.day, 31); // fields read so far stay
    uint16_t value = 0;
    EXPECT_EQ(TUtil::ParseDigits(nullptr, 2, value), -1);
    // The result is the number of digits read: reading ends at the x although four were allowed.
    // Null gives -1 instead of a count.
    EXPECT_EQ(TUtil::ParseDigits("12x", 4, value), 2);
    EXPECT_EQ(value, 12);
}

TEST(SignerUtil, HexTexts) {
    const uint8_t bytes[] = {0x0A, 0x1B, 0x2C, 0x3D, 0x4E};
    // Groups of two bytes are parted by the separator; the last group may be short and nothing
    // follows it. A null separator joins the groups.
    EXPECT_EQ(TUtil::BinToHex(bytes, 5, 2, " "), "0a1b 2c3d 4e");
    EXPECT_EQ(TUtil::BinToHex(bytes, 5, 2, nullptr), "0a1b2c3d4e");
    const uint8_t two[] = {0x0A, 0xFF};
    EXPECT_EQ(TUtil::BinToHexUpper(two, 2, true), "0A FF");
    EXPECT_EQ(TUtil::HexToDecimal("0x0100"), "256");
    // Twenty digits are 2^80 - 1, more than a 64-bit number holds.
    EXPECT_EQ(TUtil::HexToDecimal("FFFFFFFFFFFFFFFFFFFF"), "1208925819614629174706175");
    EXPECT_EQ(TUtil::HexToDecimal("zz"), "0");
}

TEST(SignerUtil, WindowsVersionKinds) {
    struct Case {
        int kind;
        uint32_t major;
        uint32_t minor;
        bool expected;
    };
    // Kind 0 takes 6.0 but not 6.1. Kind 2 takes 5.1 and the higher versions listed, with the
    // major number deciding first: 6.0 passes despite its lower minor number, and 4.9 fails
    // despite its higher one. Kind 3 matches nothing here.
    const Case cases[] = {{0, 6, 0, true},  {0, 6, 1, false}, {1, 6, 0, true},   {1, 5, 2, false},
                          {2, 5, 1, true},  {2, 6, 1, true},  {2, 6, 0, true},   {2, 10, 0, true},
                          {2, 5, 0, false}, {2, 4, 9, false}, {3, 10, 0, false}};
    for (const Case& c : cases)
        EXPECT_EQ(TUtil::IsOSVersion(c.kind, c.major, c.minor), c.expected)
            << c.kind << " " << c.major << "." << c.minor;
}

TEST(SignerUtil, LastErrorTextAndCodePages) {
    qelwin::SetLastError(0);
    EXPECT_EQ(TUtil::GetLastErrorText(), "");
    qelwin::SetLastError(5);
    // rfind from position 0 tests the start alone, leaving the wording after the number open.
    EXPECT_EQ(TUtil::GetLastErrorText().rfind("0x00000005 (5)", 0), 0u);
    EXPECT_EQ(qelwin::GetLastError(), 5u);
    EXPECT_EQ(TUtil::MultiByteToWide("\xE8", 1250), u"\u010D");
    EXPECT_EQ(TUtil::WideToMultiByte(u"\u010D", 1250), "\xE8");
    EXPECT_EQ(TUtil::MultiByteToWide("\xC4\x8D", 0), u"\u010D"); // CP_ACP is UTF-8
    // The byte above ASCII comes through unchanged.
    EXPECT_EQ(TUtil::ToUpper("en-\xE8"), "EN-\xE8");
}
