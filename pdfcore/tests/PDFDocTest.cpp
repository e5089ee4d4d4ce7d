// The document over whole files: a corpus of files written by the engine,
// by qpdf and by hand, each read as qpdf reads it; repair of wrong
// cross-reference entries; incremental saves checked by qpdf; and damaged
// files that end in an error instead of a hang.
#include "AllocationMeter.h"
#include "HandPDF.h"
#include "PDFTestFile.h"
#include "QpdfCompare.h"
#include "ZlibData.h"

#include <logcapture/LogCapture.h>

#include "pdfcore/DSS.h"
#include "pdfcore/Logger.h"
#include "pdfcore/NestingDepth.h"
#include "pdfcore/PDFCoreLibrary.h"
#include "pdfcore/PDFDictionary.h"
#include "pdfcore/PDFDoc.h"
#include "pdfcore/PDFException.h"
#include "pdfcore/PDFFile.h"
#include "pdfcore/PDFInteger.h"
#include "pdfcore/PDFName.h"
#include "pdfcore/PDFNull.h"
#include "pdfcore/PDFPage.h"
#include "pdfcore/PDFStreamContent.h"
#include "pdfcore/PDFString.h"
#include "pdfcore/XRefTable.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <future>
#include <memory>
#include <unistd.h>

using namespace QelPDFCoreLib;
using namespace QelPDFCoreLib::test;
using QelTesting::LogCapture;

namespace {

PDFBytes Bytes(const std::string& text)
{
    return PDFBytes(text.begin(), text.end());
}

std::string Text(const PDFBytes& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

std::unique_ptr<PDFFile> Open(const std::string& bytes, bool repair = false)
{
    PDFCoreInitialize();
    auto file = std::make_unique<PDFFile>();
    file->SetRepair(repair);
    file->OpenBuffer(Bytes(bytes));
    return file;
}

// The text of the innermost exception of a failure.
std::wstring InnermostText(const PDFException& e)
{
    const PDFException* at = &e;
    while (auto* inner = dynamic_cast<const PDFException*>(at->GetInnerException()))
        at = inner;
    return at->GetText();
}

// A catalog, its pages and one page whose contents are object 4, which the
// case writes with the objects after it.
HandPDF PageWithContentsFour()
{
    HandPDF pdf;
    pdf.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    pdf.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] /Contents 4 0 R >>");
    return pdf;
}

// A page whose content stream holds `content`, under a catalog with the
// given extra entries: objects 1 catalog, 2 pages, 3 page, 4 contents.
void BasicObjects(HandPDF& pdf, const std::string& catalogExtra = "", const std::string& eol = "\n")
{
    pdf.Object(1, "<< /Type /Catalog /Pages 2 0 R " + catalogExtra + ">>");
    pdf.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    pdf.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << >> >>");
    const std::string content = "BT /F1 12 Tf 72 712 Td (Hand) Tj ET";
    pdf.Object(4, "<< /Length " + std::to_string(content.size()) + " >>" + eol + "stream" + eol + content + eol
                      + "endstream");
}

struct CorpusFile {
    std::string name;
    std::string bytes;
    int32_t revisions;
    std::vector<std::wstring> signatures;
};

std::string QpdfRewrite(const ScratchDir& dir, const std::string& name, const std::string& bytes,
                        const std::vector<std::string>& options)
{
    const std::string in = dir.File(name + ".in.pdf");
    const std::string out = dir.File(name + ".pdf");
    WriteBytes(in, bytes);
    std::vector<std::string> argv = {"qpdf"};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.push_back(in);
    argv.push_back(out);
    ToolRun run = RunTool(argv);
    EXPECT_EQ(run.status, 0) << name << ": " << run.output;
    return ReadBytes(out);
}

std::string Incremental()
{
    HandPDF base;
    BasicObjects(base);
    const uint32_t xref = base.FinishClassic("/Size 5 /Root 1 0 R");
    HandPDF update = HandPDF::Update(base.Bytes(), xref);
    update.Object(1, "<< /Type /Catalog /Pages 2 0 R /AcroForm 5 0 R >>");
    update.Object(5, "<< /Fields [6 0 R 7 0 R] >>");
    update.Object(6, "<< /FT /Sig /T (Sig1) /V 8 0 R >>");
    update.Object(7, "<< /T (A) /Kids [9 0 R] >>");
    update.Object(8, "<< /Type /Sig /Filter /Adobe.PPKLite /SubFilter /adbe.pkcs7.detached "
                     "/ByteRange [0 10 20 30] /Contents <00> >>");
    update.Object(9, "<< /FT /Sig /T (x) /V 10 0 R >>");
    update.Object(10, "<< /Type /Sig /Filter /Adobe.PPKLite /SubFilter /adbe.pkcs7.detached "
                      "/ByteRange [0 5 15 5] /Contents <00> >>");
    update.FinishClassic("/Size 11 /Root 1 0 R");
    return update.Bytes();
}

std::vector<CorpusFile> Corpus(const ScratchDir& dir)
{
    const std::string table = OnePagePDF("BT /F1 24 Tf 72 720 Td (Corpus) Tj ET\n", false);
    std::vector<CorpusFile> corpus = {
        {"engine table", table, 1, {}},
        {"engine stream", OnePagePDF("0 0 m 100 100 l S\n", true), 1, {}},
        {"qdf", QpdfRewrite(dir, "qdf", table, {"--qdf"}), 1, {}},
        {"object streams", QpdfRewrite(dir, "objstm", table, {"--object-streams=generate"}), 1, {}},
        {"linearized", QpdfRewrite(dir, "linear", table, {"--linearize"}), 2, {}},
        {"incremental", Incremental(), 2, {L"A.x", L"Sig1"}},
        {"comment after %%EOF", table + "% a comment\n%another\n", 1, {}},
    };
    {
        HandPDF hybrid;
        BasicObjects(hybrid);
        hybrid.Object(5, "<< /Producer (Hybrid) >>");
        hybrid.FinishHybrid(4, 6, "/Size 7 /Root 1 0 R /Info 5 0 R");
        corpus.push_back({"hybrid", hybrid.Bytes(), 1, {}});
    }
    {
        HandPDF gap;
        BasicObjects(gap);
        gap.Object(6, "<< /Producer (Gap) >>");
        gap.FinishClassic("/Size 7 /Root 1 0 R /Info 6 0 R");
        corpus.push_back({"numbering gap", gap.Bytes(), 1, {}});
    }
    {
        // Comments where producers put them: the trailer's (one widely used
        // producer writes a digest comment into every trailer), in
        // dictionaries, arrays and between the parts of a reference.
        HandPDF commented;
        commented.Object(1, "<< /Type /Catalog % the document catalog\n/Pages 2 0 R >>");
        commented.Object(2, "<< /Type /Pages /Kids [3 % the only page\n0 R] /Count 1 >>");
        commented.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] % Letter\n"
                            "/Contents 4 0 R /Resources << >> >>");
        const std::string content = "0 0 m 10 10 l S";
        commented.Object(4, "<< /Length " + std::to_string(content.size()) + " % bytes\n>>\nstream\n" + content
                                + "\nendstream");
        commented.FinishClassic("/ID\n[<0123456789abcdef0123456789abcdef><0123456789abcdef0123456789abcdef>]\n"
                                "% ReportLab generated PDF document -- digest (http://www.reportlab.com)\n\n"
                                "/Root 1 0 R\n/Size 5\n");
        corpus.push_back({"comments inside objects and the trailer", commented.Bytes(), 1, {}});
    }
    {
        HandPDF commented;
        BasicObjects(commented);
        commented.FinishXRefStream(5, "/Size 6 % six\n/Root 1 0 R % the catalog\n");
        corpus.push_back({"a comment in a cross-reference stream's dictionary", commented.Bytes(), 1, {}});
    }
    {
        HandPDF crlf("\r\n");
        BasicObjects(crlf, "", "\r\n");
        crlf.FinishClassic("/Size 5 /Root 1 0 R");
        corpus.push_back({"CR LF", crlf.Bytes(), 1, {}});
    }
    return corpus;
}

