/*
 * Checks the text conversions between UTF-8, wide strings, UTF-16 and numbered code pages, in both
 * directions and on malformed input. Wide strings are taken to hold one whole code point per
 * element, so the expected values rest on a 32-bit wchar_t. The strict conversions return an
 * optional, where an empty text is a success and differs from a refusal; the lossy ones return a
 * text for whatever they get. The later tests build long inputs with Repeated from one Czech
 * sample that is spelled out in four encodings, so those constants must change together.
 */
#include "platform/TextConv.h"

#include <gtest/gtest.h>

using namespace qelwin;

TEST(TextConv, Utf8WideRoundTrip)
{
    const std::string utf8 = "P\xC5\x99\xC3\xADli\xC5\xA1 \xF0\x9F\x94\x91";
    auto wide = Utf8ToWide(utf8);
    ASSERT_TRUE(wide);
    // 14 bytes become 8 elements: six letters, the space, and U+1F511 as a single element, not a
    // surrogate pair.
    EXPECT_EQ(wide->size(), 8u);
    EXPECT_EQ((*wide)[1], L'\x0159');
    EXPECT_EQ(WideToUtf8(*wide), utf8);
}

TEST(TextConv, InvalidUtf8IsRefusedOrReplaced)
{
    EXPECT_FALSE(Utf8ToWide("a\xC3"));
    // One U+FFFD stands for each bad byte, not for each broken sequence: E2 82 before "A" gives
    // two, and the three bytes of the surrogate give three. The literals are split where a hex
    // digit such as "b" or "A" follows, since a \x escape would take it in.
    const struct {
        const char* utf8;
        const wchar_t* wide;
    } lossy[] = {
        {"a\xFF" "b", L"a\xFFFD" L"b"},
        {"\xC3(o", L"\xFFFD(o"},                    // a lead byte without its continuation
        {"\xE2\x82" "A", L"\xFFFD\xFFFD" L"A"},      // a sequence cut short
        {"\xED\xA0\x80", L"\xFFFD\xFFFD\xFFFD"},      // an encoded surrogate
        {"\xC3\xA1\xC3", L"\xE1\xFFFD"},             // cut at the end
    };
    for (const auto& c : lossy)
        EXPECT_EQ(Utf8ToWideLossy(c.utf8), std::wstring(c.wide)) << c.utf8;
}

TEST(TextConv, Utf16LeBytes)
{
    std::wstring text = L"A\x010D\x1F511";
    std::string bytes = WideToUtf16LeBytes(text);
    // U+1F511 becomes the pair D83D DD11, stored low byte first as 3D D8 11 DD. The length 8 is
    // given because the second byte is a NUL.
    EXPECT_EQ(bytes, std::string("A\0\x0D\x01\x3D\xD8\x11\xDD", 8));
    EXPECT_EQ(Utf16LeBytesToWide(bytes), text);
    EXPECT_FALSE(Utf16LeBytesToWide(std::string("A", 1)));
}

TEST(TextConv, CodePages)
{
    struct Case { unsigned codePage; const char* name; };
    // A number without a known code page gives an empty name, not an error.
    for (const Case& c : {Case{1250, "CP1250"}, Case{1252, "CP1252"}, Case{65001, "UTF-8"}, Case{0, ""}, Case{12345, ""}})
        EXPECT_EQ(CodePageName(c.codePage), c.name) << c.codePage;
    // "Příliš" in CP1250
    const std::string cp1250 = "P\xF8\xEDli\x9A";
    EXPECT_EQ(CodePageToUtf8(cp1250, 1250), std::string("P\xC5\x99\xC3\xADli\xC5\xA1"));
    EXPECT_EQ(Utf8ToCodePage("P\xC5\x99\xC3\xADli\xC5\xA1", 1250), cp1250);
    // CP1250 has the euro sign but not U+1F511, and one such character refuses the whole text.
    EXPECT_FALSE(Utf8ToCodePage("\xE2\x82\xAC\xF0\x9F\x94\x91", 1250));
}

