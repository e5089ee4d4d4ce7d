// Object identifiers, base64 line layout and armour, big numbers and
// number texts of the engine.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "signer/certificates/NumberText.h"
#include "signer/certificates/TAsn1Coder.h"
#include "signer/certificates/TBase64.h"
#include "signer/certificates/TBigInt.h"

using Bytes = std::vector<uint8_t>;

TEST(SignerAsn1Coder, DecodesObjectIdentifiers) {
    // der holds the whole encoding, tag and length octets included; text is the dotted form
    // expected from it.
    struct Case {
        Bytes der;
        const char* text;
    };
    // The first subidentifier packs two arcs as 40 * first + second, with the first arc at most 2.
    // 0x55 is 85, so 85 - 80 gives "2.5"; 0x4F is 79, so 40 + 39 gives "1.39"; 0x88 0x37 is 8 *
    // 128 + 55 = 1079, which gives "2.999". Later arcs carry seven bits an octet, the high bit
    // meaning that more follow: 0x8E 0x46 is 14 * 128 + 70 = 1862.
    const Case cases[] = {
        {{0x06, 0x03, 0x55, 0x1D, 0x20}, "2.5.29.32"},
        {{0x06, 0x06, 0x04, 0x00, 0x8E, 0x46, 0x01, 0x01}, "0.4.0.1862.1.1"},
        {{0x06, 0x0A, 0x2B, 0x06, 0x01, 0x04, 0x01, 0x83, 0xC6, 0x65, 0x04, 0x03}, "1.3.6.1.4.1.58213.4.3"},
        {{0x06, 0x03, 0x81, 0x00, 0x05}, "2.48.5"},                          // first subidentifier 128
        {{0x06, 0x01, 0x4F}, "1.39"},                                        // 79: below 80
        // Arcs past 2^31 - 1 and past 2^64, each whole: distinct identifiers
        // read back distinct.
        {{0x06, 0x07, 0x2A, 0x90, 0x80, 0x80, 0x80, 0x80, 0x01}, "1.2.549755813889"},
        {{0x06, 0x07, 0x2A, 0x90, 0x80, 0x80, 0x80, 0x80, 0x02}, "1.2.549755813890"},
        {{0x06, 0x13, 0x69, 0xD4, 0xFF, 0x9F, 0x83, 0x8B, 0xB6, 0xEA, 0xBA, 0x9F, 0x9A, 0x8D, 0xCB, 0x87, 0xD4, 0xF2,
          0xFD, 0xC0, 0x71},
         "2.25.56488256012429046147176585572514750577"},
        {{0x06, 0x02, 0x88, 0x37}, "2.999"}, // a first subidentifier of two octets
    };
    TAsn1Coder coder;
    for (const Case& c : cases) {
        // The preset text shows that a success replaces the old value rather than adding to it.
        std::string text = "unchanged";
        EXPECT_TRUE(coder.DecodeOID(c.der, text)) << c.text;
        EXPECT_EQ(text, c.text);
    }
    // Not an OBJECT IDENTIFIER, or malformed: refused, the text kept.
    const Bytes refused[] = {
        {0x04, 0x03, 0x55, 0x1D, 0x20}, // another tag
        {0x06},                         // too short
        {0x06, 0x00},                   // no content
        {0x06, 0x02, 0x2B, 0x86},       // the last subidentifier does not end
        {0x06, 0x03, 0x2B, 0x80, 0x01}, // padding octet
        {0x06, 0x05, 0x55, 0x1D},       // length past the end
        {0x06, 0x01, 0x2A, 0x00},       // trailing bytes
    };
    for (const Bytes& der : refused) {
        // Here the preset must survive: DecodeOID leaves the caller's text alone when it returns
        // false.
        std::string text = "unchanged";
        EXPECT_FALSE(coder.DecodeOID(der, text)) << der.size();
        EXPECT_EQ(text, "unchanged");
    }
    // OIDContentToText takes the content octets without tag and length, and the separator to put
    // between arcs. 0x2B is 43, so it opens with 1 and 3.
    EXPECT_EQ(coder.OIDContentToText({0x2B, 0x06, 0x01}, "-"), "1-3-6-1");
    // 0x86 announces another octet that never comes. The result is empty, not the "1" and "3"
    // already readable from 0x2B.
    EXPECT_EQ(coder.OIDContentToText({0x2B, 0x86}, "."), "");

    // The first element of a sequence (a PolicyInformation).
    std::string policy;
    // The outer 0x30 0x07 is the sequence; the identifier inside has its own tag and length, 0x06
    // 0x05.
    EXPECT_TRUE(coder.DecodeFirstOID({0x30, 0x07, 0x06, 0x05, 0x2B, 0x06, 0x01, 0x04, 0x01}, policy));
    EXPECT_EQ(policy, "1.3.6.1.4.1");
    // An empty sequence has no first element, and in the next call the first element is an
    // INTEGER; both are refused.
    EXPECT_FALSE(coder.DecodeFirstOID({0x30, 0x00}, policy));
    EXPECT_FALSE(coder.DecodeFirstOID({0x30, 0x03, 0x02, 0x01, 0x01}, policy));
}