TEST(PDFDocCorpus, EachFileReadsAsQpdfReadsIt)
{
    ScratchDir dir;
    for (const CorpusFile& entry : Corpus(dir)) {
        SCOPED_TRACE(entry.name);
        const std::string path = dir.File("corpus.pdf");
        WriteBytes(path, entry.bytes);
        std::unique_ptr<PDFFile> file;
        ASSERT_NO_THROW(file = Open(entry.bytes)) << entry.name;
        PDFDoc& doc = *file->GetDoc();
        EXPECT_EQ(doc.GetRevisionCount(), entry.revisions);

        ToolRun pages = RunTool({"qpdf", "--show-npages", path});
        ASSERT_EQ(pages.status, 0) << pages.output;
        EXPECT_EQ(doc.GetPageCount(), std::stoi(pages.output));

        ToolRun header = RunTool({"qpdf", "--json", "--json-key=qpdf", path});
        ASSERT_EQ(header.status, 0) << header.output;
        int32_t major = 0;
        int32_t minor = 0;
        doc.GetPDFVersion(major, minor);
        const std::string version = std::to_string(major) + "." + std::to_string(minor);
        EXPECT_NE(header.output.find("\"pdfversion\": \"" + version + "\""), std::string::npos) << version;

        QpdfComparison compared = CompareWithQpdf(doc, path);
        EXPECT_EQ(compared.qpdfFailure, "");
        EXPECT_GE(compared.objects, 4);
        EXPECT_GE(compared.streams, 1);
        for (const std::string& difference : compared.differences)
            ADD_FAILURE() << difference;

        std::vector<std::wstring> names;
        for (const PDFSignatureInfo& signature : doc.GetSignatures())
            names.push_back(signature.GetFieldName());
        EXPECT_EQ(names, entry.signatures);
    }
}

TEST(PDFDocCorpus, ReadsTheSameWithRepairOn)
{
    ScratchDir dir;
    for (const CorpusFile& entry : Corpus(dir)) {
        SCOPED_TRACE(entry.name);
        std::unique_ptr<PDFFile> file;
        ASSERT_NO_THROW(file = Open(entry.bytes, true));
        EXPECT_EQ(file->GetDoc()->GetRevisionCount(), entry.revisions);
        EXPECT_EQ(file->GetDoc()->GetSignatures().size(), entry.signatures.size());
    }
}

// Objects 1 to 7, the entry of 5 naming where object 7 stands.
std::string MislistedFile()
{
    HandPDF pdf;
    BasicObjects(pdf);
    pdf.Object(5, "<< /Five true >>");
    pdf.Object(6, "<< /Six true >>");
    pdf.Object(7, "<< /Seven true >>");
    pdf.ListAt(5, pdf.OffsetOf(7));
    pdf.FinishClassic("/Size 8 /Root 1 0 R");
    return pdf.Bytes();
}

TEST(PDFDocRepair, AnEntryNamingAnotherObjectIsFiledUnderThatObject)
{
    auto file = Open(MislistedFile(), true);
    PDFDoc& doc = *file->GetDoc();
    XRefRecord* seven = doc.GetXRefTable()->GetXRefRecord(7, 0, false);
    ASSERT_NE(seven, nullptr);
    EXPECT_TRUE(seven->repaired);
    auto* dict = dynamic_cast<PDFDictionary*>(doc.GetObject(7, -1, true));
    ASSERT_NE(dict, nullptr);
    EXPECT_NE(dict->GetEntry(L"Seven"), nullptr);
    EXPECT_NE(dynamic_cast<PDFNull*>(doc.GetObject(5, -1, true)), nullptr) << "5 is a gap filled as free";
}

TEST(PDFDocRepair, WithoutRepairTheWrongEntryFailsWhenRead)
{
    auto file = Open(MislistedFile(), false);
    PDFDoc& doc = *file->GetDoc();
    try {
        doc.GetObject(5, -1, true);
        FAIL() << "object 5 read";
    } catch (const PDFException& e) {
        EXPECT_EQ(e.GetErrCode(), 2);
        EXPECT_EQ(e.GetText(), L"Object numbers in xref table are incorrect");
    }
}