namespace {

// "Příliš žluťoučký kůň" in UTF-8, wide, CP1250 and CP852.
const char kCzechUtf8[] = "P\xC5\x99\xC3\xADli\xC5\xA1 \xC5\xBElu\xC5\xA5ou\xC4\x8Dk\xC3\xBD k\xC5\xAF\xC5\x88";
// The sample is 20 characters: 20 elements here, 20 bytes in each code page and 29 bytes in UTF-8.
const wchar_t kCzechWide[] = L"P\x0159\x00EDli\x0161 \x017Elu\x0165ou\x010Dk\x00FD k\x016F\x0148";
const char kCzech1250[] = "P\xF8\xEDli\x9A \x9Elu\x9Dou\xE8k\xFD k\xF9\xF2";
const char kCzech852[] = "P\xFD\xA1li\xE7 \xA7lu\x9Cou\x9Fk\xEC k\x85\xE5";

template <typename Text>
Text Repeated(const Text& unit, size_t times)
{
    Text out;
    for (size_t i = 0; i < times; ++i)
        out += unit;
    return out;
}

} // namespace

// Every conversion on the texts the callers give it: empty ones, a NUL
// inside, characters beyond the BMP, and texts long enough that characters
// straddle any block the conversion works in.
TEST(TextConv, RoundTripsOfShortAndLongTexts)
{
    const std::string czech(kCzechUtf8);
    const std::string withNul("a\0b", 3);
    const std::string emoji("\xF0\x9F\x94\x91 \xE2\x82\xAC");
    // The repeated units are 37 and 9 bytes long. Both are odd, so their characters fall at
    // shifting offsets against a block whose size is a power of two.
    const std::string texts[] = {"", "ASCII only", withNul, czech, emoji, Repeated(czech + emoji, 7000),
                                 Repeated("x" + emoji, 5000)};
    for (const std::string& utf8 : texts) {
        SCOPED_TRACE(utf8.size());
        const auto wide = Utf8ToWide(utf8);
        ASSERT_TRUE(wide);
        EXPECT_EQ(WideToUtf8(*wide), utf8);
        EXPECT_EQ(Utf8ToWideLossy(utf8), *wide);
        EXPECT_EQ(WideToUtf8Lossy(*wide), utf8);
        const auto utf16 = WideToUtf16(*wide);
        ASSERT_TRUE(utf16);
        EXPECT_EQ(Utf16ToWide(*utf16), *wide);
        const std::string bytes = WideToUtf16LeBytes(*wide);
        // Counted in UTF-16 units, not wide elements: U+1F511 is one element but two units, thus
        // four bytes.
        EXPECT_EQ(bytes.size(), utf16->size() * 2);
        EXPECT_EQ(Utf16LeBytesToWide(bytes), *wide);
        EXPECT_EQ(CodePageToUtf8(bytes, 1200), utf8);
        EXPECT_EQ(Utf8ToCodePage(utf8, 65001), utf8);
        // A failed conversion yields "-", whose size 1 can't equal the even byte count, so it
        // fails the check even for the empty text.
        EXPECT_EQ(ConvertEncoding(utf8, "UTF-8", "UTF-16BE").value_or("-").size(), bytes.size());
    }
    EXPECT_EQ(Utf8ToWide(czech), std::wstring(kCzechWide));
    EXPECT_EQ(Utf8ToWide(withNul)->size(), 3u);
    const struct {
        unsigned codePage;
        std::string text;
    } pages[] = {{1250, kCzech1250}, {852, kCzech852}, {1250, ""}, {852, ""}};
    for (const auto& page : pages) {
        SCOPED_TRACE(page.codePage);
        // An empty page text pairs with an empty UTF-8 text, and both directions must then succeed
        // with an empty result.
        const std::string unit = page.text.empty() ? std::string() : czech;
        EXPECT_EQ(CodePageToUtf8(page.text, page.codePage), unit);
        EXPECT_EQ(Utf8ToCodePage(unit, page.codePage), page.text);
        EXPECT_EQ(CodePageToUtf8(Repeated(page.text, 9000), page.codePage), Repeated(unit, 9000));
        EXPECT_EQ(Utf8ToCodePage(Repeated(unit, 9000), page.codePage), Repeated(page.text, 9000));
    }
}

