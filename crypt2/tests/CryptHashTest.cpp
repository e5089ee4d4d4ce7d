/*
 * Compares the hashing and Base64 code with the openssl and base64 command line tools, which must
 * be installed where the tests run. Sample makes repeatable input, the tool gets it through a file
 * in a temporary directory, and the library gets the same bytes in memory. Error cases go through
 * CodeOf, whose result is compared with the expected error number. The output rules differ between
 * the two parts: Final replaces the contents of its buffer, while the Base64 functions append to
 * theirs.
 */
#include "crypt2/Base64.h"
#include "crypt2/CryptException.h"
#include "crypt2/CryptHash.h"
#include "crypt2/CryptText.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <openssl/obj_mac.h>

#include <algorithm>
#include <cstring>
#include <functional>

using namespace QelCrypt2Lib;
using namespace Crypt2Test;

namespace {

// Fills the buffer with a fixed pattern that starts 7, 138, 18 and repeats after 251 bytes. Since
// 251 is odd, the period does not line up with hash blocks or Base64 lines, and the values include
// zero and bytes above 127.
std::string Sample(size_t size)
{
    std::string data(size, '\0');
    for (size_t i = 0; i < size; ++i)
        data[i] = static_cast<char>((i * 131 + 7) % 251);
    return data;
}

std::string Hex(const ByteArray& bytes)
{
    return ToHexString(bytes.data(), bytes.size(), 0, nullptr);
}

} // namespace

TEST(CryptHash, EqualsOpensslDgstForEveryType)
{
    TempDir dir;
    const std::string data = Sample(100000);
    WriteFile(dir.File("data"), data);
    const struct {
        int type;
        const char* dgst;
        size_t length;
    } cases[] = {{1, "sha1", 20}, {2, "sha224", 28}, {3, "sha256", 32}, {4, "sha384", 48}, {5, "sha512", 64}};
    for (const auto& c : cases) {
        // With -r the tool prints the digest first and then the file name, so the text up to the
        // first space is the digest. The single quotes keep a path with spaces in one piece.
        std::string expected = RunCommand(std::string("openssl dgst -") + c.dgst + " -r '" + dir.File("data") + "'");
        expected = expected.substr(0, expected.find(' '));
        CryptHash hash(c.type);
        // Fed in uneven pieces.
        hash.Update(data.data(), 1);
        // The pieces are 1, 65535 and 34464 bytes, together 100000. The first leaves a partly
        // filled block, so the next Update has to continue in the middle of it.
        hash.Update(data.data() + 1, 65535);
        hash.Update(ToBytes(data.substr(65536)));
        // The three bytes already there must be gone after Final; had it appended, the hex text
        // would begin with 010203.
        ByteArray digest{1, 2, 3};
        EXPECT_EQ(hash.Final(digest), static_cast<int>(c.length));
        EXPECT_EQ(Hex(digest), expected) << c.dgst;
    }
}

