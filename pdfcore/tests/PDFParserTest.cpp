// The object parser: values, indirect objects, streams and their Length,
// cross-reference sections, trailers, startxref, object headers, the nesting
// bound and the restore flags.
#include "ParsedTestDoc.h"
#include "PDFFailure.h"
#include "TestBytes.h"

#include "pdfcore/NestingDepth.h"
#include "pdfcore/PDFArray.h"
#include "pdfcore/PDFDictionaryTypeDetector.h"
#include "pdfcore/PDFEOFFooter.h"
#include "pdfcore/PDFInteger.h"
#include "pdfcore/PDFName.h"
#include "pdfcore/PDFReferenceObj.h"
#include "pdfcore/PDFStandardEncryptionDictionary.h"
#include "pdfcore/PDFStartxref.h"
#include "pdfcore/PDFStreamContent.h"
#include "pdfcore/PDFString.h"
#include "pdfcore/PDFTrailer.h"
#include "pdfcore/PDFXRefSection.h"

#include <gtest/gtest.h>

#include <memory>
#include <typeinfo>

using namespace QelPDFCoreLib;
using namespace QelPDFCoreLib::test;

namespace {

// Feeds short texts to the object parser and checks the class, value, position and size of what
// comes back, or the error. Doc puts the text into a new document and finds its objects first, so
// that a reference such as an indirect Length can be followed. ParseAt expects an object header at
// the offset, ParseDirect a bare object at the start, and FailureAt returns the error of ParseAt.
// Each call of Doc replaces m_doc and ends the previous document with its stream, so results of an
// earlier text are checked before the next one is parsed.
class PDFParserTest : public ::testing::Test {
protected:
    void SetUp() override { AbstractPDFDictionaryTypeDetector::CreateRegistry(); }
    void TearDown() override { AbstractPDFDictionaryTypeDetector::DestroyRegistry(); }

    // The document over the bytes, its objects found by their headers.
    ParsedTestDoc& Doc(const std::string& bytes)
    {
        m_doc = std::make_unique<ParsedTestDoc>(bytes);
        m_doc->FindObjects();
        return *m_doc;
    }
    std::unique_ptr<PDFObj> ParseAt(const std::string& bytes, uint32_t offset = 0)
    {
        ParsedTestDoc& doc = Doc(bytes);
        PDFParser parser(doc.Stream(), &doc);
        return std::unique_ptr<PDFObj>(parser.ParseIndirectObjectAt(offset, false, false));
    }
    std::unique_ptr<PDFObj> ParseDirect(const std::string& bytes)
    {
        ParsedTestDoc& doc = Doc(bytes);
        PDFParser parser(doc.Stream(), &doc);
        return std::unique_ptr<PDFObj>(parser.ParseObjectAt(0, false));
    }
    PDFFailure FailureAt(const std::string& bytes, uint32_t offset = 0)
    {
        return FailureOf([&] { ParseAt(bytes, offset); });
    }

