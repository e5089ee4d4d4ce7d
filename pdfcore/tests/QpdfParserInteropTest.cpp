// Files rewritten by qpdf in its several layouts, read back object by object
// with the parser: every object at an offset that qpdf lists is the object
// qpdf shows, with the same raw stream data.
#include "ParsedTestDoc.h"
#include "PDFTestFile.h"
#include "TestBytes.h"

#include "pdfcore/PDFArray.h"
#include "pdfcore/PDFDictionaryTypeDetector.h"
#include "pdfcore/PDFInteger.h"
#include "pdfcore/PDFName.h"
#include "pdfcore/PDFPage.h"
#include "pdfcore/PDFReal.h"
#include "pdfcore/PDFReferenceObj.h"
#include "pdfcore/PDFStreamContent.h"
#include "pdfcore/PDFString.h"
#include "pdfcore/PDFTokenizer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <memory>
#include <regex>
#include <sstream>

using namespace QelPDFCoreLib;
using namespace QelPDFCoreLib::test;

namespace {

// The tokens of a text in one spelling: strings by their bytes whether
// literal or hex, numbers by value, names decoded; line ends and comments
// dropped.
std::vector<std::string> Normalised(const std::string& text)
{
    // Both sides of a comparison go through this function, so engine text and qpdf text are
    // reduced by the same tokenizer and their spacing and escape styles drop out.
    std::istringstream in(text);
    PDFTokenizer tokenizer;
    tokenizer.SetStream(&in);
    std::vector<std::string> out;
    for (;;) {
        PDFToken token = tokenizer.Next(true);
        char buffer[64];
        switch (token.GetKind()) {
        case PDFTokenKind::END_OF_INPUT:
            return out;
        case PDFTokenKind::COMMENT:
            break;
        case PDFTokenKind::INTEGER:
        case PDFTokenKind::REAL:
            // One format serves both kinds, so an integer 612 and a real 612.0 both give
            // n612.000000. Differences beyond the sixth decimal are lost in the rounding.
            std::snprintf(buffer, sizeof buffer, "n%.6f",
                          token.Is(PDFTokenKind::INTEGER) ? token.GetIntValue() : token.GetRealValue());
            out.emplace_back(buffer);
            break;
        case PDFTokenKind::NAME: {
            PDFBytes utf8 = WideToUtf8Bytes(token.GetText());
            out.push_back("/" + std::string(utf8.begin(), utf8.end()));
            break;
        }
        case PDFTokenKind::LITERAL_STRING:
        case PDFTokenKind::HEX_STRING:
            out.push_back("s:" + std::string(token.GetBytes().begin(), token.GetBytes().end()));
            break;
        case PDFTokenKind::REFERENCE:
            out.push_back("R" + std::to_string(token.GetObjectId().GetNumber()) + " "
                          + std::to_string(token.GetObjectId().GetGeneration()));
            break;
        default:
            // Only the number of the kind is kept, so delimiters and keywords compare by kind and
            // not by their text.
            out.push_back("k" + std::to_string(static_cast<int>(token.GetKind())));
            break;
        }
    }
}

// The object's text as the engine writes it; a stream's dictionary only.
std::string EngineText(PDFObj& obj)
{
    uint32_t offset = 0;
    // The qualified call turns off virtual dispatch, so a stream writes its dictionary without its
    // data. That matches what qpdf prints for a stream once its heading line is cut off.
    PDFBytes bytes = dynamic_cast<PDFStreamContent*>(&obj) != nullptr
                         ? static_cast<PDFDictionary&>(obj).PDFDictionary::Encode(offset, false)
                         : obj.Encode(offset, false);
    return std::string(bytes.begin(), bytes.end());
}

// Object number to offset of qpdf's uncompressed cross-reference entries.
std::map<uint32_t, uint32_t> UncompressedOffsets(const std::string& path)
{
    ToolRun run = RunTool({"qpdf", "--show-xref", path});
    // EXPECT and not ASSERT, since ASSERT returns without a value and this function returns a map.
    // Callers have to notice an empty map themselves.
    EXPECT_EQ(run.status, 0) << run.output;
    std::map<uint32_t, uint32_t> offsets;
    // A line such as "4/0: uncompressed; offset = 1093" gives offsets[4] = 1093. Objects held in
    // object streams are listed in other words and do not match, nor do entries with a generation
    // other than 0.
    static const std::regex kLine(R"((\d+)/0: uncompressed; offset = (\d+))");
    for (std::sregex_iterator it(run.output.begin(), run.output.end(), kLine), end; it != end; ++it)
        offsets[static_cast<uint32_t>(std::stoul((*it)[1]))] = static_cast<uint32_t>(std::stoul((*it)[2]));
    return offsets;
}

// A whole value becomes a PDFInteger and any other a PDFReal, so {0.5, 0, 100.25, 200} gives a
// real, an integer, a real and an integer. The values have to fit into int32_t for the cast to be
// defined.
PDFArray* Numbers(std::initializer_list<double> values)
{
    auto* array = new PDFArray();
    for (double value : values) {
        if (value == static_cast<int32_t>(value))
            array->Add(new PDFInteger(static_cast<int32_t>(value)));
        else
            array->Add(new PDFReal(value));
    }
    return array;
}

PDFDictionary* Dict(std::initializer_list<std::pair<const wchar_t*, PDFObj*>> entries)
{
    auto* dict = new PDFDictionary();
    for (const auto& [key, value] : entries)
        dict->SetDictEntry(key, value, true);
    return dict;
}

// Every reference is written with generation 0, the one generation that UncompressedOffsets
// matches.
PDFArray* Refs(std::initializer_list<uint32_t> numbers)
{
    auto* array = new PDFArray();
    for (uint32_t number : numbers)
        array->Add(new PDFReferenceObj(number, 0));
    return array;
}

// Three pages under two nodes: boxes and rotation set on the nodes and
// inherited, set on a page, a negative Rotate and one past 360.
std::string MultiPagePDF()
{
    // The names follow the order of the file.Add calls below, which number the objects from 1.
    // Adding or moving an object without changing this list makes the references point at the
    // wrong objects.
    enum : uint32_t { kContents = 1, kRoot, kNode, kPage1, kPage2, kPage3, kCatalog };
    PDFTestFile file;
    auto* contents = new PDFStreamContent();
    contents->SetDecodedData(Bytes("0 0 m 100 100 l S\n"), nullptr);
    file.Add(contents);
    // Count is the number of leaf pages, 3, although Kids has two entries. MediaBox and Rotate set
    // here reach each page that does not set its own.
    file.Add(Dict({{L"Type", new PDFName(L"Pages")}, {L"Kids", Refs({kNode, kPage3})}, {L"Count", new PDFInteger(3)},
                   {L"MediaBox", Numbers({0, 0, 612, 792})}, {L"Rotate", new PDFInteger(90)}}));
    // This CropBox is inherited by the first two pages only; the third hangs directly under the
    // root.
    file.Add(Dict({{L"Type", new PDFName(L"Pages")}, {L"Parent", new PDFReferenceObj(kRoot, 0)},
                   {L"Kids", Refs({kPage1, kPage2})}, {L"Count", new PDFInteger(2)},
                   {L"CropBox", Numbers({10, 10, 300, 400})}}));
    // Each call adds one page object, so the calls have to run in the order of kPage1, kPage2 and
    // kPage3.
    auto page = [&](const std::vector<std::pair<const wchar_t*, PDFObj*>>& extra, uint32_t parent) {
        PDFDictionary* dict = Dict({{L"Type", new PDFName(L"Page")}, {L"Parent", new PDFReferenceObj(parent, 0)},
                                    {L"Contents", new PDFReferenceObj(kContents, 0)},
                                    {L"Resources", new PDFDictionary()}});
        for (const auto& [key, value] : extra)
            dict->SetDictEntry(key, value, true);
        file.Add(dict);
    };
    // Parentheses, a backslash and a line end are the bytes that writers may escape differently in
    // a literal string, so they test the comparison by bytes.
    auto* title = new PDFLiteralString();
    title->SetByteString(Bytes("a (b) \\ c\n"));
    page({{L"Title", title}}, kNode);
    // Its own MediaBox and Rotate win over the root's, while the CropBox still comes from the
    // node. The rotation of -90 should read as 270.
    page({{L"MediaBox", Numbers({0, 0, 500, 500})}, {L"Rotate", new PDFInteger(-90)},
          {L"Id", new PDFHexString(Bytes("\x01\xff"))}},
         kNode);
    // Fractional corners test reals in a box, and 450 should read as 90. The MediaBox is the
    // root's.
    page({{L"CropBox", Numbers({0.5, 0, 100.25, 200})}, {L"Rotate", new PDFInteger(450)}}, kRoot);
    file.Add(Dict({{L"Type", new PDFName(L"Catalog")}, {L"Pages", new PDFReferenceObj(kRoot, 0)}}));
    return file.FinishClassic(kCatalog);
}

class QpdfParserInterop : public ::testing::Test {
protected:
    // The registry is set up through static calls and is shared state, so it is built before each
    // test and removed after it. Locals of a test body are gone by the time TearDown runs.
    void SetUp() override { AbstractPDFDictionaryTypeDetector::CreateRegistry(); }
    void TearDown() override { AbstractPDFDictionaryTypeDetector::DestroyRegistry(); }
};

TEST_F(QpdfParserInterop, EveryUncompressedObjectReadsAsQpdfShowsIt)
{
    ScratchDir dir;
    const std::vector<std::pair<std::string, std::string>> sources = {
        {"small", OnePagePDF("BT /F1 12 Tf 72 720 Td (Tarnel) Tj ET\n", false)},
        {"pages", MultiPagePDF()},
    };
    // Each layout puts objects elsewhere: generated object streams take many out of the plain
    // table, leaving streams among those still listed, and linearizing reorders the file. Two
    // sources in five layouts make ten files.
    const std::vector<std::vector<std::string>> layouts = {
        {"--qdf", "--object-streams=disable"}, {"--object-streams=generate"}, {"--linearize"},
        {"--compress-streams=y"}, {"--compress-streams=n"},
    };
    int objects = 0;
    int streams = 0;
    for (const auto& [name, bytes] : sources) {
        const std::string source = dir.File(name + ".pdf");
        WriteBytes(source, bytes);
        for (size_t layout = 0; layout < layouts.size(); ++layout) {
            const std::string path = dir.File(name + std::to_string(layout) + ".pdf");
            // The options come first, then the input and the output. The layout's index in the
            // output name keeps the files apart: small0.pdf to small4.pdf next to small.pdf.
            std::vector<std::string> argv = {"qpdf"};
            argv.insert(argv.end(), layouts[layout].begin(), layouts[layout].end());
            argv.insert(argv.end(), {source, path});
            ToolRun rewrite = RunTool(argv);
            ASSERT_EQ(rewrite.status, 0) << rewrite.output;

            ParsedTestDoc doc(ReadBytes(path));
            const std::map<uint32_t, uint32_t> offsets = UncompressedOffsets(path);
            ASSERT_FALSE(offsets.empty()) << path;
            // The whole table is registered before the first parse, because a stream's Length may
            // be a reference to an object with a higher number, as in QDF output.
            for (const auto& [number, offset] : offsets)
                doc.SetOffset(number, offset);
            for (const auto& [number, offset] : offsets) {
                SCOPED_TRACE(path + " object " + std::to_string(number));
                PDFParser parser(doc.Stream(), &doc);
                std::unique_ptr<PDFObj> obj(parser.ParseIndirectObjectAt(offset, false, false));
                ASSERT_TRUE(obj);
                EXPECT_EQ(obj->GetObjectNumber(), number);
                // Checked before EngineText runs, since encoding starts from an offset of its own,
                // 0, and may record that in the object.
                EXPECT_EQ(obj->GetByteOffset(), offset);
                ToolRun shown = RunTool({"qpdf", "--show-object=" + std::to_string(number), path});
                ASSERT_EQ(shown.status, 0) << shown.output;
                static const std::string kStreamPrefix = "Object is stream.  Dictionary:\n";
                // rfind with position 0 only tests the start of the text. The prefix has two
                // spaces after the full stop and must match exactly, or a stream would be taken
                // for a plain object.
                const bool isStream = shown.output.rfind(kStreamPrefix, 0) == 0;
                if (isStream)
                    shown.output.erase(0, kStreamPrefix.size());
                // The token lists are compared in order, so dictionary keys have to come in the
                // same sequence on both sides.
                EXPECT_EQ(Normalised(EngineText(*obj)), Normalised(shown.output)) << shown.output;
                auto* stream = dynamic_cast<PDFStreamContent*>(obj.get());
                // This also guards the use of stream below: past it, a non-null stream and
                // isStream mean the same.
                ASSERT_EQ(stream != nullptr, isStream);
                ++objects;
                if (!isStream)
                    continue;
                // Raw means before any filter is undone, so compressed streams are compared in
                // their compressed bytes.
                ToolRun raw =
                    RunTool({"qpdf", "--show-object=" + std::to_string(number), "--raw-stream-data", path});
                ASSERT_EQ(raw.status, 0);
                EXPECT_EQ(Text(stream->GetData()), raw.output);
                ++streams;
            }
        }
    }
    // Lower bounds keep the test from passing on nearly nothing, for instance if the xref pattern
    // matched few lines. Ten streams is an average of one per rewritten file.
    EXPECT_GE(objects, 40);
    EXPECT_GE(streams, 10);
}

// pdfinfo's boxes of a page: "MediaBox" or "CropBox" to the four numbers.
std::map<std::string, std::vector<double>> PdfinfoBoxes(const std::string& output, int page, int& rotate)
{
    std::map<std::string, std::vector<double>> boxes;
    // The page number is right-aligned after "Page": for page 1 it is four spaces, "1" and a
    // space. The count of spaces is unsigned, so the number may have at most five digits.
    const std::string prefix = "Page" + std::string(5 - std::to_string(page).size(), ' ') + std::to_string(page) + " ";
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind(prefix, 0) != 0)
            continue;
        std::istringstream rest(line.substr(prefix.size()));
        std::string what;
        rest >> what;
        // The word still carries its colon here. Without such a line rotate keeps the caller's
        // value.
        if (what == "rot:") {
            rest >> rotate;
            continue;
        }
        std::vector<double> values(4);
        // Only lines with four numbers become boxes. A size line such as "612 x 792 pts" stops at
        // the x and is skipped. The key loses its colon, so "MediaBox:" is stored as "MediaBox".
        if (rest >> values[0] >> values[1] >> values[2] >> values[3])
            boxes[what.substr(0, what.size() - 1)] = values;
    }
    return boxes;
}

