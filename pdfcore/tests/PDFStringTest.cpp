// String objects, their text encodings and PDF dates.
#include "PDFFailure.h"
#include "TestBytes.h"
#include "TestDoc.h"
#include "XorSecurityHandler.h"

#include "pdfcore/Encoding.h"
#include "pdfcore/PDFInteger.h"
#include "pdfcore/PDFReferenceObj.h"
#include "pdfcore/PDFString.h"
#include "pdfcore/PDFTokenizer.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>

using namespace QelPDFCoreLib;
using namespace QelPDFCoreLib::test;

namespace {

// Encodes any object and checks on the way that the offset moved by exactly the number of bytes
// returned. Tests that call this therefore cover the offset rule without stating it; a nonzero
// start shows that the offset is advanced and not overwritten.
std::string Encoded(PDFObj& obj, uint32_t start = 0)
{
    uint32_t offset = start;
    PDFBytes bytes = obj.Encode(offset);
    EXPECT_EQ(offset - start, bytes.size());
    return std::string(bytes.begin(), bytes.end());
}

// 2024-03-15 10:30:00 UTC
constexpr int64_t kDay1030 = 1710498600;

// The expected value is in seconds since 1970-01-01 00:00 UTC, after the zone has been applied.
struct DateCase {
    const char* date;
    int64_t expected;
};

// Missing fields take their lowest value, so D:2024 is 1 January at midnight. A plus zone is ahead
// of UTC and is subtracted: 10:30 at +01'30' is 5400 seconds earlier in UTC. A field out of range
// does not fail the text but ends the part being read, and what was read before it stands, as in
// 10:60, which gives 10:00.
TEST(PDFDate, DecodesFieldsAndZones)
{
    const DateCase cases[] = {
        {"D:2024", 1704067200},
        {"D:202413", 1704067200},            // month 13 ends the date part
        {"D:20240315103000", kDay1030},     // no zone
        {"D:20240315103000Z", kDay1030},
        {"D:20240315103000Z05'00'", kDay1030}, // hours after Z are ignored
        {"D:20240315103000+01'30'", kDay1030 - 5400},
        {"D:20240315103000-01'30'", kDay1030 + 5400},
        {"D:20240315103000+01'75'", kDay1030 - 3600}, // minutes 75 count as 0
        {"D:20240315103000+24'30'", kDay1030},         // hours 24: zone ignored
        {"D:20240315113000+01'00'", kDay1030},
        {"D:20240315103000+01", kDay1030 - 3600},
        {"D:2024031510", kDay1030 - 1800},
        {"D:2024031510+01'00'", kDay1030 - 1800 - 3600}, // zone after the hour
        {"D:20240315106000", kDay1030 - 1800},           // minute 60 ends the date part
        {"D:19700101000000Z", 0},
    };
    for (const DateCase& c : cases) {
        // The dates are plain ASCII, so widening them character by character is exact.
        std::string text(c.date);
        EXPECT_EQ(DecodePDFDate(std::wstring(text.begin(), text.end())), c.expected) << c.date;
    }
}

// Only a bad start or an unusable year makes a text fail; later fields are forgiving, as the table
// of the test before shows. The prefix, the length and the year digits each have a message of
// their own, while 1969, which lies before the epoch, and 3001 share the one about conversion.
TEST(PDFDate, RefusesTextsThatAreNoDate)
{
    struct {
        const wchar_t* text;
        const wchar_t* message;
    } cases[] = {
        {L"D:24", L"String is not a date"},
        {L"20240315", L"String is not a date, D: is missing"},
        {L"D:20x4", L"String is not a valid date, year decode error"},
        {L"D:1969", L"String is not date, convert to time_t failed"},
        {L"D:3001", L"String is not date, convert to time_t failed"},
    };
    for (const auto& c : cases) {
        PDFFailure failure = FailureOf([&] { DecodePDFDate(c.text); });
        EXPECT_EQ(failure.code, 3) << c.text;
        EXPECT_EQ(failure.text, c.message) << c.text;
        // The free function reports itself as PDFString::DecodeDate, the method called on an
        // object below.
        EXPECT_EQ(failure.sourceClass, L"PDFString");
        EXPECT_EQ(failure.sourceMethod, L"DecodeDate");
    }
    PDFLiteralString string(L"D:2024", ASCIIString);
    EXPECT_EQ(string.DecodeDate(), 1704067200);
}

TEST(Encodings, Utf16ByteOrderAndMark)
{
    // The first flag picks big-endian order, the second puts the FE FF mark in front.
    EXPECT_EQ(UTF16Encoding(true, false).Encode(L"Ab"), B({0x00, 0x41, 0x00, 0x62}));
    EXPECT_EQ(UTF16Encoding(true, true).Encode(L"Ab"), B({0xFE, 0xFF, 0x00, 0x41, 0x00, 0x62}));
    EXPECT_EQ(UTF16Encoding(false, false).Encode(L"Ab"), B({0x41, 0x00, 0x62, 0x00}));
    // A character above U+FFFF becomes a surrogate pair: 0x1F600 less 0x10000 is 0xF600, whose
    // upper ten bits 0x3D give D83D and lower ten bits 0x200 give DE00.
    EXPECT_EQ(UTF16Encoding(true, false).Encode(L"\U0001F600"), B({0xD8, 0x3D, 0xDE, 0x00}));
    EXPECT_EQ(UTF16Encoding(true, false).Decode(B({0xFF, 0xFE, 0x41, 0x00})), L"A") << "the mark wins";
    EXPECT_EQ(UTF16Encoding(true, false).Decode(B({0x00, 0x41, 0x00})), L"A") << "odd byte ignored";
    // Decoding stops at the first zero unit, so the B after it is dropped.
    EXPECT_EQ(UTF16Encoding(true, false).Decode(B({0x00, 0x41, 0x00, 0x00, 0x00, 0x42})), L"A");
}

TEST(Encodings, PDFDocEncodingBothWays)
{
    PDFDocEncoding doc;
    // These bytes differ from Latin-1: 0xA0 is the euro sign here and 0x18 the breve. Treating the
    // encoding as Latin-1 would pass only for the last one, the A.
    EXPECT_EQ(doc.Decode(B({0xA0, 0x18, 0x80, 0x92, 0x41})), L"\u20AC\u02D8\u2022\u2122A");
    EXPECT_EQ(doc.Encode(L"\u00E9\u20AC\u2212\uFB01\u0010"), B({0xE9, 0xA0, 0x8A, 0x93, 0x10}));
    // Codes with no character assigned must fail and not turn into a substitute.
    for (int undefined : {0x7F, 0x9F, 0xAD}) {
        PDFFailure failure = FailureOf([&] { doc.Decode(B({undefined})); });
        EXPECT_EQ(failure.code, 6);
        EXPECT_EQ(failure.text, L"Invalid character code in input sequence");
        EXPECT_EQ(failure.sourceMethod, L"mbtowc");
    }
    PDFFailure failure = FailureOf([&] { doc.Encode(L"\u0416"); });
    EXPECT_EQ(failure.code, 6);
    EXPECT_EQ(failure.text, L"Supplied Unicode character (U+0416) cannot be represented in PDFDocEncoding");
    EXPECT_EQ(failure.sourceMethod, L"wctomb");
    // U+0018 has no code although U+0010 above is written as itself: byte 0x18 already stands for
    // the breve, so writing it would read back as another character.
    EXPECT_EQ(FailureOf([&] { doc.Encode(std::wstring(1, L'\x18')); }).code, 6);
    // ASCII text ends at the first null. The explicit length 5 is needed, since a wstring built
    // from the bare literal would stop there by itself and prove nothing.
    EXPECT_EQ(ASCIIEncoding().Encode(std::wstring(L"ab\0cd", 5)), B({'a', 'b'}));
    EXPECT_EQ(ASCIIEncoding().Decode(B({'h', 'i'})), L"hi");
}

TEST(PDFStringObject, SettersAndText)
{
    // TextString stores UTF-16 big-endian with the mark in front; GetText strips the mark again.
    PDFLiteralString text(L"Ab", TextString);
    EXPECT_EQ(text.GetByteString(), B({0xFE, 0xFF, 0x00, 0x41, 0x00, 0x62}));
    EXPECT_EQ(text.GetText(), L"Ab");
    EXPECT_TRUE(text.IsDirty());

    PDFHexString little(B({0xFF, 0xFE, 0x41, 0x00}));
    EXPECT_EQ(little.GetText(), L"A");
    // Two bytes hold nothing but a mark, so they are read as two single-byte characters.
    PDFHexString twoBytes(B({0xFE, 0xFF}));
    EXPECT_EQ(twoBytes.GetText(), L"\u00FE\u00FF") << "too short for a text string";

    PDFLiteralString ascii(L"x", ASCIIString);
    ascii.SetASCIIString(std::wstring(L"ab\0c", 4));
    EXPECT_EQ(ascii.GetByteString(), B({'a', 'b'}));

    // Raw bytes have their own setter, so ByteString is a known type that is refused with code 62,
    // while the unknown 7 gives code 3.
    PDFFailure byteType = FailureOf([&] { ascii.SetString(L"x", ByteString); });
    EXPECT_EQ(byteType.code, 62);
    EXPECT_EQ(byteType.text,
              L"Unsupported string type specified (PDFString::ByteString). Use SetByteString() method instead.");
    PDFFailure badType = FailureOf([&] { ascii.SetString(L"x", 7); });
    EXPECT_EQ(badType.code, 3);
    EXPECT_EQ(badType.text, L"Invalid value of the 'type' argument (7).");
    EXPECT_EQ(ascii.GetByteString(), B({'a', 'b'})) << "a refused call changes nothing";
}

TEST(PDFStringObject, LiteralAndHexForms)
{
    // One set of bytes is written in both forms: the hex object serves as the source for the
    // literal one.
    PDFHexString escapes(B({'a', '(', ')', '\\', 0x0A, 0x0D, 0x09, 0x08, 0x0C, 0x80, 0x00, 0x7F, 0xFF}));
    PDFLiteralString literal;
    literal.SetByteString(escapes.GetByteString());
    // Characters with a short escape use it, and the other bytes here become three octal digits,
    // such as 0x80 as \200 and 0x7F as \177. The fixed width matters: a shorter escape could
    // swallow a digit that follows it.
    EXPECT_EQ(Encoded(literal, 5), "(a\\(\\)\\\\\\n\\r\\t\\b\\f\\200\\000\\177\\377)");
    EXPECT_EQ(Encoded(escapes), "<6128295C0A0D09080C80007FFF>");
    PDFHexString empty(PDFBytes{});
    EXPECT_EQ(Encoded(empty), "<>");

    PDFLiteralString letters(std::wstring(300, L'x'), ASCIIString);
    // After 201 letters the writer breaks the line with a backslash and a newline, which a reader
    // drops, so the value stays 300 letters. The encoded size is 1 + 201 + 2 + 99 + 1 = 304 bytes.
    std::string expected = "(" + std::string(201, 'x') + "\\\n" + std::string(99, 'x') + ")";
    EXPECT_EQ(Encoded(letters), expected);
    EXPECT_EQ(letters.GetByteSize(), expected.size());
    EXPECT_EQ(letters.GetByteOffset(), 0u);
}

TEST(PDFStringObject, DebugTexts)
{
    EXPECT_EQ(PDFLiteralString(L"Hi", ASCIIString).DebugText(2, false), L"\t\t(Hi)");
    // The short form gives kind and byte count and ignores the indent of 1; the long form above
    // starts with one tab per level.
    EXPECT_EQ(PDFHexString(B({1, 2, 3})).DebugText(1, true), L"<HEXSTRING|3>");
}

// Equality is generous: equal bytes, the same instant or the same text are each enough. Literal
// and hex form do not matter, but another object type is never equal.
TEST(PDFStringObject, Equality)
{
    PDFLiteralString literal(L"abc", ASCIIString);
    PDFHexString hex(B({'a', 'b', 'c'}));
    EXPECT_TRUE(literal.IsEqual(&hex)) << "same bytes, other form";
    PDFLiteralString zulu(L"D:20240315103000Z", ASCIIString);
    // 11:30 at one hour ahead of UTC is 10:30 UTC, so the bytes differ and the dates agree.
    PDFLiteralString shifted(L"D:20240315113000+01'00'", ASCIIString);
    EXPECT_TRUE(zulu.IsEqual(&shifted)) << "the same instant";
    // The UTF-16 form with its mark shares no byte layout with the ASCII one, so only the decoded
    // text can match.
    PDFLiteralString asText(L"abc", TextString);
    EXPECT_TRUE(literal.IsEqual(&asText)) << "the same text";
    PDFLiteralString other(L"abd", ASCIIString);
    EXPECT_FALSE(literal.IsEqual(&other));
    PDFInteger number(1);
    EXPECT_FALSE(literal.IsEqual(&number));
    // 0x7F and 0x9F have no character, so decoding throws. The last bytes differ to keep the byte
    // comparison from settling it first, and IsEqual must turn the failure into false.
    PDFHexString undefined(B({0x7F, 0x7F, 0x7F}));
    PDFHexString undefined2(B({0x7F, 0x7F, 0x9F}));
    EXPECT_FALSE(undefined.IsEqual(&undefined2)) << "an undecodable text answers false";
}

TEST(PDFStringObject, TokensFillTheBytes)
{
    // Octal 101 is 0x41, so the literal token already holds the decoded A; the string object only
    // takes over the bytes.
    std::istringstream in("(a\\101) <4142>");
    PDFTokenizer tokenizer;
    tokenizer.SetStream(&in);
    PDFToken literalToken = tokenizer.Next(true);
    PDFToken hexToken = tokenizer.Next(true);
    PDFLiteralString literal(&literalToken);
    PDFHexString hex(&hexToken);
    EXPECT_EQ(literal.GetByteString(), B({'a', 'A'}));
    EXPECT_EQ(hex.GetByteString(), B({'A', 'B'}));
    // Filling from a token is loading, not editing, so the dirty flag stays off, unlike after
    // construction from text.
    EXPECT_FALSE(hex.IsDirty());

    PDFLiteralString empty;
    PDFFailure null = FailureOf([&] { empty.FillInstanceViaToken(nullptr); });
    PDFFailure wrongLiteral = FailureOf([&] { empty.FillInstanceViaToken(&hexToken); });
    PDFFailure wrongHex = FailureOf([&] { hex.FillInstanceViaToken(&literalToken); });
    // Null, a wrong token for a literal and a wrong token for a hex string have separate codes:
    // 24, 26 and 30.
    EXPECT_EQ(null.code, 24);
    EXPECT_EQ(wrongLiteral.code, 26);
    EXPECT_EQ(wrongLiteral.text, L"Not valid LiteralString token");
    EXPECT_EQ(wrongHex.code, 30);
    EXPECT_EQ(wrongHex.text, L"Not valid HexString token");
}

TEST(PDFStringObject, OldRevisionIsReadOnly)
{
    TestDoc doc(2);
    // The constructor sets the text before Put; afterwards the object counts as part of an old
    // revision and refuses changes.
    auto* string = static_cast<PDFLiteralString*>(doc.Put(3, new PDFLiteralString(L"x", ASCIIString), 0));
    struct {
        std::function<void()> action;
        const wchar_t* text;
    } cases[] = {
        {[&] { string->SetByteString(B({1})); }, L"PDFString::SetByteString() : Object is not editable."},
        {[&] { string->SetASCIIString(L"y"); }, L"PDFString::SetASCIIString() : Object is not editable."},
        {[&] { string->SetTextString(L"y"); }, L"PDFString::SetTextString() : Object is not editable."},
        {[&] { Encoded(*string); }, L"PDFLiteralString::Encode() : Object is not editable."},
    };
    for (const auto& c : cases) {
        PDFFailure failure = FailureOf(c.action);
        EXPECT_EQ(failure.code, 21);
        EXPECT_EQ(failure.text, c.text);
        // String objects name the method inside the message text and leave the source class as
        // Unknown, whereas streams fill the source method.
        EXPECT_EQ(failure.sourceClass, L"Unknown");
    }
    EXPECT_EQ(string->GetByteString(), B({'x'}));
}

TEST(PDFStringObject, EncryptionHooks)
{
    TestDoc doc(1);
    XorSecurityHandler handler;
    PDFHexString plain(B({1, 2}));
    PDFFailure noHandler = FailureOf([&] { plain.Decrypt(); });
    EXPECT_EQ(noHandler.code, 48);
    EXPECT_EQ(noHandler.text, L"Security handler is not set");
    EXPECT_EQ(noHandler.sourceMethod, L"Decrypt");
    EXPECT_EQ(FailureOf([&] { plain.EncryptData(B({1})); }).sourceMethod, L"EncryptData");
    // Encode falls back to plain bytes when there is no handler, while Decrypt and EncryptData
    // throw code 48.
    EXPECT_EQ(Encoded(plain), "<0102>") << "without a document nothing is encrypted";

    doc.SetSecurityHandler(&handler);
    plain.SetDoc(&doc);
    // 0x01 XOR 0x5A is 0x5B and 0x02 gives 0x58; the trailing 0x5A is the byte the test handler
    // adds.
    EXPECT_EQ(Encoded(plain), "<5B585A>");
    EXPECT_EQ(handler.LastOwner(), &plain);
    uint32_t offset = 0;
    PDFBytes unencrypted = plain.Encode(offset, false);
    EXPECT_EQ(std::string(unencrypted.begin(), unencrypted.end()), "<0102>") << "the flag off writes plain bytes";
    PDFHexString read(B({0x5B, 0x58, 0x5A}));
    read.SetDoc(&doc);
    read.Decrypt();
    EXPECT_EQ(read.GetByteString(), B({1, 2}));
}

// Both helpers accept any object or a reference to one and never throw for these inputs: the date
// helper answers -1 when there is no date, the text helper an empty text for a non-string.
TEST(PDFStringObject, DateAndTextOfAnyObject)
{
    TestDoc doc(1);
    doc.Put(4, new PDFHexString(B({'D', ':', '2', '0', '2', '4', '0', '3'})), 0);
    doc.Put(5, new PDFInteger(3), 0);
    PDFReferenceObj toHex(4, 0);
    PDFReferenceObj toInteger(5, 0);
    PDFLiteralString notADate(L"hello", ASCIIString);
    PDFInteger number(9);
    toHex.SetDoc(&doc);
    // The reference is followed to object 4, whose D:202403 means 1 March 2024, midnight UTC.
    EXPECT_EQ(GetStringObjDate(&toHex, &doc), 1709251200);
    EXPECT_EQ(GetStringObjDate(&toInteger, &doc), -1);
    EXPECT_EQ(GetStringObjDate(&notADate, &doc), -1);
    EXPECT_EQ(GetStringObjDate(nullptr, &doc), -1);
    EXPECT_EQ(GetStringObjText(&notADate, &doc), L"hello");
    EXPECT_EQ(GetStringObjText(&toHex, &doc), L"D:202403");
    EXPECT_EQ(GetStringObjText(&number, &doc), L"");
}

} // namespace