TEST(SignerBase64, LineLayoutAndArmour) {
    TBase64 base64;
    std::string text;
    // 54 bytes make exactly 72 characters, one full line. The text still ends in a line break, and
    // no empty second line follows.
    ASSERT_TRUE(base64.Encode(Bytes(54, 0xAB), text));
    EXPECT_EQ(text.size(), 73u);
    EXPECT_EQ(text.find('\n'), 72u);
    // One byte more opens a second line: 72 characters, a break, the four characters of the last
    // byte and a final break, 78 in all.
    ASSERT_TRUE(base64.Encode(Bytes(55, 0xAB), text));
    ASSERT_EQ(text.size(), 72u + 1 + 4 + 1);
    EXPECT_EQ(text.substr(73), "qw==\n");
    // With 0x21 as the third argument both the inner and the final break become "\r\n"; the calls
    // without it give "\n".
    ASSERT_TRUE(base64.Encode(Bytes(55, 0xAB), text, 0x21));
    EXPECT_EQ(text.substr(72, 2), "\r\n");
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n");

    // No bytes: an empty text from a buffer, false without one.
    const uint8_t one = 0;
    text = "kept";
    EXPECT_TRUE(base64.Encode(&one, 0, text));
    EXPECT_EQ(text, "");
    text = "kept";
    // The pointer decides, not the count: a null buffer fails and keeps the old text, while a real
    // pointer with count 0 succeeds and empties it. An empty vector goes the way of the null
    // pointer.
    EXPECT_FALSE(base64.Encode(nullptr, 0, text));
    EXPECT_FALSE(base64.Encode(Bytes(), text));
    EXPECT_EQ(text, "kept");

    // A PEM block decodes to its bytes, stripped or not.
    const Bytes der = {0x30, 0x03, 0x02, 0x01, 0x05, 0xFF, 0x00};
    ASSERT_TRUE(base64.Encode(der, text));
    // The text from Encode already ends in a line break, and the result has just one break before
    // the END line.
    const std::string pem = TBase64::CertificatePEM(text);
    EXPECT_EQ(pem, "-----BEGIN CERTIFICATE-----\nMAMCAQX/AA==\n-----END CERTIFICATE-----\n");
    EXPECT_EQ(TBase64::PKCS7PEM("QQ==\n"), "-----BEGIN PKCS7-----\nQQ==\n-----END PKCS7-----\n");
    Bytes decoded;
    ASSERT_TRUE(base64.Decode(pem, decoded));
    EXPECT_EQ(decoded, der);
    // Stripping removes the BEGIN and END lines and the line breaks, here also the extra "\r\n"
    // after the block.
    EXPECT_EQ(TBase64::StripCertificatePEM(pem + "\r\n"), "MAMCAQX/AA==");
    // Emptied so that the comparison below proves the second decoding and not what the first one
    // left.
    decoded.clear();
    ASSERT_TRUE(base64.Decode(TBase64::StripCertificatePEM(pem), decoded));
    EXPECT_EQ(decoded, der);
    // Neither an empty text nor an armour line that does not finish decodes, and the bytes from
    // the last success stay.
    EXPECT_FALSE(base64.Decode("", decoded));
    EXPECT_FALSE(base64.Decode("-----BEGIN X--x", decoded));
    EXPECT_EQ(decoded, der);
}

