// The Base64 codec: sizes, line breaks, armour and checked by openssl.
#include <gtest/gtest.h>

#include "signer/Base64Transform.h"
#include "testsupport/OpenSslCli.h"

namespace {

std::string Encode(uint32_t flags, const std::string& in, uint32_t* neededOut = nullptr) {
    uint32_t size = 0;
    const auto* data = reinterpret_cast<const uint8_t*>(in.data());
    EXPECT_EQ(Base64Transform(flags, data, static_cast<uint32_t>(in.size()), nullptr, &size), nullptr);
    std::vector<uint8_t> out(size);
    uint32_t room = size;
    EXPECT_NE(Base64Transform(flags, data, static_cast<uint32_t>(in.size()), out.data(), &room), nullptr);
    EXPECT_EQ(room, size);
    if (neededOut != nullptr)
        *neededOut = size;
    return reinterpret_cast<const char*>(out.data());
}

// The callers' decode pattern; nullopt for a failed decode.
std::optional<std::string> Decode(const std::string& in) {
    uint32_t size = 0;
    const auto* data = reinterpret_cast<const uint8_t*>(in.data());
    Base64Transform(10, data, static_cast<uint32_t>(in.size()), nullptr, &size);
    if (size == 0)
        return std::nullopt;
    std::vector<uint8_t> out(size + 1, 0);
    uint32_t room = size + 1;
    if (Base64Transform(6, data, static_cast<uint32_t>(in.size()), out.data(), &room) == nullptr)
        return std::nullopt;
    return std::string(out.begin(), out.begin() + room);
}

} // namespace

TEST(SignerBase64, EncodedLinesAndSizes) {
    uint32_t needed = 0;
    EXPECT_EQ(Encode(16 | 1, "abc", &needed), "YWJj");
    EXPECT_EQ(needed, 5u);
    std::string line54 = Encode(5, std::string(54, 'x'));
    EXPECT_EQ(line54.size(), 73u);
    EXPECT_EQ(line54.find('\n'), 72u);
    std::string two = Encode(1, std::string(55, 'x'));
    EXPECT_EQ(two.size(), 72u + 2 + 4 + 2);
    EXPECT_EQ(two.substr(72, 2), "\r\n");
    EXPECT_EQ(two.substr(74), "eA==\r\n");
    EXPECT_EQ(Encode(5, ""), "");
    EXPECT_EQ(Encode(33, "a"), "YQ==\r\n");
    uint32_t tooSmall = 3;
    uint8_t buffer[3];
    EXPECT_EQ(Base64Transform(1, reinterpret_cast<const uint8_t*>("abc"), 3, buffer, &tooSmall), nullptr);
    EXPECT_EQ(tooSmall, 7u);
    EXPECT_EQ(Base64Transform(1, nullptr, 3, buffer, nullptr), nullptr);
    EXPECT_EQ(Base64Transform(8, reinterpret_cast<const uint8_t*>("abc"), 3, buffer, &tooSmall), nullptr);
}

TEST(SignerBase64, DecodeTable) {
    struct Case {
        std::string in;
        std::optional<std::string> out;
    };
    const Case cases[] = {
        {"QUJD", "ABC"},
        {"QU JD", "ABC"},
        {"-----BEGIN CERTIFICATE-----\r\nQUJD\r\n-----END CERTIFICATE-----\r\n", "ABC"},
        {"QQ==", "A"},
        {"QUI=QUJD", "AB"}, // padding ends the data
        {"=AAA", std::nullopt},
        {"Q=AA", std::nullopt},
        {"----A", std::nullopt},
        {"-----BEGIN X----A", std::nullopt},
        {"QUJDQ", "ABC"}, // an incomplete last group is ignored
        // White space before the armour or the data is passed over.
        {"\n-----BEGIN CERTIFICATE-----\nQUJD\n-----END CERTIFICATE-----\n", "ABC"},
        {" \t\r\n-----BEGIN X-----QUJD-----END X-----", "ABC"},
        {"\r\n  QUJD", "ABC"},
        {"\n----A", std::nullopt},
        {"\n-----BEGIN X----A", std::nullopt},
        {std::string("-----BEGIN X-----QUJD\0QUJD", 26), "ABC"}, // a NUL ends the input
        {"", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Decode(c.in), c.out) << c.in;
    uint32_t size = 0;
    EXPECT_EQ(Base64Transform(2, reinterpret_cast<const uint8_t*>("QUJD"), 4, nullptr, &size), nullptr);
    EXPECT_EQ(size, 3u);
    uint8_t small[2];
    size = 2;
    EXPECT_EQ(Base64Transform(2, reinterpret_cast<const uint8_t*>("QUJD"), 4, small, &size), nullptr);
    EXPECT_EQ(size, 3u);
}

TEST(SignerBase64, OpensslDecodesWhatWeEncode) {
    TestSupport::TempDir dir;
    std::string input;
    for (int i = 0; i < 1000; ++i)
        input += static_cast<char>((i * 37 + 11) & 0xFF);
    for (uint32_t flags : {5u, 1u}) {
        std::string text = Encode(flags, input);
        TestSupport::WriteText(dir / "in.b64", text);
        ASSERT_TRUE(TestSupport::OpenSsl(dir, {"base64", "-d", "-in", "in.b64", "-out", "out.bin"}));
        auto bytes = TestSupport::ReadFileBytes(dir / "out.bin");
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), input) << flags;
        EXPECT_EQ(Decode(text), input);
    }
}