TEST(PDFDocEnd, EndOfFileMarkerAndTrailingBytes)
{
    const std::string good = OnePagePDF("0 0 m\n", false);
    struct Case {
        const char* name;
        std::string bytes;
        const wchar_t* failure; // null: opens
    };
    const Case cases[] = {
        {"comment lines after the marker", good + "%one\n\n%two\r\n", nullptr},
        {"text after the marker", good + "\ngarbage\n",
         L"PDF document contains invalid data after %%EOF token (or doesn't contain %%EOF token at all)"},
        {"no marker", good.substr(0, good.rfind("%%EOF")), L"PDF document contains invalid data after %%EOF token "
                                                           L"(or doesn't contain %%EOF token at all)"},
        {"only comments", "%a\n%b\n", L"PDF document doesn't contain %%EOF token"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PDFCoreInitialize();
        auto file = std::make_unique<PDFFile>();
        if (c.failure == nullptr) {
            EXPECT_NO_THROW(file->OpenBuffer(Bytes(c.bytes)));
            continue;
        }
        try {
            file->OpenBuffer(Bytes(c.bytes));
            ADD_FAILURE() << "opened";
        } catch (const PDFException& e) {
            EXPECT_EQ(e.GetText(), L"PDFDoc ctor failed.");
            EXPECT_EQ(InnermostText(e), c.failure);
        }
    }
}

// Files whose reading would take the square of their size are made this
// much smaller under the sanitizers, whose reading is many times slower:
// the bodies below still end far within the deadline there.
#if defined(__SANITIZE_ADDRESS__)
constexpr uint32_t kSanitizerShrink = 4;
#else
constexpr uint32_t kSanitizerShrink = 1;
#endif

// Runs the body on its own thread; a body that does not end within the
// deadline ends the test program with a failure. The deadline catches a
// loop that never ends; the bodies take milliseconds.
template <typename Body>
void WithinDeadline(const char* name, Body body)
{
    auto done = std::async(std::launch::async, body);
    if (done.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
        std::fprintf(stderr, "%s did not end within 5 s\n", name);
        std::fflush(stderr);
        _exit(1);
    }
    done.get();
}

// What a damaged file ends in: a failure to open, or a failure when the
// page is measured.
struct DamagedCase {
    const char* name;
    std::string bytes;
    // Where reading ends (see Outcome), without and with repair.
    std::string plain;
    std::string repaired;
};

std::vector<DamagedCase> DamagedFiles()
{
    std::vector<DamagedCase> cases;
    {
        HandPDF pdf;
        BasicObjects(pdf);
        const auto xref = static_cast<uint32_t>(pdf.Bytes().size());
        pdf.FinishClassic("/Size 5 /Root 1 0 R /Prev " + std::to_string(xref));
        const std::string loop = "open: Cross-reference sections form a loop";
        cases.push_back({"Prev naming its own section", pdf.Bytes(), loop, loop});
    }
    {
        HandPDF pdf;
        BasicObjects(pdf);
        pdf.Object(5, "<< /Type /Pages /Kids [5 0 R] /Count 1 >>");
        pdf.Object(6, "<< /Type /Catalog /Pages 5 0 R >>");
        pdf.FinishClassic("/Size 7 /Root 6 0 R");
        const std::string twice = "page width: Page tree contains a node more than once";
        cases.push_back({"Kids naming their own node", pdf.Bytes(), twice, twice});
    }
    {
        HandPDF pdf;
        pdf.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
        pdf.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 /Parent 4 0 R >>");
        pdf.Object(3, "<< /Type /Page /Parent 2 0 R >>");
        pdf.Object(4, "<< /Type /Pages /Kids [2 0 R] /Count 1 /Parent 2 0 R >>");
        pdf.FinishClassic("/Size 5 /Root 1 0 R");
        const std::string itself = "page width: Object refers to itself while it is being read";
        cases.push_back({"Parent loop without a box", pdf.Bytes(), itself, itself});
    }
    {
        HandPDF pdf;
        BasicObjects(pdf);
        std::string bytes = pdf.Bytes();
        const auto xref = static_cast<uint32_t>(bytes.size());
        std::string data(9, '\0');
        bytes += "5 0 obj\n<< /Type /XRef /Size 2147483647 /Index [0 2147483647] /W [1 4 4] /Root 1 0 R /Length 9 >>"
                 "\nstream\n"
            + data + "\nendstream\nendobj\n";
        bytes += "startxref\n" + std::to_string(xref) + "\n%%EOF\n";
        const std::string range = "open: XRefStm: Index names an object number out of range";
        cases.push_back({"Index [0 2147483647]", bytes, range, range});
    }
    {
        const std::string good = OnePagePDF("0 0 m 10 10 l S\n", false);
        const std::string noEnd = "open: PDF document contains invalid data after %%EOF token (or doesn't contain "
                                  "%%EOF token at all)";
        cases.push_back({"truncated", good.substr(0, good.size() / 2), noEnd, noEnd});
        const std::string element = "open: Failed to parse dictionary element";
        cases.push_back({"truncated to the marker", good.substr(0, good.size() - 30) + "\n%%EOF\n", element, element});
    }
    {
        HandPDF pdf = PageWithContentsFour();
        pdf.Object(4, "<< /Length 4 0 R >>\nstream\nxxxx\nendstream");
        pdf.FinishClassic("/Size 5 /Root 1 0 R");
        const std::string itself = "object 4: Object refers to itself while it is being read";
        cases.push_back({"Length naming its own stream", pdf.Bytes(), itself, itself});
    }
    return cases;
}

// Where reading a damaged file ends: the step that failed and the text of
// the innermost engine error, or "read" when every step passed.
std::string Outcome(const std::string& bytes, bool repair)
{
    std::string step = "open";
    try {
        auto file = Open(bytes, repair);
        step = "page width";
        file->GetDoc()->GetPageWidth(1, false, false);
        step = "object 4";
        file->GetDoc()->GetObject(4, -1, true);
        return "read";
    } catch (const PDFException& e) {
        const std::wstring text = InnermostText(e);
        return step + ": " + std::string(text.begin(), text.end());
    } catch (const PDFCoreException& e) {
        return step + ": error " + std::to_string(e.GetErrorNumber());
    }
}

TEST(PDFDocRobustness, DamagedFilesEndInAnEngineError)
{
    for (const DamagedCase& c : DamagedFiles()) {
        SCOPED_TRACE(c.name);
        WithinDeadline(c.name, [&] {
            EXPECT_EQ(Outcome(c.bytes, false), c.plain);
            EXPECT_EQ(Outcome(c.bytes, true), c.repaired);
        });
    }
}

TEST(PDFDocRobustness, APageTreeDeeperThanTheNestingBoundGivesTheDepthError)
{
    // A chain of page tree nodes, each the only kid of the one above, far
    // deeper than the bound allows, with the page at its end.
    const uint32_t nodes = static_cast<uint32_t>(NestingDepth::GetMaxDepth()) + 50;
    HandPDF pdf;
    pdf.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    for (uint32_t n = 2; n < nodes + 2; ++n)
        pdf.Object(n, "<< /Type /Pages /Kids [" + std::to_string(n + 1) + " 0 R] /Count 1 >>");
    pdf.Object(nodes + 2, "<< /Type /Page /MediaBox [0 0 10 10] >>");
    pdf.FinishClassic("/Size " + std::to_string(nodes + 3) + " /Root 1 0 R");
    auto file = Open(pdf.Bytes());
    LogCapture capture(PdfLogDomain());
    try {
        file->GetDoc()->GetPage(1, -1);
        ADD_FAILURE() << "a page was answered";
    } catch (const PDFException& e) {
        EXPECT_TRUE(NestingDepth::IsDepthError(e)) << std::string(e.GetText().begin(), e.GetText().end());
    }
    EXPECT_EQ(NestingDepth::Current(), 0);
    for (const auto& line : LogCapture::Lines())
        EXPECT_NE(line.text, L"Page Tree contains unkown object !!");
}

// An object whose reading failed fails again at once: asked for again, it
// is not parsed again (no new failure is made), and the failure is the same.
// A Length naming an object that cannot be an integer fails without that
// object being read.
TEST(PDFDocRobustness, AFailedObjectIsNotParsedAgainNorALengthThatCannotBeAnInteger)
{
    HandPDF pdf = PageWithContentsFour();
    pdf.Object(4, "<< /Length 5 0 R >>\nstream\nxxxx\nendstream");
    pdf.Object(5, "(not a length)");
    pdf.FinishClassic("/Size 6 /Root 1 0 R");
    auto file = Open(pdf.Bytes());
    LogCapture capture(PdfLogDomain());
    const auto failure = [&] {
        try {
            file->GetDoc()->GetObject(4, -1, true);
        } catch (const PDFException& e) {
            return e.ToString();
        }
        return std::wstring(L"read");
    };
    const std::wstring first = failure();
    EXPECT_NE(first.find(L"Length is not a non-negative integer"), std::wstring::npos);
    const size_t made = capture.LinesOf(L"QelPDFCore.PDFException").size();
    EXPECT_GT(made, 0u);
    EXPECT_EQ(failure(), first);
    EXPECT_EQ(capture.LinesOf(L"QelPDFCore.PDFException").size(), made) << "the object was parsed again";
    // The Length's object, a string, was refused without being read.
    const XRefRecord* length = file->GetDoc()->GetXRefTable()->GetXRefRecord(5, -1, true);
    ASSERT_NE(length, nullptr);
    EXPECT_EQ(length->object, nullptr);
}

// Objects 1 to 4 of PageWithContentsFour (4 an empty stream), then `links`
// object streams, each holding one integer that the object stream before it
// takes for its N: stream 5 + 2k holds 6 + 2k. The last stream's N is
// `lastN`, its integer `lastValue`.
HandPDF ChainedObjectStreams(int links, const std::string& lastN, const std::string& lastValue)
{
    HandPDF pdf = PageWithContentsFour();
    pdf.Object(4, "<< /Length 0 >>\nstream\n\nendstream");
    for (int k = 0; k < links; ++k) {
        const uint32_t stream = 5 + 2 * static_cast<uint32_t>(k);
        const bool last = k + 1 == links;
        std::string data = std::to_string(stream + 1) + " 0";
        data.resize(16, ' ');
        data += last ? lastValue : "1";
        const std::string n = last ? lastN : std::to_string(stream + 3) + " 0 R";
        pdf.Object(stream, "<< /Type /ObjStm /N " + n + " /First 16 /Length " + std::to_string(data.size())
                               + " >>\nstream\n" + data + "\nendstream");
        pdf.ListPacked(stream + 1, stream, 0);
    }
    const uint32_t xref = 5 + 2 * static_cast<uint32_t>(links);
    pdf.FinishXRefStream(xref, "/Size " + std::to_string(xref + 1) + " /Root 1 0 R");
    return pdf;
}

// What the document answers for an object: its integer, or the innermost
// text of its failure.
std::wstring Answer(PDFDoc& doc, uint32_t number)
{
    try {
        auto* integer = dynamic_cast<PDFInteger*>(doc.GetObject(number, -1, true));
        return integer != nullptr ? L"integer " + std::to_wstring(integer->GetValue()) : L"another object";
    } catch (const PDFException& e) {
        return InnermostText(e);
    }
}

// Object streams whose N is the integer packed in the next one, a chain far
// deeper than the nesting bound: each object's answer is its own, whichever
// is asked for first, and is kept (asked again, nothing is parsed). Every
// link valid, all read; an end too deep by itself, or a circle, fails every
// one. Each object walked the chain to the bound and was not kept.
TEST(PDFDocRobustness, AChainDeeperThanTheNestingBoundAnswersAlikeFromAnyStart)
{
    const int links = NestingDepth::GetMaxDepth() * 3;
    const std::string deep = std::string(600, '[') + std::string(600, ']');
    const struct {
        const char* name;
        int links;
        std::string lastN;
        std::string lastValue;
        std::wstring answer;
    } cases[] = {
        {"every link valid", links, "1", "1", L"integer 1"},
        {"its end too deep", links, "1", deep, L"Objects nested too deeply"},
        {"a circle", links, "6 0 R", "1", L"Object refers to itself while it is being read"},
        {"a short circle", 3, "6 0 R", "1", L"Object refers to itself while it is being read"},
    };
    for (const auto& c : cases) {
        const std::string bytes = ChainedObjectStreams(c.links, c.lastN, c.lastValue).Bytes();
        std::vector<uint32_t> packed;
        for (int k = 0; k < c.links; ++k)
            packed.push_back(6 + 2 * static_cast<uint32_t>(k));
        std::vector<uint32_t> middleOut(packed.begin() + c.links / 2, packed.end());
        middleOut.insert(middleOut.end(), packed.begin(), packed.begin() + c.links / 2);
        const struct {
            const char* name;
            std::vector<uint32_t> numbers;
        } orders[] = {{"first to last", packed}, {"last to first", {packed.rbegin(), packed.rend()}},
                      {"from the middle", middleOut}};
        for (const auto& order : orders) {
            SCOPED_TRACE(std::string(c.name) + ", " + order.name);
            WithinDeadline(c.name, [&] {
                auto file = Open(bytes);
                LogCapture capture(PdfLogDomain());
                for (const uint32_t number : order.numbers)
                    ASSERT_EQ(Answer(*file->GetDoc(), number), c.answer) << number;
                const size_t made = capture.Lines().size();
                for (const uint32_t number : order.numbers)
                    ASSERT_EQ(Answer(*file->GetDoc(), number), c.answer) << number;
                EXPECT_EQ(capture.Lines().size(), made) << "an object was read again";
                EXPECT_EQ(NestingDepth::Current(), 0);
            });
        }
    }
}

// The objects of object streams as their lists place them: the first pair
// naming a number counts; a pair that is not two integers ends the list, and
// an object it hides, or one not listed or placed past the data, is the null
// object with its warning; a stream without data fails each of its objects.
// Each stream is decoded and its list read once, however many objects it
// holds: 20,000 objects read one by one took minutes.
TEST(PDFDocRobustness, ObjectStreamsAnswerByTheirListsReadOnce)
{
    HandPDF pdf = PageWithContentsFour();
    pdf.Object(4, "<< /Length 0 >>\nstream\n\nendstream");
    const std::string list = "6 0 7 6 6 12 nine 0 8 18 ";
    const std::string listed = list + "(six) (sev) (dup) (eig)";
    pdf.Object(5, "<< /Type /ObjStm /N 5 /First " + std::to_string(list.size()) + " /Length "
                      + std::to_string(listed.size()) + " >>\nstream\n" + listed + "\nendstream");
    for (uint32_t number : {6, 7, 8, 9})
        pdf.ListPacked(number, 5, 0);
    const std::string short_ = "11 0 13 500 (eleven)";
    pdf.Object(10, "<< /Type /ObjStm /N 2 /First 12 /Length " + std::to_string(short_.size()) + " >>\nstream\n"
                       + short_ + "\nendstream");
    for (uint32_t number : {11, 12, 13})
        pdf.ListPacked(number, 10, 0);
    pdf.Object(14, "<< /Type /ObjStm /N 1 /First 4 /Length 0 >>\nstream\n\nendstream");
    pdf.ListPacked(15, 14, 0);
    const uint32_t many = 20000 / kSanitizerShrink;
    std::string header;
    std::string objects;
    for (uint32_t i = 0; i < many; ++i) {
        header += std::to_string(18 + i) + " " + std::to_string(objects.size()) + " ";
        objects += std::to_string(i) + " ";
        pdf.ListPacked(18 + i, 16, i);
    }
    pdf.Object(16, "<< /Type /ObjStm /N " + std::to_string(many) + " /First " + std::to_string(header.size())
                       + " /Length " + std::to_string(header.size() + objects.size()) + " >>\nstream\n" + header
                       + objects + "\nendstream");
    pdf.FinishXRefStream(17, "/Size " + std::to_string(18 + many) + " /Root 1 0 R");
    const auto answer = [](PDFDoc& doc, uint32_t number) -> std::wstring {
        try {
            PDFObj* object = doc.GetObject(number, -1, true);
            if (auto* text = dynamic_cast<PDFString*>(object))
                return text->GetText();
            if (auto* integer = dynamic_cast<PDFInteger*>(object))
                return std::to_wstring(integer->GetValue());
            return dynamic_cast<PDFNull*>(object) != nullptr ? L"null" : L"another object";
        } catch (const qelstd::QelException& e) {
            return L"failed: " + e.GetErrorMessage();
        }
    };
    const wchar_t kBadPair[] = L"ObjNum or offset is not integer in object stream content";
    const wchar_t kNotFound[] = L"Object not found in object stream";
    const struct {
        uint32_t number;
        std::wstring answer;
        const wchar_t* warning;
    } cases[] = {
        {6, L"six", nullptr},           {7, L"sev", nullptr},          {8, L"null", kBadPair},
        {9, L"null", kBadPair},         {11, L"eleven", nullptr},      {12, L"null", kNotFound},
        {13, L"null", kNotFound},       {15, L"failed: Object stream is empty", nullptr},
    };
    WithinDeadline("object streams", [&] {
        LogCapture capture(PdfLogDomain());
        auto file = Open(pdf.Bytes());
        for (int round = 0; round < 2; ++round) {
            for (const auto& c : cases) {
                SCOPED_TRACE(c.number);
                const size_t before = LogCapture::Lines().size();
                EXPECT_EQ(answer(*file->GetDoc(), c.number), c.answer);
                size_t warned = 0;
                for (size_t i = before; i < LogCapture::Lines().size(); ++i)
                    warned += c.warning != nullptr && LogCapture::Lines()[i].text == c.warning ? 1 : 0;
                EXPECT_EQ(warned, round == 0 && c.warning != nullptr ? 1u : 0u) << "warned when first read";
            }
        }
        for (uint32_t i = 0; i < many; ++i)
            ASSERT_EQ(answer(*file->GetDoc(), 18 + i), std::to_wstring(i));
    });
}

// A Length that cannot be an integer fails without the objects it leads to
// being read: a reference to a stream fails as a stream does (each stream
// of a chain of streams and references read the chain to the nesting bound,
// and 2,000 links took 16 s to read object by object), and an object
// stream's Length is not stored in an object stream (2,000 object streams,
// each one's Length in the next, took 24 s). Other streams read their Length
// through references and object streams.
TEST(PDFDocRobustness, ALengthLeadingToAStreamOrAnObjectStreamsInAnotherFailsUnread)
{
    HandPDF references = PageWithContentsFour();
    references.Object(4, "<< /Length 5 0 R >>\nstream\nxxxx\nendstream");
    references.Object(5, "6 0 R");
    references.Object(6, "<< /Length 7 0 R >>\nstream\nyyyy\nendstream");
    references.Object(7, "8 0 R");
    references.Object(8, "4");
    references.FinishClassic("/Size 9 /Root 1 0 R");
    HandPDF packed = PageWithContentsFour();
    packed.Object(4, "<< /Length 0 >>\nstream\n\nendstream");
    packed.Object(5, "<< /Type /ObjStm /N 1 /First 4 /Length 8 0 R >>\nstream\n6 0 (kept)\nendstream");
    packed.ListPacked(6, 5, 0);
    packed.Object(7, "<< /Type /ObjStm /N 1 /First 4 /Length 6 >>\nstream\n8 0 10\nendstream");
    packed.ListPacked(8, 7, 0);
    packed.Object(9, "<< /Length 8 0 R >>\nstream\nten bytes.\nendstream");
    packed.FinishXRefStream(10, "/Size 11 /Root 1 0 R");
    const struct {
        const char* name;
        std::string bytes;
        uint32_t failing;  // fails when read
        const wchar_t* failure;
        uint32_t unread;   // the stream its Length leads to, not read
        uint32_t readable; // a stream whose Length takes the same way
        const char* data;
    } cases[] = {
        {"reference to a stream", references.Bytes(), 4, L"Length is not a non-negative integer", 6, 6, "yyyy"},
        {"object stream's Length in another", packed.Bytes(), 6, L"Length is not an integer outside object streams", 7,
         9, "ten bytes."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto file = Open(c.bytes);
        try {
            file->GetDoc()->GetObject(c.failing, -1, true);
            ADD_FAILURE() << "read";
        } catch (const PDFException& e) {
            EXPECT_NE(e.ToString().find(c.failure), std::wstring::npos);
        }
        const XRefRecord* unread = file->GetDoc()->GetXRefTable()->GetXRefRecord(c.unread, -1, true);
        ASSERT_NE(unread, nullptr);
        EXPECT_EQ(unread->object.get(), nullptr) << "the stream the Length leads to was read";
        auto* stream = dynamic_cast<PDFStreamContent*>(file->GetDoc()->GetObject(c.readable, -1, true));
        ASSERT_NE(stream, nullptr);
        EXPECT_EQ(Text(stream->GetData()), c.data);
    }
}

// A few entries naming a high number in a file large enough to have held
// as many gaps: filling them would make a record per gap.
TEST(PDFDocRobustness, TheGapFillIsBoundedByTheEntriesListedNotByTheFileSize)
{
    const uint32_t high = 200000;
    HandPDF pdf;
    BasicObjects(pdf);
    pdf.Raw("%" + std::string(2 * high, 'x') + "\n");
    pdf.Object(high, "<< /Far true >>");
    pdf.FinishClassic("/Size " + std::to_string(high + 1) + " /Root 1 0 R");
    ASSERT_GT(pdf.Bytes().size(), high);
    AllocationMeter::Reset();
    try {
        Open(pdf.Bytes(), true);
        ADD_FAILURE() << "opened";
    } catch (const PDFException& e) {
        EXPECT_EQ(InnermostText(e), L"Object number out of range");
    }
    if (AllocationMeter::Counting()) {
        EXPECT_LT(AllocationMeter::PeakSinceReset(), size_t{high} * sizeof(XRefRecord)) << "no record per gap";
    }
}

TEST(PDFDocRobustness, AFieldTreeThatLeadsBackIsListedOnce)
{
    HandPDF pdf;
    BasicObjects(pdf, "/AcroForm << /Fields [5 0 R] >> ");
    pdf.Object(5, "<< /T (Top) /Kids [6 0 R] >>");
    pdf.Object(6, "<< /T (Down) /FT /Sig /V 7 0 R /Kids [5 0 R] >>");
    pdf.Object(7, "<< /Type /Sig /Filter /Adobe.PPKLite /ByteRange [0 1 3 1] /Contents <00> >>");
    pdf.FinishClassic("/Size 8 /Root 1 0 R");
    WithinDeadline("field loop", [&] {
        auto file = Open(pdf.Bytes());
        const auto& signatures = file->GetDoc()->GetSignatures();
        ASSERT_EQ(signatures.size(), 1u);
        EXPECT_EQ(signatures[0].GetFieldName(), L"Top.Down");
    });
}

// --- incremental save ---

struct SaveCase {
    const char* name;
    std::string bytes;
    bool xrefStream;
};

std::vector<SaveCase> SaveCases(const ScratchDir& dir)
{
    const std::string table = OnePagePDF("BT /F1 24 Tf 72 720 Td (Save) Tj ET\n", false);
    return {
        {"table", table, false},
        {"stream", OnePagePDF("0 0 m 9 9 l S\n", true), true},
        {"object streams", QpdfRewrite(dir, "save-objstm", table, {"--object-streams=generate"}), true},
        {"incremental", Incremental(), false},
    };
}

// Changes the catalog of the update revision.
void ChangeCatalog(PDFFile& file)
{
    PDFDictionary* root = file.GetDoc()->GetRoot(-1);
    root->SetDictEntry(L"PageMode", new PDFName(L"UseOutlines"), true);
}

TEST(PDFDocSave, TheUpdateFollowsTheUnchangedBytesAndQpdfChecksIt)
{
    ScratchDir dir;
    for (const SaveCase& c : SaveCases(dir)) {
        SCOPED_TRACE(c.name);
        auto file = Open(c.bytes);
        const int32_t revisions = file->GetDoc()->GetRevisionCount();
        const uint32_t catalog = file->GetDoc()->GetXRefTable()->FindLastRootObjNum(-1);
        ChangeCatalog(*file);
        const std::string saved = Text(file->WriteBuffer());
        EXPECT_EQ(Text(file->WriteBuffer()), saved) << "a second WriteBuffer hands out the same bytes";

        const std::string original = dir.File("original.pdf");
        const std::string path = dir.File("saved.pdf");
        WriteBytes(original, c.bytes);
        WriteBytes(path, saved);
        ToolRun cmp = RunTool({"cmp", "-n", std::to_string(c.bytes.size()), original, path});
        EXPECT_EQ(cmp.status, 0) << cmp.output;
        ToolRun check = RunTool({"qpdf", "--check", path});
        EXPECT_EQ(check.status, 0) << check.output;
        ToolRun xref = RunTool({"qpdf", "--show-xref", path});
        ASSERT_EQ(xref.status, 0) << xref.output;
        const std::string line = std::to_string(catalog) + "/0: uncompressed; offset = ";
        const size_t at = xref.output.find(line);
        ASSERT_NE(at, std::string::npos) << xref.output;
        EXPECT_GE(std::stoul(xref.output.substr(at + line.size())), c.bytes.size());
        EXPECT_EQ(saved.find("/Type /XRef", c.bytes.size()) != std::string::npos, c.xrefStream);

        auto again = Open(saved);
        EXPECT_EQ(again->GetDoc()->GetRevisionCount(), revisions + 1);
        EXPECT_NE(again->GetDoc()->GetRoot(-1)->GetEntry(L"PageMode"), nullptr);

        auto twin = Open(c.bytes);
        ChangeCatalog(*twin);
        EXPECT_EQ(Text(twin->WriteBuffer()), saved) << "the same change writes the same bytes";
    }
}

TEST(PDFDocSave, UnchangedDocumentHasNothingToWrite)
{
    auto file = Open(OnePagePDF("0 0 m\n", false));
    try {
        file->WriteBuffer();
        FAIL() << "written";
    } catch (const PDFCoreException& e) {
        EXPECT_EQ(e.GetErrorNumber(), 12);
    }
}

TEST(PDFDocSave, WhatASaveWroteIsNoLongerDirty)
{
    for (bool xrefStream : {false, true}) {
        SCOPED_TRACE(xrefStream ? "cross-reference stream" : "classic section");
        auto file = Open(OnePagePDF("0 0 m\n", xrefStream));
        ChangeCatalog(*file);
        ASSERT_TRUE(file->GetDoc()->IsSomethingDirty());
        file->SaveChangesIncrementally(false, 0);
        const size_t saved = file->GetBytes().size();
        EXPECT_FALSE(file->GetDoc()->IsSomethingDirty());
        EXPECT_EQ(file->WriteBuffer().size(), saved) << "the revision is not written a second time";
        EXPECT_EQ(file->GetBytes().size(), saved);
    }
}

TEST(PDFDocSave, RepairedEntriesArePublishedAgain)
{
    auto file = Open(MislistedFile(), true);
    ChangeCatalog(*file);
    const std::string saved = Text(file->WriteBuffer());
    ScratchDir dir;
    WriteBytes(dir.File("repaired.pdf"), saved);
    ToolRun check = RunTool({"qpdf", "--check", dir.File("repaired.pdf")});
    EXPECT_EQ(check.status, 0) << check.output;
    auto again = Open(saved, false);
    EXPECT_NE(dynamic_cast<PDFNull*>(again->GetDoc()->GetObject(5, -1, true)), nullptr) << "5 is free now";
    EXPECT_NE(dynamic_cast<PDFDictionary*>(again->GetDoc()->GetObject(7, -1, true)), nullptr);
}

TEST(PDFFileOpen, SecondOpenEmptyBufferAndMissingFile)
{
    PDFFile file;
    file.OpenBuffer(Bytes(OnePagePDF("0 0 m\n", false)));
    PDFDoc* first = file.GetDoc();
    struct Case {
        const char* name;
        std::function<void(PDFFile&)> open;
        int32_t code;
    };
    const Case cases[] = {
        {"second open", [](PDFFile& f) { f.OpenBuffer(Bytes(OnePagePDF("0 0 m\n", false))); }, 4},
        {"empty buffer", [](PDFFile&) { PDFFile fresh; fresh.OpenBuffer(PDFBytes()); }, 6},
        {"missing file", [](PDFFile&) { PDFFile fresh; fresh.OpenFile(L"/nonexistent/x.pdf"); }, 5},
        {"a folder", [](PDFFile&) { PDFFile fresh; fresh.OpenFile(L"/tmp"); }, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            c.open(file);
            ADD_FAILURE() << "opened";
        } catch (const PDFCoreException& e) {
            EXPECT_EQ(e.GetErrorNumber(), c.code);
        }
    }
    EXPECT_EQ(file.GetDoc(), first) << "the first document stays";
}

} // namespace

namespace {

// A store added in revision 1: a certificate, a CRL, and an OCSP response
// that inflates past the Flate limit.
std::string StoreFile(const std::string& bombData)
{
    HandPDF base;
    BasicObjects(base);
    const uint32_t xref = base.FinishClassic("/Size 5 /Root 1 0 R");
    HandPDF update = HandPDF::Update(base.Bytes(), xref);
    update.Object(1, "<< /Type /Catalog /Pages 2 0 R /DSS 5 0 R >>");
    update.Object(5, "<< /Certs [6 0 R] /CRLs [7 0 R] /OCSPs [8 0 R] >>");
    update.Object(6, "<< /Length 4 >>\nstream\nCERT\nendstream");
    update.Object(7, "<< /Length 3 >>\nstream\nCRL\nendstream");
    update.Object(8, "<< /Filter /FlateDecode /Length " + std::to_string(bombData.size()) + " >>\nstream\n" + bombData
                         + "\nendstream");
    update.FinishClassic("/Size 9 /Root 1 0 R");
    return update.Bytes();
}

TEST(PDFDocStore, ItemsAreKeptWithTheRevisionsTheyAreCurrentIn)
{
    auto file = Open(StoreFile("x"));
    DSS& store = *file->GetDoc()->GetDSS();
    EXPECT_TRUE(store.GetCerts(0).empty());
    ASSERT_EQ(store.GetCerts(1).size(), 1u);
    EXPECT_EQ(Text(store.GetCerts(1)[0]), "CERT");
    EXPECT_EQ(store.GetCerts(-1).size(), 1u) << "the update revision still sees it";
    EXPECT_EQ(Text(store.GetCRLs(1).at(0)), "CRL");
    EXPECT_TRUE(store.GetOCSPs(1).empty()) << "the broken item is passed over";
    ValidationDataOptions backwards;
    backwards.checkCreation = true;
    backwards.createdNotBeforeRevision = 1;
    backwards.createdNotAfterRevision = 0;
    EXPECT_TRUE(store.GetCerts(backwards).empty());
}

// A page whose catalog's store (object 5) lists `items` certificates,
// objects 6 on, each holding the data of its index, then `more`.
HandPDF CertificateStore(uint32_t items, const std::function<std::string(uint32_t)>& data,
                         const std::string& more = "")
{
    HandPDF pdf;
    BasicObjects(pdf, "/DSS 5 0 R");
    std::string certs;
    for (uint32_t i = 0; i < items; ++i)
        certs += std::to_string(6 + i) + " 0 R ";
    pdf.Object(5, "<< /Certs [" + certs + more + "] >>");
    for (uint32_t i = 0; i < items; ++i)
        pdf.Object(6 + i, "<< /Length " + std::to_string(data(i).size()) + " >>\nstream\n" + data(i) + "\nendstream");
    return pdf;
}

// Items are compared with those of the same data only: each of 30,000
// certificates alike but for their last bytes loads once, in order, and one
// listed again is kept once (compared with every item loaded before it, the
// store took seconds to load at every open).
TEST(PDFDocStore, ManyItemsLoadEachOnceInOrder)
{
    const uint32_t items = 30000 / kSanitizerShrink;
    const auto data = [](uint32_t i) { return std::string(200, 'C') + std::to_string(1000000 + i); };
    HandPDF pdf = CertificateStore(items, data, "6 0 R 7 0 R");
    pdf.FinishClassic("/Size " + std::to_string(6 + items) + " /Root 1 0 R");
    WithinDeadline("many items", [&] {
        auto file = Open(pdf.Bytes());
        const std::vector<PDFBytes> loaded = file->GetDoc()->GetDSS()->GetCerts(-1);
        ASSERT_EQ(loaded.size(), items);
        for (uint32_t i = 0; i < items; ++i)
            ASSERT_EQ(Text(loaded[i]), data(i));
    });
}

// A revision that gives none of the store's objects a new version holds the
// same store, read once: 1,000 updates of the page over a store of 5,000
// certificates load it once, and the update that changes a certificate
// loads its new version from there on (each revision read the whole store
// again, and such a file took seconds to open).
TEST(PDFDocStore, RevisionsThatLeaveTheStoreReadItOnce)
{
    const uint32_t items = 5000 / kSanitizerShrink;
    HandPDF base = CertificateStore(items, [](uint32_t i) { return "C" + std::to_string(10000000 + i); });
    const std::string size = "/Size " + std::to_string(6 + items) + " /Root 1 0 R";
    uint32_t xref = base.FinishClassic(size);
    std::string bytes = base.Bytes();
    const int32_t updates = 1000;
    const int32_t changing = 400; // the revision that changes the first certificate
    for (int32_t r = 1; r <= updates; ++r) {
        HandPDF update = HandPDF::Update(bytes, xref);
        update.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 " + std::to_string(r) + "] >>");
        if (r == changing)
            update.Object(6, "<< /Length 9 >>\nstream\nCHANGED!!\nendstream");
        xref = update.FinishClassic(size);
        bytes = update.Bytes();
    }
    WithinDeadline("revisions", [&] {
        auto file = Open(bytes);
        DSS& store = *file->GetDoc()->GetDSS();
        const std::vector<PDFBytes> before = store.GetCerts(changing - 1);
        ASSERT_EQ(before.size(), items);
        EXPECT_EQ(Text(before[0]), "C10000000");
        const std::vector<PDFBytes> after = store.GetCerts(updates);
        ASSERT_EQ(after.size(), items);
        EXPECT_EQ(Text(after.back()), "CHANGED!!") << "the new version, loaded where it was made";
        EXPECT_EQ(Text(after[0]), "C10000001");
    });
}

TEST(PDFDocStore, AnItemPastTheFlateLimitIsLeftOutByName)
{
    const PDFBytes bomb = ZeroBomb((size_t{1} << 30) / 258);
    const std::string bytes = StoreFile(std::string(bomb.begin(), bomb.end()));
    LogCapture capture(PdfLogDomain());
    AllocationMeter::Reset();
    auto file = Open(bytes);
    // The item inflates to a gigabyte; its decoding stops at the store's
    // budget, far below the Flate limit.
    if (AllocationMeter::Counting()) {
        EXPECT_LT(AllocationMeter::PeakSinceReset(), 3 * DSS::kMaxTotalDataSize);
    }
    DSS& store = *file->GetDoc()->GetDSS();
    EXPECT_EQ(store.GetCerts(-1).size(), 1u);
    EXPECT_TRUE(store.GetOCSPs(-1).empty());
    bool named = false;
    for (const auto& line : capture.LinesOf(L"QelPDFCore.DSS"))
        named = named
            || (line.level == L"WARN"
                && line.text.rfind(L"DSS::LoadValidationData - Revision: 1, PDFException occured: ", 0) == 0
                && line.text.find(L"OCSP objNum: 8") != std::wstring::npos);
    EXPECT_TRUE(named);
}

} // namespace