TEST(SignerBigInt, HexAndBytesToDecimal) {
    struct Case {
        const char* hex;
        bool valid;
        const char* decimal;
    };
    // Reading stops at the first character that is no hex digit: "12zz" is 0x12, so 18, and "zz"
    // is a valid 0. A lone minus gives "0" without a sign. In this table just the empty and the
    // null text are invalid, and their decimal text is empty.
    const Case cases[] = {
        {"DE0B6B3A7640000", true, "1000000000000000000"},
        {"3B9ACA00", true, "1000000000"}, // group 1 with "%u", group 0 with "%09u"
        {"0x1A", true, "26"},
        {"0X1a", true, "26"},
        {"0x", true, "0"}, // two characters: no prefix skipped, no digit
        {"-5", true, "-5"},
        {"zz", true, "0"},
        {"-", true, "0"},
        {"12zz", true, "18"},
        {"0", true, "0"},
        {"", false, ""},
        {nullptr, false, ""},
    };
    for (const Case& c : cases) {
        TBigInt number(c.hex);
        EXPECT_EQ(number.IsValid(), c.valid) << (c.hex ? c.hex : "null");
        EXPECT_EQ(number.ToDecimal(), c.decimal) << (c.hex ? c.hex : "null");
        // Copied after the conversion, so ToDecimal must leave the number intact, and an invalid
        // number must copy as one that still reads as "".
        TBigInt copy(number);
        EXPECT_EQ(copy.ToDecimal(), c.decimal);
    }
    // Bytes are taken with the most significant first: 0xFF01 is 65281, and the leading zero adds
    // nothing.
    const uint8_t bytes[] = {0x00, 0xFF, 0x01};
    EXPECT_EQ(TBigInt(bytes, sizeof bytes).ToDecimal(), "65281");
    // A zero count or a null pointer gives the number 0 here, unlike a null hex text, which gives
    // an invalid number.
    EXPECT_EQ(TBigInt(bytes, 0).ToDecimal(), "0");
    EXPECT_EQ(TBigInt(nullptr, 5).ToDecimal(), "0");
}

TEST(SignerBigInt, NumbersFarAboveASerialAreRefused) {
    // 8192 bits still convert; the bound is on the number, not its text.
    const std::string largest = "0x" + std::string(2048, 'F');
    // 2048 hex digits of four bits are 8192 bits, the largest magnitude accepted.
    const std::string decimal = TBigInt(largest.c_str()).ToDecimal();
    // 2^8192 - 1: 2467 digits.
    ASSERT_EQ(decimal.size(), 2467u);
    EXPECT_EQ(decimal.substr(0, 8) + "..." + decimal.substr(decimal.size() - 8), "10907481...15792895");
    // A million leading zeros do not count towards the bound, nor does the minus sign in the next
    // check.
    EXPECT_EQ(TBigInt((std::string(1000000, '0') + "1A").c_str()).ToDecimal(), "26");
    EXPECT_EQ(TBigInt(("-" + std::string(2048, 'F')).c_str()).ToDecimal(), "-" + decimal);

    // A 1 followed by 2048 zeros is 2^8192, which needs 8193 bits: the first magnitude past the
    // bound, tried with both signs.
    const struct {
        std::string hex;
    } refused[] = {{"1" + std::string(2048, '0')}, {"-1" + std::string(2048, '0')}, {std::string(1000000, '7')}};
    for (const auto& c : refused) {
        TBigInt number(c.hex.c_str());
        EXPECT_FALSE(number.IsValid()) << c.hex.size();
        EXPECT_EQ(number.ToDecimal(), "") << c.hex.size();
    }
    // The same bound holds for bytes: 1024 * 8 = 8192 bits.
    const std::vector<uint8_t> bytes(1024, 0xFF);
    EXPECT_TRUE(TBigInt(bytes.data(), bytes.size()).IsValid());
    std::vector<uint8_t> longer(500000, 0xFF);
    EXPECT_FALSE(TBigInt(longer.data(), longer.size()).IsValid());
    longer.assign(500000, 0x00);
    longer.back() = 0x2A; // leading zero bytes do not count
    EXPECT_EQ(TBigInt(longer.data(), longer.size()).ToDecimal(), "42");
}

TEST(SignerNumberText, BothWays) {
    EXPECT_EQ(NumToStr(0), "0");
    EXPECT_EQ(NumToStr(26), "26");
    EXPECT_EQ(NumToStr(-7), "-7");
    // Reading ends at the first character that is no digit, so the number in front of the
    // semicolon is returned.
    EXPECT_EQ(StrToNum("65535;-----BEGIN"), 65535);
    EXPECT_EQ(StrToNum("-3"), -3);
    // A text without digits gives 0, so the result alone cannot tell it from the text "0".
    EXPECT_EQ(StrToNum("x"), 0);
    // A value too large for 32 bits stops at the maximum and does not wrap.
    EXPECT_EQ(StrToNum("99999999999"), INT32_MAX);
}
