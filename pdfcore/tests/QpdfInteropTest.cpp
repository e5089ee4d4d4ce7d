// Files written from engine objects checked by real readers (qpdf, pdfinfo),
// and streams written by qpdf decoded by the engine.
#include "PDFTestFile.h"

#include "pdfcore/Encoding.h"
#include "pdfcore/PDFArray.h"
#include "pdfcore/PDFDictionary.h"
#include "pdfcore/PDFInteger.h"
#include "pdfcore/PDFName.h"
#include "pdfcore/PDFReferenceObj.h"
#include "pdfcore/PDFStreamContent.h"
#include "pdfcore/PDFString.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <memory>

using namespace QelPDFCoreLib;
using namespace QelPDFCoreLib::test;
using nlohmann::json;

namespace {

// JSON strings are UTF-8, so engine text is brought to that form before comparing.
std::string Narrow(const std::wstring& text)
{
    PDFBytes utf8 = WideToUtf8Bytes(text);
    return std::string(utf8.begin(), utf8.end());
}

// Lower-case digits, two per byte, match what qpdf writes after "b:"; 0x00 0xFF gives "00ff".
std::string Hex(const PDFBytes& bytes)
{
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    for (unsigned char b : bytes) {
        out.push_back(kHex[b >> 4]);
        out.push_back(kHex[b & 15]);
    }
    return out;
}

// The objects of qpdf's JSON (version 2) by their "obj:N 0 R" key.
json QpdfObjects(const std::string& path)
{
    // ASSERT macros work only in functions returning void, so a failing status is recorded here
    // and parsing is still tried.
    ToolRun run = RunTool({"qpdf", "--json", "--json-key=qpdf", path});
    EXPECT_EQ(run.status, 0) << run.output;
    return json::parse(run.output)["qpdf"][1];
}

// Names, integers and dictionaries of a JSON value as engine objects.
PDFObj* FromJson(const json& value)
{
    // Each result is a new object for the caller to place. Other kinds, such as arrays, reals,
    // booleans and references, give null, and a dictionary leaves out entries whose value converts
    // to null.
    if (value.is_number_integer())
        return new PDFInteger(value.get<int32_t>());
    if (value.is_string() && value.get<std::string>().rfind("/", 0) == 0) {
        std::string name = value.get<std::string>().substr(1);
        return new PDFName(std::wstring(name.begin(), name.end()));
    }
    if (value.is_object()) {
        auto* dict = new PDFDictionary();
        for (auto item = value.begin(); item != value.end(); ++item) {
            const std::string key = item.key();
            // begin() + 1 drops the slash of the JSON key, as engine keys are stored without it.
            if (PDFObj* converted = FromJson(*item))
                dict->SetDictEntry(std::wstring(key.begin() + 1, key.end()), converted, true);
        }
        return dict;
    }
    return nullptr;
}

TEST(QpdfInterop, OnePageFileFromEngineObjects)
{
    ScratchDir dir;
    std::string content = "BT /F1 24 Tf 72 720 Td (Tarnel) Tj ET\n";
    // The size so far sets each line's x, which varies the lines and keeps x from 0 to 594, inside
    // the 595 wide page. The opening text has 38 bytes, so the first line ends at x 38 and the
    // next at 55.
    while (content.size() < 600000)
        content += "0 0 m " + std::to_string(content.size() % 595) + " 842 l S\n";
    // The same content goes through both kinds of cross-reference data, and each file must satisfy
    // both readers.
    for (bool xrefStream : {false, true}) {
        const std::string path = dir.File(xrefStream ? "stream.pdf" : "classic.pdf");
        WriteBytes(path, OnePagePDF(content, xrefStream));
        ToolRun check = RunTool({"qpdf", "--check", path});
        EXPECT_EQ(check.status, 0) << check.output;
        EXPECT_NE(check.output.find("No syntax or stream encoding errors found"), std::string::npos) << check.output;
        ToolRun info = RunTool({"pdfinfo", path});
        EXPECT_EQ(info.status, 0) << info.output;
        EXPECT_NE(info.output.find("Pages:           1\n"), std::string::npos) << info.output;
        EXPECT_NE(info.output.find("Page size:       595 x 842 pts"), std::string::npos) << info.output;
        // Relies on OnePagePDF giving the content stream object number 1.
        ToolRun filtered = RunTool({"qpdf", "--show-object=1", "--filtered-stream-data", path});
        EXPECT_EQ(filtered.output, content) << "qpdf inflates what the engine deflated";
    }
}

// Takes the raw bytes of every stream qpdf wrote, decodes them with the engine and expects what
// qpdf itself decodes from the same object.
TEST(QpdfInterop, RawStreamDataDecodesToFilteredData)
{
    ScratchDir dir;
    std::string content;
    // The first number jumps about (0, 919, 838 for i = 0, 1, 2) while the second counts up. The
    // largest product, 3999 * 7919, still fits an int.
    for (int i = 0; i < 4000; ++i)
        content += std::to_string(i * 7919 % 1000) + " " + std::to_string(i) + " Td\n";
    WriteBytes(dir.File("in.pdf"), OnePagePDF(content, false));
    const std::string out = dir.File("out.pdf");
    // Recompressing makes qpdf deflate the content itself instead of copying the engine's data.
    // Generated object streams force a cross-reference stream, which brings in the predictor
    // checked at the end.
    ToolRun rewrite = RunTool({"qpdf", "--compress-streams=y", "--recompress-flate", "--object-streams=generate",
                               dir.File("in.pdf"), out});
    ASSERT_EQ(rewrite.status, 0) << rewrite.output;

    int streams = 0;
    bool sawPredictor = false;
    const json objects = QpdfObjects(out);
    for (auto item = objects.begin(); item != objects.end(); ++item) {
        if (!item->contains("stream"))
            continue;
        const std::string key = item.key();
        const json& dict = (*item)["stream"]["dict"];
        // Cuts the number out of the key: in "obj:12 0 R" the space is at 6, so two characters
        // from position 4 give "12".
        const std::string number = key.substr(4, key.find(' ') - 4);
        ToolRun raw = RunTool({"qpdf", "--show-object=" + number, "--raw-stream-data", out});
        ToolRun filtered = RunTool({"qpdf", "--show-object=" + number, "--filtered-stream-data", out});
        ASSERT_EQ(raw.status, 0) << raw.output;
        PDFStreamContent stream;
        // Only the entries that steer decoding are copied; entry + 1 skips the slash.
        for (const char* entry : {"/Filter", "/DecodeParms"})
            if (dict.contains(entry))
                stream.SetDictEntry(std::wstring(entry + 1, entry + strlen(entry)), FromJson(dict[entry]), true);
        stream.SetData(PDFBytes(raw.output.begin(), raw.output.end()));
        // No document is needed, since FromJson never produces a reference that would have to be
        // looked up.
        PDFBytes decoded = stream.GetDecodedData(nullptr);
        EXPECT_EQ(std::string(decoded.begin(), decoded.end()), filtered.output) << key << " " << dict.dump();
        // Records that a stream with PNG row prediction was really decoded; without it the test
        // could pass on plain deflate data alone.
        sawPredictor = sawPredictor || stream.GetDecodeParams().Predictor == 12;
        ++streams;
    }
    EXPECT_GE(streams, 3) << "content, object stream and cross-reference stream";
    EXPECT_TRUE(sawPredictor) << "the cross-reference stream uses /Predictor 12";
}

TEST(QpdfInterop, StringsReadBackAsTheSameBytes)
{
    // The array is read again after the file is written, as the source of the expected values, so
    // it must still be alive then. The fixed checks at the end use indexes 1 and 3, so new strings
    // belong at the end.
    auto* strings = new PDFArray();
    auto literal = [](const PDFBytes& bytes) {
        auto* s = new PDFLiteralString();
        s->SetByteString(bytes);
        return s;
    };
    // Covers the delimiters, the backslash and the control characters that have escapes in a
    // literal string, plus a byte above ASCII.
    strings->Add(literal(PDFBytes{'a', '(', ')', '\\', '\n', '\r', '\t', '\b', '\f', 0x80}));
    // Long enough for the writer to break the literal over lines, which a reader must join again.
    strings->Add(literal(PDFBytes(300, 'x')));
    strings->Add(literal(PDFBytes{0x00, 0x01, 0x7F, 0xFF}));
    strings->Add(new PDFHexString(PDFBytes{0x00, 0xFF}));
    strings->Add(new PDFLiteralString(L"Ab\u010D", TextString));
    strings->Add(new PDFHexString(UTF16Encoding(true, true).Encode(L"\u20AC 5")));

    PDFTestFile file;
    // An empty page tree is enough for a file qpdf accepts. It is added before the catalog, which
    // needs its object number.
    auto* pages = new PDFDictionary();
    pages->SetDictEntry(L"Type", new PDFName(L"Pages"), true);
    pages->SetDictEntry(L"Kids", new PDFArray(), true);
    pages->SetDictEntry(L"Count", new PDFInteger(0), true);
    const uint32_t pagesNumber = file.Add(pages);
    auto* catalog = new PDFDictionary();
    catalog->SetDictEntry(L"Type", new PDFName(L"Catalog"), true);
    catalog->SetDictEntry(L"Pages", new PDFReferenceObj(pagesNumber, 0), true);
    catalog->SetDictEntry(L"Strings", strings, true);
    const uint32_t catalogNumber = file.Add(catalog);
    ScratchDir dir;
    const std::string path = dir.File("strings.pdf");
    WriteBytes(path, file.FinishClassic(catalogNumber));
    EXPECT_EQ(RunTool({"qpdf", "--check", path}).status, 0);

    const json objects = QpdfObjects(path);
    // at() throws when a key is missing, where operator[] on a const value would be undefined.
    const json& read = objects.at("obj:" + std::to_string(catalogNumber) + " 0 R").at("value").at("/Strings");
    // Has to end the test on a mismatch, because the loop uses one index for both arrays.
    ASSERT_EQ(read.size(), strings->GetSize());
    for (size_t i = 0; i < read.size(); ++i) {
        // The cast holds because only literal and hex strings were added above.
        auto* string = static_cast<PDFString*>(strings->GetValue()[i]);
        const std::string value = read[i].get<std::string>();
        // qpdf answers "b:" and the bytes in hex, or "u:" and the text it read.
        if (value.rfind("b:", 0) == 0)
            EXPECT_EQ(value.substr(2), Hex(string->GetByteString())) << i;
        else
            EXPECT_EQ(value, "u:" + Narrow(string->GetText())) << i;
    }
    // These two expectations are written out by hand, so they do not depend on what the engine's
    // own getters return.
    EXPECT_EQ(read[3].get<std::string>(), "b:00ff");
    EXPECT_EQ(read[1].get<std::string>(), "u:" + std::string(300, 'x')) << "the continuation is dropped";
}

} // namespace