    std::unique_ptr<ParsedTestDoc> m_doc;
};

TEST_F(PDFParserTest, IndirectObjectIsNumberedAndPlaced)
{
    const std::string bytes = "%PDF-1.7\n5 0 obj\n42\nendobj\n";
    auto obj = ParseAt(bytes, 9);
    ASSERT_TRUE(obj);
    auto* integer = dynamic_cast<PDFInteger*>(obj.get());
    ASSERT_NE(integer, nullptr);
    EXPECT_EQ(integer->GetValue(), 42);
    EXPECT_EQ(obj->GetObjectNumber(), 5u);
    EXPECT_EQ(obj->GetGenerationNumber(), 0u);
    EXPECT_FALSE(obj->IsDirect());
    EXPECT_EQ(obj->GetByteOffset(), 9u);
    // The file header takes 9 bytes, so the object starts at 9. Its size runs from the number 5 to
    // the end of the value 42 and is 10 bytes; endobj is not counted.
    EXPECT_EQ(obj->GetByteSize(), bytes.find("42") + 2 - 9);
    EXPECT_EQ(obj->GetDoc(), m_doc.get());

    // A header with nothing before endobj gives a null object, while text that ends after the
    // header gives no object and no error.
    auto empty = ParseAt("7 0 obj endobj");
    ASSERT_TRUE(empty);
    EXPECT_EQ(typeid(*empty), typeid(PDFNull));
    EXPECT_FALSE(ParseAt("7 0 obj"));
}

TEST_F(PDFParserTest, ArraysDictionariesAndComments)
{
    // 1 2 0 R has to be read ahead: 1 is a number of its own and 2 0 R a reference, which makes
    // three items. The array starts after two blanks and spans 12 bytes, brackets included.
    auto array = ParseDirect("  [1 2 0 R /X] ");
    auto* items = dynamic_cast<PDFArray*>(array.get());
    ASSERT_NE(items, nullptr);
    ASSERT_EQ(items->GetSize(), 3u);
    EXPECT_EQ(static_cast<PDFInteger*>(items->GetValue()[0])->GetValue(), 1);
    auto* reference = dynamic_cast<PDFReferenceObj*>(items->GetValue()[1]);
    ASSERT_NE(reference, nullptr);
    EXPECT_EQ(reference->GetValue().GetNumber(), 2u);
    EXPECT_EQ(static_cast<PDFName*>(items->GetValue()[2])->GetValue(), L"X");
    EXPECT_EQ(array->GetByteOffset(), 2u);
    EXPECT_EQ(array->GetByteSize(), 12u);
    EXPECT_EQ(items->GetValue()[0]->GetParent(), array.get());

    auto dict = ParseDirect("% a comment\n<< /A 1 /B (x) /A 2 >>");
    auto* entries = dynamic_cast<PDFDictionary*>(dict.get());
    ASSERT_NE(entries, nullptr);
    EXPECT_EQ(typeid(*dict), typeid(PDFDictionary));
    EXPECT_EQ(static_cast<PDFInteger*>(entries->GetEntry(L"A"))->GetValue(), 2) << "the later entry wins";
    // The comment and its line break take 12 bytes and do not belong to the dictionary.
    EXPECT_EQ(dict->GetByteOffset(), 12u);

    // Between objects the end-of-file line is an object of its own, although it begins with a
    // percent sign; white space alone gives null.
    auto eof = ParseDirect("%%EOF\n");
    ASSERT_TRUE(eof);
    EXPECT_EQ(eof->GetType(), PDF_EOF_FOOTER);
    EXPECT_FALSE(ParseDirect("   \n"));
}

// A comment stands wherever white space may: each text parses to what the
// same text with its comments blanked out parses to, byte for byte as the
// engine writes it back.
TEST_F(PDFParserTest, CommentsAreWhiteSpaceInsideObjects)
{
    struct Case {
        const char* name;
        const char* commented;
        const char* plain;
    } cases[] = {
        {"between entries", "<< /A 1 % one\n/B 2 >>", "<< /A 1 /B 2 >>"},
        {"between a key and its value", "<< /A % the key\n1 >>", "<< /A 1 >>"},
        {"before the closing brackets", "<< /A [1 2 % two\n] % last\n>>", "<< /A [1 2] >>"},
        {"a comment ended by CR", "<< /A 1 % cr\r/B 2 >>", "<< /A 1 /B 2 >>"},
        {"an empty comment", "[1 %\n2]", "[1 2]"},
        {"inside a reference", "[1 % number\n0 % generation\nR]", "[1 0 R]"},
        {"between two references", "[1 0 R% a\n2 0 R]", "[1 0 R 2 0 R]"},
        {"after a name", "<< /Type/Page%no blank\n/Rotate 90 >>", "<< /Type /Page /Rotate 90 >>"},
        {"a percent sign in a string is none", "<< /T (100% sure) % but this is\n>>", "<< /T (100% sure) >>"},
        {"a header line", "<< /A 1\n%PDF-1.7 here a comment\n/B 2 >>", "<< /A 1 /B 2 >>"},
        {"an end-of-file line", "<< /A 1\n%%EOF\n/B [%%EOF\n3] >>", "<< /A 1 /B [3] >>"},
        {"after trailer", "trailer % the trailer\n<< /Size 3 % ReportLab generated PDF document -- digest\n\n>>",
         "trailer << /Size 3 >>"},
    };
    // Writes the parsed object back as bytes, starting at offset 0 for both texts so that the
    // results can be compared. (none) keeps a missing object apart from an empty encoding.
    const auto encoded = [this](const std::string& text) {
        std::unique_ptr<PDFObj> obj = ParseDirect(text);
        if (!obj)
            return std::string("(none)");
        uint32_t offset = 0;
        const PDFBytes bytes = obj->Encode(offset, false);
        return std::string(bytes.begin(), bytes.end());
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string expected;
        // The plain text must parse, or there is nothing to compare with and the test ends. A
        // throw on the commented text is only recorded, leaves parsed empty, and lets the
        // remaining cases run.
        ASSERT_NO_THROW(expected = encoded(c.plain));
        std::string parsed;
        EXPECT_NO_THROW(parsed = encoded(c.commented));
        EXPECT_EQ(parsed, expected);
    }

    // The file-structure pieces: a stream after a comment, an object
    // header split by comments, cross-reference lines ending in one.
    auto stream = ParseAt("1 % number\n0 obj % header\n<< /Length 3 % three\n>> % the data follows\nstream\nabc\n"
                          "endstream endobj");
    ASSERT_NE(dynamic_cast<PDFStreamContent*>(stream.get()), nullptr);
    EXPECT_EQ(Text(static_cast<PDFStreamContent*>(stream.get())->GetData()), "abc");
    EXPECT_EQ(stream->GetObjectNumber(), 1u);
    auto xref = ParseDirect("xref % the table\n0 2 % two entries\n0000000000 65535 f % free\n"
                            "0000000017 00000 n%in use\ntrailer");
    auto* section = dynamic_cast<PDFXRefSection*>(xref.get());
    ASSERT_NE(section, nullptr);
    XRefEntries records = section->GetRecords();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_TRUE(records[0].free);
    // The comment follows the n directly, without a blank, and still ends the entry.
    EXPECT_EQ(records[1].offset, 17);
}

TEST_F(PDFParserTest, MalformedInputFailsWithTheParsersError)
{
    struct Case {
        const char* input;
        const wchar_t* text;
    } cases[] = {
        {"1 0 obj << 1 2 >>", L"Failed to parse dictionary element"},
        {"1 0 obj << /A >>", L"Failed to parse dictionary element"},
        {"1 0 obj << /A", L"Failed to parse dictionary element"},
        {"1 0 obj [1 2", L"Failed to parse array element"},
        {"trailer 5", L"Trailer token is not followed by dictionary"},
        {"trailer << /Length 1 >> stream\nx\nendstream", L"Trailer can't be stream"},
        {"1 0 obj << /F (x) /Length 1 >> stream\nx\nendstream", L"External file stream content is not supported."},
        {"1 0 obj << >> stream\nx\nendstream", L"Failed to parse stream. Length not found"},
        {"1 0 obj << /Length 1 >> stream\nxyz\nendstream",
         L"Failed to parse stream data, closing element not found where expected"},
        {"startxref\nabc", L"Startxref offset is not integer"},
        {"xref\n0 1\n0000000000 65535\ntrailer", L"Flag shall be XREF_FLAG"},
        {"xref\nx 1\n", L"Next token shall be integer (object number) and it is not"},
        {"xref\n2147483648 1\n0000000000 65535 f \ntrailer",
         L"Next token shall be integer (object number) and it is not"},
        {"xref\n0 x\n", L"Next token shall be integer (records count) and it is not"},
        {"xref\n0 1 2\n", L"EOL missing."},
        {"xref\n0 1\nx 0 n\n", L"Offset shall be integer"},
        {"xref\n0 1\n0 x n\n", L"GenNum shall be integer"},
        {"xref\n0 1\n0 0 n x\n", L"XRefSection: EOL missing"},
    };
    for (const Case& c : cases) {
        PDFFailure failure = FailureOf([&] {
            ParsedTestDoc& doc = Doc(c.input);
            PDFParser parser(doc.Stream(), &doc);
            // rfind with position 0 tests for a prefix: texts that begin with an object header go
            // through ParseIndirectObjectAt, while xref, trailer and startxref stand without one.
            std::unique_ptr<PDFObj> obj(std::string(c.input).rfind("1 0 obj", 0) == 0
                                            ? parser.ParseIndirectObjectAt(0, false, false)
                                            : parser.ParseObjectAt(0, false));
        });
        EXPECT_TRUE(failure.thrown) << c.input;
        // The parser uses one code for all of these, so only the text shows which check failed.
        // For example, 2147483648 is one above the largest signed 32-bit integer and is reported
        // as not an integer.
        EXPECT_EQ(failure.code, 38) << c.input;
        EXPECT_EQ(failure.text, c.text) << c.input;
    }
    EXPECT_EQ(FailureOf([] { PDFParser(nullptr, nullptr).ParseObject(); }).text, L"Input stream is null!");
}

TEST_F(PDFParserTest, StreamDataByDirectAndIndirectLength)
{
    const std::string bytes = "1 0 obj\n<< /Length 2 0 R >>\nstream\nabc\nendstream\nendobj\n2 0 obj\n3\nendobj\n";
    // Length is object 2, which lies behind the stream. The parser has to go there for the 3 and
    // come back to the data before it can know where the data ends.
    auto obj = ParseAt(bytes);
    auto* stream = dynamic_cast<PDFStreamContent*>(obj.get());
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(Text(stream->GetData()), "abc");
    // The size reaches to the end of endstream, nine letters after its start.
    EXPECT_EQ(obj->GetByteSize(), bytes.find("endstream") + 9);

    // The CR LF after the keyword is one line end and not data. The five bytes include the line
    // break between ab and cd, so the data is cut by Length and not by lines.
    auto direct = ParseAt("1 0 obj <</Length 5>>stream\r\nab\ncd\nendstream endobj");
    ASSERT_NE(dynamic_cast<PDFStreamContent*>(direct.get()), nullptr);
    EXPECT_EQ(Text(static_cast<PDFStreamContent*>(direct.get())->GetData()), "ab\ncd");
}

TEST_F(PDFParserTest, LengthMustBeANonNegativeIntegerBeforeAnyRead)
{
    struct Case {
        const char* length;
        int32_t code;
    } cases[] = {
        {"null", 38}, {"-1", 38}, {"/Five", 38}, {"(5)", 38}, {"1.5", 38}, {"9 0 R", 38}, {"3 0 R", 38},
        {"2147483647", 46}, {"400", 46},
    };
    // The cases with 38 are refused as a Length before any data is read: among them 9 0 R leads to
    // no object and 3 0 R to a name. 400 and 2147483647 are valid lengths, but the text is
    // shorter, so the read fails with 46.
    for (const Case& c : cases) {
        const std::string bytes = std::string("1 0 obj << /Length ") + c.length
                                + " >> stream\nabc\nendstream endobj\n3 0 obj /Name endobj\n";
        PDFFailure failure = FailureAt(bytes);
        EXPECT_EQ(failure.code, c.code) << c.length;
        if (c.code == 38)
            EXPECT_EQ(failure.text, L"Failed to parse stream. Length is not a non-negative integer") << c.length;
        else
            EXPECT_EQ(failure.text, L"Failed to parse stream data, expected length error") << c.length;
    }
}

TEST_F(PDFParserTest, XRefSectionsTrailerAndStartxref)
{
    const std::string bytes = "xref\n0 2\n0000000000 65535 f \n0000000017 00000 n\r\n\n3 1\n25 1 n\ntrailer\n"
                              "<< /Size 4 /Root 1 0 R >>\nstartxref\n1234\n%%EOF\n";
    ParsedTestDoc& doc = Doc(bytes);
    PDFParser parser(doc.Stream(), &doc);
    // One parser reads the whole text: after the jump to 0 each ParseObject goes on where the last
    // one stopped, so the section, trailer, startxref and end line have to be taken in this order.
    std::unique_ptr<PDFObj> first(parser.ParseObjectAt(0, false));
    auto* section = dynamic_cast<PDFXRefSection*>(first.get());
    ASSERT_NE(section, nullptr);
    XRefEntries records = section->GetRecords();
    ASSERT_EQ(records.size(), 3u);
    EXPECT_TRUE(records[0].free);
    EXPECT_EQ(records[0].generation, 65535);
    EXPECT_FALSE(records[1].free);
    EXPECT_EQ(records[1].offset, 17);
    // The second part, 3 1, starts at object 3 with one record, so the key is 3 and no record for
    // object 2 exists. Its short numbers 25 and 1 count without leading zeros.
    EXPECT_EQ(records[3].offset, 25);
    EXPECT_EQ(records[3].generation, 1);
    // The section starts at 0 and its size takes in the bytes up to the trailer keyword.
    EXPECT_EQ(section->GetByteSize(), bytes.find("trailer"));

    std::unique_ptr<PDFObj> trailerObj(parser.ParseObject());
    auto* trailer = dynamic_cast<PDFTrailer*>(trailerObj.get());
    ASSERT_NE(trailer, nullptr);
    EXPECT_EQ(static_cast<PDFInteger*>(trailer->GetEntry(L"Size"))->GetValue(), 4);
    EXPECT_EQ(trailer->GetByteOffset(), bytes.find("trailer"));
    EXPECT_EQ(trailer->GetByteSize(), bytes.find(">>") + 2 - bytes.find("trailer"));

    std::unique_ptr<PDFObj> startxref(parser.ParseObject());
    ASSERT_NE(dynamic_cast<PDFStartxref*>(startxref.get()), nullptr);
    EXPECT_EQ(static_cast<PDFStartxref*>(startxref.get())->GetValue(), 1234);
    std::unique_ptr<PDFObj> eof(parser.ParseObject());
    ASSERT_TRUE(eof);
    EXPECT_EQ(eof->GetType(), PDF_EOF_FOOTER);

    std::unique_ptr<PDFObj> empty(parser.ParseObjectAt(0, false));
    std::unique_ptr<PDFObj> none(PDFParser(doc.Stream(), &doc).ParseObjectAt(static_cast<uint32_t>(0), false));
    // 0 0 announces no records; the section is still an object, with an empty list.
    auto emptySection = ParseDirect("xref\n0 0\ntrailer\n<< >>");
    ASSERT_NE(dynamic_cast<PDFXRefSection*>(emptySection.get()), nullptr);
    EXPECT_TRUE(static_cast<PDFXRefSection*>(emptySection.get())->GetRecords().empty());
}

TEST_F(PDFParserTest, ObjectHeaders)
{
    const std::string bytes = "%PDF-1.7\n12 0 obj\nnull\nendobj\n2147483648 0 obj\n1\nendobj\n-3 0 obj 1 endobj\n";
    ParsedTestDoc& doc = Doc(bytes);
    PDFParser parser(doc.Stream(), &doc);
    ObjectHeader header;
    ASSERT_TRUE(parser.ParseObjectHeaderAt(9, header));
    EXPECT_EQ(header.objectNumber, 12u);
    EXPECT_EQ(header.byteOffset, 9u);

    // seekg does nothing while the fail bit is set, so the state is cleared before the position is
    // set that IsObjectAt has to keep.
    doc.Stream()->clear();
    doc.Stream()->seekg(3);
    EXPECT_TRUE(parser.IsObjectAt(9, 12));
    EXPECT_FALSE(parser.IsObjectAt(9, 13));
    EXPECT_EQ(doc.Stream()->tellg(), 3) << "the stream is left where it was";

    const auto big = static_cast<uint32_t>(bytes.find("2147483648"));
    // A number outside the range makes the header fail, and ParseIndirectObjectAt then returns
    // null and does not throw. The same holds for -3.
    EXPECT_FALSE(parser.ParseObjectHeaderAt(big, header)) << "2^31 is no object number";
    EXPECT_FALSE(parser.ParseIndirectObjectAt(big, false, false));
    EXPECT_FALSE(parser.ParseIndirectObjectAt(static_cast<uint32_t>(bytes.find("-3")), false, false));
    ASSERT_TRUE(parser.ParseObjectHeaderAt(0, header)) << "the file header is a comment: white space";
    EXPECT_EQ(header.objectNumber, 12u);
    EXPECT_EQ(header.byteOffset, 9u) << "the header starts at its number";
    EXPECT_FALSE(parser.ParseObjectHeaderAt(static_cast<uint32_t>(bytes.size()), header));
}

TEST_F(PDFParserTest, RestoreFlagPutsTheStreamBack)
{
    const std::string bytes = "1 0 obj 5 endobj\n2 0 obj [1] endobj\n[1";
    ParsedTestDoc& doc = Doc(bytes);
    PDFParser parser(doc.Stream(), &doc);
    doc.Stream()->seekg(4);
    // Object 2 starts at byte 17. With true the stream goes back to 4 afterwards; with false,
    // below, it stays away from there.
    std::unique_ptr<PDFObj> kept(parser.ParseIndirectObjectAt(17, true, false));
    ASSERT_TRUE(kept);
    EXPECT_EQ(doc.Stream()->tellg(), 4);
    std::unique_ptr<PDFObj> moved(parser.ParseObjectAt(8, false));
    ASSERT_TRUE(moved);
    EXPECT_NE(doc.Stream()->tellg(), 4);
    doc.Stream()->seekg(2);
    std::unique_ptr<PDFObj> back(parser.ParseObjectAt(8, true));
    EXPECT_EQ(doc.Stream()->tellg(), 2);
    doc.Stream()->seekg(2);
    // The last two bytes, [1, open an array that is not closed, which makes this parse throw.
    EXPECT_TRUE(FailureOf([&] { std::unique_ptr<PDFObj>(parser.ParseObjectAt(static_cast<uint32_t>(bytes.size() - 2), true)); }).thrown);
    EXPECT_EQ(doc.Stream()->tellg(), 2) << "a failed detour puts the stream back too";
}

TEST_F(PDFParserTest, TypeDetectionChoosesTheClass)
{
    auto encryption = ParseDirect("<< /Filter /Standard /R 3 /O <00> /U <00> /P -4 /V 2 >>");
    EXPECT_EQ(typeid(*encryption), typeid(PDFStandardEncryptionDictionary));
    auto stream = ParseDirect("<< /Length 0 /Filter [/FlateDecode] >>\nstream\n\nendstream");
    EXPECT_EQ(typeid(*stream), typeid(PDFStreamContent));
    // A dictionary with unfit entries can fall back to the plain class, but for a stream an unfit
    // Filter is an error.
    EXPECT_EQ(FailureOf([&] { ParseDirect("<< /Length 0 /Filter 5 >>\nstream\n\nendstream"); }).text,
              L"Stream doesn't complain requirements");
}

TEST_F(PDFParserTest, NestingIsBoundedAtTheDefault)
{
    EXPECT_EQ(NestingDepth::GetMaxDepth(), 512);
    for (const char* open : {"[", "<< /A "}) {
        std::string deep;
        for (int i = 0; i < 100000; ++i)
            deep += open;
        // The text closes none of its 100000 brackets, yet the error is the depth: the bound stops
        // the descent at 512, long before the end of the text. Without it the recursion could use
        // up the stack.
        PDFFailure failure = FailureOf([&] { ParseDirect(deep); });
        EXPECT_EQ(failure.code, 38) << open;
        EXPECT_EQ(failure.text, L"Objects nested too deeply") << open;
        // The count is back at 0 after each failure, so the next kind of bracket starts with the
        // full bound.
        EXPECT_EQ(NestingDepth::Current(), 0);
    }
    // 512 levels fit exactly; one more pair around them makes 513 and fails.
    std::string fits(512, '[');
    fits += std::string(512, ']');
    EXPECT_TRUE(ParseDirect(fits));
    EXPECT_EQ(FailureOf([&] { ParseDirect("[" + fits + "]"); }).text, L"Objects nested too deeply");
}

} // namespace