// Invalid input: the strict forms refuse it whole, wherever it sits in the
// text; the lenient ones replace each bad byte (or wide character) and go on.
TEST(TextConv, InvalidInputAnywhereInAText)
{
    const std::string czech(kCzechUtf8);
    const std::string longText = Repeated(czech, 9000);
    // In order: a byte that UTF-8 never uses, a lead byte alone, the surrogate U+D800, an overlong
    // "/", and U+110000, one past the last code point.
    for (const std::string& bad : {std::string("\xFF"), std::string("\xC3"), std::string("\xED\xA0\x80"),
                                   std::string("\xC0\xAF"), std::string("\xF4\x90\x80\x80")}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(Utf8ToWide(bad));
        EXPECT_FALSE(Utf8ToWide(longText + bad));
        EXPECT_FALSE(Utf8ToWide(bad + longText));
        EXPECT_FALSE(Utf8ToWide(longText + bad + longText));
        EXPECT_FALSE(Utf8ToCodePage(longText + bad, 1250));
    }
    for (wchar_t bad : {static_cast<wchar_t>(0xD800), static_cast<wchar_t>(0xDFFF), static_cast<wchar_t>(0x110000)}) {
        SCOPED_TRACE(static_cast<unsigned>(bad));
        const std::wstring wide = Repeated(std::wstring(kCzechWide), 5000) + bad + L"z";
        EXPECT_FALSE(WideToUtf8(wide));
        EXPECT_FALSE(WideToUtf16(wide));
        // This form returns a plain string, so a refusal looks the same as the result for an empty
        // text.
        EXPECT_EQ(WideToUtf16LeBytes(wide), "");
        // Towards UTF-8 the replacement is "?", one for each bad element; the "z" shows that the
        // conversion goes on after it.
        EXPECT_EQ(WideToUtf8Lossy(wide), Repeated(czech, 5000) + "?z");
    }
    // A low surrogate without a high one before it, then a high one at the end of the text, then
    // an odd number of bytes.
    EXPECT_FALSE(Utf16ToWide(std::u16string(u"a") + static_cast<char16_t>(0xDC00)));
    EXPECT_FALSE(Utf16LeBytesToWide(std::string("\x00\xD8", 2)));
    EXPECT_FALSE(Utf16LeBytesToWide(std::string(9001, 'a')));
    // Not in the code page: the euro sign in CP852; bytes that CP1250 leaves
    // undefined.
    EXPECT_FALSE(Utf8ToCodePage(longText + "\xE2\x82\xAC", 852));
    EXPECT_FALSE(CodePageToUtf8(Repeated(std::string(kCzech1250), 9000) + "\x98", 1250));
    EXPECT_FALSE(CodePageToUtf8("abc", 0));
    EXPECT_FALSE(Utf8ToCodePage("abc", 12345));
    EXPECT_FALSE(ConvertEncoding("abc", "UTF-8", "NO-SUCH-CODESET"));

    // The lenient form over a long text with bad bytes all through it.
    const std::string unit = "ab\xFF\xC5\x99\xE2\x82" "c\xF0\x9F\x94\x91\xC3";
    // Each unit of 13 bytes gives 9 elements. Its last byte, C3, stays bad when units are joined,
    // because the "a" that follows is no continuation byte.
    const std::wstring wideUnit = L"ab\xFFFD\x0159\xFFFD\xFFFD" L"c\x1F511\xFFFD";
    EXPECT_EQ(Utf8ToWideLossy(Repeated(unit, 6000)), Repeated(wideUnit, 6000));
    EXPECT_EQ(Utf8ToWideLossy(Repeated(unit, 6000) + "\xF0\x9F"), Repeated(wideUnit, 6000) + L"\xFFFD\xFFFD");
    EXPECT_EQ(Utf8ToWideLossy(Repeated(std::string("\x80"), 10000)), Repeated(std::wstring(L"\xFFFD"), 10000));
}