std::vector<double> Corners(PDFArray* box)
{
    // A missing box gives an empty list, which differs from any box of four numbers and fails the
    // comparison instead of crashing.
    if (box == nullptr)
        return {};
    return {box->RectGetLLX(), box->RectGetLLY(), box->RectGetURX(), box->RectGetURY()};
}

TEST_F(QpdfParserInterop, PageBoxesAndRotationAsPdfinfoReadsThem)
{
    ScratchDir dir;
    const std::string source = dir.File("pages.pdf");
    WriteBytes(source, MultiPagePDF());
    const std::string qdf = dir.File("pages-qdf.pdf");
    ASSERT_EQ(RunTool({"qpdf", "--qdf", "--object-streams=disable", source, qdf}).status, 0);
    for (const std::string& path : {source, qdf}) {
        SCOPED_TRACE(path);
        ToolRun info = RunTool({"pdfinfo", "-f", "1", "-l", "3", "-box", path});
        ASSERT_EQ(info.status, 0) << info.output;
        // qpdf may renumber objects when it rewrites, so the page objects are looked up per file
        // and not taken from the enum in MultiPagePDF.
        ToolRun pages = RunTool({"qpdf", "--show-pages", path});
        ASSERT_EQ(pages.status, 0) << pages.output;
        std::smatch found;
        std::vector<uint32_t> numbers;
        static const std::regex kPage(R"(page \d+: (\d+) 0 R)");
        for (std::sregex_iterator it(pages.output.begin(), pages.output.end(), kPage), end; it != end; ++it)
            numbers.push_back(static_cast<uint32_t>(std::stoul((*it)[1])));
        // Three numbers are needed before the loop below indexes the vector with 0 to 2.
        ASSERT_EQ(numbers.size(), 3u) << pages.output;

        ParsedTestDoc doc(ReadBytes(path));
        for (const auto& [number, offset] : UncompressedOffsets(path))
            doc.SetOffset(number, offset);
        for (int index = 1; index <= 3; ++index) {
            // Pages count from 1 and the vector from 0. The cast succeeds only if the document
            // built the dictionary as a PDFPage.
            auto* page = dynamic_cast<PDFPage*>(doc.GetObject(numbers[static_cast<size_t>(index - 1)], 0, true));
            ASSERT_NE(page, nullptr) << index;
            // The normalised rotation lies between 0 and 359, so -1 makes a missing "rot:" line
            // fail.
            int rotate = -1;
            auto boxes = PdfinfoBoxes(info.output, index, rotate);
            // Exact comparison of doubles works because the boxes use whole numbers, .5 and .25,
            // which survive pdfinfo's two decimals and are exact in binary.
            EXPECT_EQ(Corners(page->GetMediaBox()), boxes["MediaBox"]) << index;
            EXPECT_EQ(Corners(page->GetCropBox(true)), boxes["CropBox"]) << index;
            // The remainder keeps the sign of the dividend in C++, hence the added 360: -90 gives
            // 270, and 450 gives 90 after the first remainder and stays 90.
            EXPECT_EQ(((page->GetRotate() % 360) + 360) % 360, rotate) << index;
        }
    }
}

} // namespace