TEST(CryptHash, EmptyInputGivesDigestOfNothing)
{
    CryptHash hash(1);
    ByteArray digest;
    // Final is valid with no Update before it.
    EXPECT_EQ(hash.Final(digest), 20);
    EXPECT_EQ(Hex(digest), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
}

TEST(CryptHash, NamesTypesAndNids)
{
    EXPECT_EQ(CryptHash::GetHashType("sha256"), 3);
    EXPECT_EQ(CryptHash::GetHashType("SHA256"), 3);
    EXPECT_EQ(CryptHash::GetHashType("Sha1"), 1);
    // Names are matched without regard to case, but the hyphen is not accepted: "SHA256" gives 3
    // and "SHA-256" gives 113.
    EXPECT_EQ(CodeOf([] { CryptHash::GetHashType("SHA-256"); }), 113);
    EXPECT_EQ(CodeOf([] { CryptHash::GetHashType("MD5"); }), 113);
    EXPECT_EQ(CodeOf([] { CryptHash::GetHashType(nullptr); }), 102);
    EXPECT_EQ(CryptHash::GetHashTypeByNid(NID_sha256), 3);
    EXPECT_EQ(CryptHash::GetHashTypeByNid(674), 5);
    // 0 is OpenSSL's undefined NID and counts as a missing argument, 102, like the null name
    // above. A NID that is set but not supported gives 113.
    EXPECT_EQ(CodeOf([] { CryptHash::GetHashTypeByNid(0); }), 102);
    EXPECT_EQ(CodeOf([] { CryptHash::GetHashTypeByNid(4); }), 113);
    for (int type = 1; type <= 5; ++type)
        EXPECT_EQ(CryptHash::GetHashType(CryptHash::GetHashName(type).c_str()), type);
    // Outside 1 to 5 the static lookups answer with an empty name or a null pointer, while the
    // constructor throws 116.
    EXPECT_EQ(CryptHash::GetHashName(6), "");
    EXPECT_EQ(CryptHash::GetEvpMd(0), nullptr);
    EXPECT_EQ(CryptHash::GetEvpMdByName("sha384"), EVP_sha384());
    EXPECT_EQ(CodeOf([] { CryptHash hash(0); }), 116);
    EXPECT_EQ(CodeOf([] { CryptHash hash(6); }), 116);
}

TEST(CryptHash, ExportStateFollowsTheInput)
{
    const struct {
        int type;
        // Types 2 and 3 share one state layout, as do 4 and 5, so the size alone does not tell the
        // type. That is why the type is exported next to the bytes.
        size_t size;
    } cases[] = {{1, 96}, {2, 112}, {3, 112}, {4, 216}, {5, 216}};
    for (const auto& c : cases) {
        CryptHash a(c.type);
        CryptHash b(c.type);
        a.Update("abc", 3);
        b.Update("abd", 3);
        const auto stateA = a.ExportState();
        EXPECT_EQ(stateA.first, c.type);
        EXPECT_EQ(stateA.second.size(), c.size);
        // Three bytes do not fill a block, so they are still waiting in the buffer. The states
        // differ only if that buffer is exported too.
        EXPECT_NE(stateA.second, b.ExportState().second);
        CryptHash again(c.type);
        again.Update("ab", 2);
        again.Update("c", 1);
        // How the input was split must not show in the state: "ab" and "c" give the same bytes as
        // "abc".
        EXPECT_EQ(again.ExportState().second, stateA.second);
    }
}

TEST(Base64, EncodingEqualsBase64Tool)
{
    TempDir dir;
    // The sizes lie around the padding and line limits: 1, 2 and 3 give two, one and no padding
    // characters, 57 bytes fill one line of 76 characters, and 114 fill two.
    for (size_t size : {1u, 2u, 3u, 56u, 57u, 58u, 114u, 1000u}) {
        const std::string data = Sample(size);
        WriteFile(dir.File("in"), data);
        std::string expected = RunCommand("base64 -w 76 '" + dir.File("in") + "'");
        // Has to stop the test on empty output, because pop_back on an empty string is undefined.
        ASSERT_FALSE(expected.empty());
        expected.pop_back(); // the tool ends with a line break
        std::string lf;
        // The last argument picks the line breaks: 2 gives LF, 1 gives CRLF and 0 a single line.
        // The return value is the number of characters, breaks included.
        EXPECT_EQ(Base64Encode(ToBytes(data), lf, 2), static_cast<int>(expected.size()));
        EXPECT_EQ(lf, expected) << size;
        std::string crlf;
        Base64Encode(ToBytes(data), crlf, 1);
        std::string expectedCrlf;
        for (char c : expected)
            expectedCrlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
        EXPECT_EQ(crlf, expectedCrlf) << size;
        // The text already in the string has to stay in front of the encoded data.
        std::string oneLine = "prefix:";
        Base64Encode(reinterpret_cast<const unsigned char*>(data.data()), data.size(), oneLine, 0);
        std::string expectedOneLine = expected;
        expectedOneLine.erase(std::remove(expectedOneLine.begin(), expectedOneLine.end(), '\n'),
                              expectedOneLine.end());
        EXPECT_EQ(oneLine, "prefix:" + expectedOneLine);
        ByteArray decoded{9};
        // The return value counts the decoded bytes only, not the byte 9 that was in the buffer
        // before.
        EXPECT_EQ(Base64Decode(crlf.c_str(), decoded), static_cast<int>(size));
        EXPECT_EQ(decoded, ToBytes(std::string(1, '\x09') + data));
    }
}

TEST(Base64, LineLengthEdges)
{
    std::string text;
    Base64Encode(ToBytes(Sample(57)), text, 1);
    // 57 bytes are 19 groups of three, and 19 times 4 is 76 characters. A break stands only
    // between lines, so a full last line has none after it.
    EXPECT_EQ(text.size(), 76u);
    EXPECT_EQ(text.find('\r'), std::string::npos);
    text.clear();
    Base64Encode(ToBytes(Sample(58)), text, 1);
    // The 58th byte starts a second line: 76 characters, CR and LF, then one group of four with
    // its padding.
    EXPECT_EQ(text.size(), 76u + 2u + 4u);
    EXPECT_EQ(text.substr(76, 2), "\r\n");
}

TEST(Base64, DecodingRules)
{
    ByteArray out;
    EXPECT_EQ(Base64Decode("QQ==", out), 1);
    EXPECT_EQ(out, ByteArray{0x41});
    out.clear();
    EXPECT_EQ(Base64Decode("QUJD\nRA==", out), 4);
    EXPECT_EQ(ToString(out), "ABCD");
    // An empty text is valid and decodes to nothing, leaving the buffer as it was; a null pointer
    // is an error.
    EXPECT_EQ(Base64Decode("", out), 0);
    EXPECT_EQ(ToString(out), "ABCD");
    EXPECT_EQ(CodeOf([&] { Base64Decode("QQ", out); }), 111);
    EXPECT_EQ(CodeOf([&] { Base64Decode(nullptr, out); }), 102);
}

TEST(Base64, WhiteSpaceIsAllowedAnythingElseOutsideTheAlphabetRefused)
{
    const struct {
        const char* text;
        const char* decoded; // null: refused with 111
    } cases[] = {
        {"SGVsbG8=", "Hello"},
        {" SGVs\r\nbG8=\n", "Hello"},
        {"S G V s\tb G 8 =", "Hello"},
        {"SGVsbA==", "Hell"},
        {"SGVsbG8=SGVsbG8=", nullptr},
        {"!!!!SGVsbG8=", nullptr},
        {"SGVs-bG8=", nullptr},
        {"SGVsbG8=\x01", nullptr},
        {"====", nullptr},
        {"SGVsb===", nullptr},
        {"SGVsb=G8", nullptr},
        {"SGVsbG8", nullptr},
        {"SGVsbG8==", nullptr},
    };
    for (const auto& c : cases) {
        // The byte 7 shows both rules: decoded data goes after it, and a refused text leaves the
        // buffer exactly as it was, with no part of the output added.
        ByteArray out{7};
        if (c.decoded) {
            EXPECT_EQ(Base64Decode(c.text, out), static_cast<int>(strlen(c.decoded))) << c.text;
            EXPECT_EQ(ToString(out), std::string("\x07") + c.decoded) << c.text;
        } else {
            EXPECT_EQ(CodeOf([&] { Base64Decode(c.text, out); }), 111) << c.text;
            EXPECT_EQ(out, ByteArray{7}) << c.text;
        }
    }
}

TEST(Base64, EncodingArgumentErrors)
{
    std::string text;
    // Encoding refuses empty input with 102, although decoding accepts an empty text.
    EXPECT_EQ(CodeOf([&] { Base64Encode(ByteArray(), text, 0); }), 102);
    EXPECT_EQ(CodeOf([&] { Base64Encode(nullptr, 3, text, 0); }), 102);
    const unsigned char byte = 1;
    EXPECT_EQ(CodeOf([&] { Base64Encode(&byte, 0, text, 0); }), 102);
}

TEST(TimeHelpers, CurrentTimeAndFormatting)
{
    const CryptTime before = static_cast<CryptTime>(time(nullptr));
    const CryptTime now = GetCurrentTime();
    EXPECT_GE(now, before);
    EXPECT_LE(now, before + 5);
    // One day plus 3661 seconds, which is 1 hour, 1 minute and 1 second, so each field of the
    // result is checked with a value other than zero.
    EXPECT_EQ(FormatTime(86400 + 3661, "%d.%m.%Y %H:%M:%S", 0), "02.01.1970 01:01:01");
}