namespace {

// Objects 1 to 4 and a cross-reference stream (object 5) of the given field
// widths listing 0 to 5, each entry `type offset generation`.
std::string StreamWithWidths(int w1, int w2, int w3, size_t dropBytes = 0)
{
    HandPDF pdf;
    BasicObjects(pdf);
    const auto xref = static_cast<uint32_t>(pdf.Bytes().size());
    std::string data;
    const auto field = [&data](uint32_t value, int width) {
        for (int i = width - 1; i >= 0; --i)
            data += static_cast<char>(i < 4 ? (value >> (8 * i)) & 0xFF : 0);
    };
    for (uint32_t number = 0; number <= 5; ++number) {
        const uint32_t offset = number == 0 ? 0 : number == 5 ? xref : pdf.OffsetOf(number);
        field(number == 0 ? 0 : 1, w1);
        field(offset, w2);
        field(number == 0 ? 65535 : 0, w3);
    }
    data.resize(data.size() - dropBytes);
    pdf.Raw("5 0 obj\n<< /Type /XRef /Size 6 /W [" + std::to_string(w1) + " " + std::to_string(w2) + " "
            + std::to_string(w3) + "] /Root 1 0 R /Length " + std::to_string(data.size()) + " >>\nstream\n" + data
            + "\nendstream\nendobj\n");
    pdf.Close(xref);
    return pdf.Bytes();
}

TEST(PDFDocXRefStream, FieldWidths)
{
    struct Case {
        const char* name;
        std::string bytes;
        const wchar_t* failure; // null: opens
    };
    const Case cases[] = {
        {"W [1 4 2]", StreamWithWidths(1, 4, 2), nullptr},
        {"W [0 4 0]: all in use, generation 0", StreamWithWidths(0, 4, 0), nullptr},
        {"W [1 0 1]", StreamWithWidths(1, 0, 1), L"XRefStm: W2 can't be 0"},
        {"W [1 5 1]", StreamWithWidths(1, 5, 1), L"XRefStm: Field size more than 4 bytes not supported"},
        {"data a byte short", StreamWithWidths(1, 4, 2, 1), L"XRefStm: Bad decoded data size"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PDFCoreInitialize();
        PDFFile file;
        try {
            file.OpenBuffer(Bytes(c.bytes));
            ASSERT_EQ(c.failure, nullptr) << "opened";
            EXPECT_EQ(file.GetDoc()->GetPageCount(), 1);
        } catch (const PDFException& e) {
            ASSERT_NE(c.failure, nullptr);
            EXPECT_EQ(InnermostText(e), c.failure);
        }
    }
}

// A new object whose encoding fails, as a full disk or a broken filter
// would make the write fail halfway.
class UnwritableObject : public PDFDictionary {
public:
    PDFBytes Encode(uint32_t&, bool) override
    {
        throw PDFException(L"cannot encode", PDFErr::InvalidArgument, L"UnwritableObject", L"Encode");
    }
};

TEST(PDFDocSave, AFailedSaveKeepsTheBytesAndTheChanges)
{
    const std::string original = OnePagePDF("0 0 m\n", false);
    auto file = Open(original);
    PDFDoc& doc = *file->GetDoc();
    ChangeCatalog(*file);
    auto* broken = new UnwritableObject();
    doc.AddNewObject(broken);
    EXPECT_THROW(file->SaveChangesIncrementally(false, 0), PDFException);
    EXPECT_EQ(Text(file->GetBytes()), original) << "the bytes are those of the file as opened";
    EXPECT_TRUE(doc.IsSomethingDirty()) << "the change is still to be written";

    // Without the object that failed, the same change is written.
    doc.RemoveObject(broken);
    delete broken;
    const std::string saved = Text(file->WriteBuffer());
    EXPECT_EQ(saved.compare(0, original.size(), original), 0);
    auto twin = Open(original);
    ChangeCatalog(*twin);
    EXPECT_EQ(Text(twin->WriteBuffer()), saved);
}

TEST(PDFDocSave, TheSignatureObjectIsWrittenLast)
{
    auto file = Open(OnePagePDF("0 0 m\n", false));
    PDFDoc& doc = *file->GetDoc();
    ChangeCatalog(*file);
    const uint32_t catalog = doc.GetXRefTable()->FindLastRootObjNum(-1);
    auto* extra = new PDFDictionary();
    doc.AddNewObject(extra);
    file->SaveChangesIncrementally(true, catalog);
    const std::string saved = Text(file->GetBytes());
    const size_t catalogAt = saved.rfind("\n" + std::to_string(catalog) + " 0 obj");
    const size_t extraAt = saved.rfind("\n" + std::to_string(extra->GetObjectNumber()) + " 0 obj");
    ASSERT_NE(catalogAt, std::string::npos);
    ASSERT_NE(extraAt, std::string::npos);
    EXPECT_GT(catalogAt, extraAt) << "the named object comes after every other";
}

} // namespace
