// Visible appearances: placement checks against the page as displayed, the
// widget rectangle on turned pages, the layered forms with their images and
// text, and the matrices and sizes they use.
#include "HandPDF.h"
#include "ImageFiles.h"
#include "PDFFailure.h"

#include <logcapture/LogCapture.h>

#include "pdfcore/DescriptionPieces.h"
#include "pdfcore/Logger.h"
#include "pdfcore/Matrix.h"
#include "pdfcore/PDFArray.h"
#include "pdfcore/PDFCoreLibrary.h"
#include "pdfcore/PDFDoc.h"
#include "pdfcore/PDFException.h"
#include "pdfcore/PDFFile.h"
#include "pdfcore/PDFFontType0.h"
#include "pdfcore/PDFFormXO.h"
#include "pdfcore/PDFImageXO.h"
#include "pdfcore/PDFInteger.h"
#include "pdfcore/PDFName.h"
#include "pdfcore/PDFResolve.h"
#include "pdfcore/PDFSigAppVisible.h"
#include "pdfcore/PDFSize.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <sstream>

using namespace QelPDFCoreLib;
using namespace QelPDFCoreLib::test;
using QelTesting::LogCapture;

namespace {

// One page of 595 x 842 with the given Rotate and further page entries.
std::unique_ptr<PDFFile> PageFile(int rotate, const std::string& entries = "")
{
    // The further entries go into the page dictionary as raw PDF text, for example "/UserUnit 2".
    HandPDF pdf;
    pdf.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    pdf.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Rotate " + std::to_string(rotate) + " "
                      + entries + " >>");
    // Size counts object 0 too, so objects 1 to 3 make it 4.
    pdf.FinishClassic("/Size 4 /Root 1 0 R");
    // Starting the engine for each file keeps these tests independent of their order, as the
    // engine start test leaves it stopped.
    PDFCoreInitialize();
    auto file = std::make_unique<PDFFile>();
    const std::string& bytes = pdf.Bytes();
    file->OpenBuffer(PDFBytes(bytes.begin(), bytes.end()));
    return file;
}

// The lengths are in user units, and the page counts from 1. No image, text or font is set, so a
// test adds just what it needs.
PDFSigAppVisible Box(double left, double bottom, double width, double height, int32_t page = 1)
{
    PDFSigAppVisible box;
    box.SetPage(page);
    box.SetLeft(PDFSizeUu(left));
    box.SetBottom(PDFSizeUu(bottom));
    box.SetWidth(PDFSizeUu(width));
    box.SetHeight(PDFSizeUu(height));
    return box;
}

// Gives 0 when the position is accepted. The box is taken by reference and not const because
// CheckPosition may rewrite its left, which the negative left case reads back afterwards.
int32_t CheckCode(PDFSigAppVisible& box, PDFDoc& doc)
{
    try {
        box.CheckPosition(&doc);
        return 0;
    } catch (const PDFCoreException& e) {
        return e.GetErrorNumber();
    }
}

TEST(VisibleAppearance, PlacementOnThePageAsDisplayed)
{
    auto file = PageFile(0);
    PDFDoc& doc = *file->GetDoc();
    struct Case {
        const char* name;
        PDFSigAppVisible box;
        int32_t code;
    };
    // The right edge belongs to the page: 495 + 100 = 595 is accepted and 496 + 100 = 596 is
    // refused. Pages 0 and 2 lie on either side of the single page.
    Case cases[] = {
        {"inside", Box(10, 20, 100, 50), 0},
        {"touching the right edge", Box(495, 0, 100, 50), 0},
        {"one unit past it", Box(496, 0, 100, 50), 3},
        {"page 0", Box(10, 20, 100, 50, 0), 3},
        {"page count + 1", Box(10, 20, 100, 50, 2), 3},
        {"no width", PDFSigAppVisible(), 3},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CheckCode(c.box, doc), c.code);
    }
    // Measured from the right edge, the box ends 10 units before it: 595 - 100 - 10 = 485. The
    // check stores this result in the box, so the left is positive after it.
    PDFSigAppVisible fromRight = Box(-10, 20, 100, 50);
    ASSERT_EQ(CheckCode(fromRight, doc), 0);
    EXPECT_EQ(fromRight.GetLeft()->GetUserUnits(nullptr), 485) << "a negative left counts from the right";

    auto turned = PageFile(90);
    // The right edge is at 800, beyond the unturned width of 595 but within the 842 the page shows
    // at Rotate 90.
    PDFSigAppVisible wide = Box(700, 0, 100, 50);
    EXPECT_EQ(CheckCode(wide, *turned->GetDoc()), 0) << "a turned page is 842 wide as displayed";
}

TEST(VisibleAppearance, RectangleTurnsWithThePage)
{
    struct Case {
        int rotate;
        std::vector<double> rect;
    };
    // The box is given as the page is displayed, the rectangle in the page's own coordinates. At
    // 90 a shown point (x, y) lies at (595 - y, x), so (10, 20) and (110, 70) become (575, 10) and
    // (525, 110), and the corners are then put in ascending order. -270 and 450 are the same turn
    // as 90.
    const Case cases[] = {
        {0, {10, 20, 110, 70}},
        {90, {525, 10, 575, 110}},
        {-270, {525, 10, 575, 110}},
        {450, {525, 10, 575, 110}},
        {180, {485, 772, 585, 822}},
        {270, {20, 732, 70, 832}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rotate);
        auto file = PageFile(c.rotate);
        PDFSigAppVisible box = Box(10, 20, 100, 50);
        std::unique_ptr<PDFArray> rect(box.CreateSignatureRectangle(file->GetDoc()));
        ASSERT_EQ(rect->GetSize(), 4u);
        for (int64_t i = 0; i < 4; ++i)
            EXPECT_NEAR(rect->GetEntryAsDouble(i), c.rect[static_cast<size_t>(i)], 1e-9) << i;
    }
    auto slanted = PageFile(45);
    PDFSigAppVisible box = Box(10, 20, 100, 50);
    // 45 is no quarter turn, so no upright rectangle could stand for the box; the call throws
    // instead of rounding the angle.
    EXPECT_THROW(box.CreateSignatureRectangle(slanted->GetDoc()), PDFException);
}

TEST(VisibleAppearance, CloneIsIndependent)
{
    PDFSigAppVisible box = Box(1, 2, 3, 4);
    box.SetDescription(L"Signed");
    std::unique_ptr<PDFSigAppVisible> copy(box.Clone());
    // Changing the original after the copy shows that the two share no left value.
    box.SetLeft(PDFSizeUu(99));
    EXPECT_EQ(copy->GetLeft()->GetUserUnits(nullptr), 1);
    EXPECT_EQ(copy->GetDescription(), L"Signed");
    try {
        // The file is looked for when it is set, not first when the appearance is built. The
        // refused path is not kept, so the font file is still empty below.
        box.SetFontFile(L"/nonexistent/font.ttf");
        ADD_FAILURE() << "a missing font file was taken";
    } catch (const PDFCoreException& e) {
        EXPECT_EQ(e.GetErrorNumber(), 5);
    }
    EXPECT_EQ(box.GetFontFile(), L"");
}

TEST(Matrices, RotationTranslationAndErrors)
{
    const Matrix r90 = Matrix::Rotation(90);
    // A point is a row multiplied from the left, so a turn of 90 takes (x, y) to (-y, x).
    EXPECT_EQ(r90(0, 0), 0);
    EXPECT_EQ(r90(0, 1), 1);
    EXPECT_EQ(r90(1, 0), -1);
    // The steps apply in the order written: (10, 20) turns to (-20, 10), and moving by 595 gives
    // (575, 10). This is the mapping of the rectangle test at Rotate 90.
    const Matrix point = Matrix(10, 20).Transform(Matrix::Rotation(90)).Transform(Matrix::Translation(595, 0));
    EXPECT_EQ(point.GetX(), 575);
    EXPECT_EQ(point.GetY(), 10);
    // With false the turn goes the other way, so 90 has to equal 270 entry by entry. Exact
    // comparison also demands that no rounding residue of sine or cosine stays in the entries.
    const Matrix cw = Matrix::Rotation(90, false);
    const Matrix r270 = Matrix::Rotation(270);
    for (uint32_t i = 0; i < 3; ++i)
        for (uint32_t j = 0; j < 3; ++j) {
            EXPECT_EQ(cw(i, j), r270(i, j));
            EXPECT_EQ(Matrix::Rotation(450)(i, j), r90(i, j));
        }
    struct Failure {
        const char* name;
        std::function<void()> body;
        int32_t code;
    };
    // Sizes that do not fit in a product have code 20; a matrix of bad shape and an index outside
    // it share 19. A point has a single row, so (1, 0) asks for one it lacks.
    const Failure failures[] = {
        {"row by 2x2", [] { (void)(Matrix(1, 2) * Matrix(2, 2, 0.0)); }, 20},
        {"ragged rows", [] { Matrix({{1, 2}, {3}}); }, 19},
        {"no columns", [] { Matrix(2, 0, 1.0); }, 19},
        {"out of range", [] { (void)Matrix(1, 2)(1, 0); }, 19},
    };
    for (const Failure& f : failures) {
        SCOPED_TRACE(f.name);
        try {
            f.body();
            ADD_FAILURE() << "no failure";
        } catch (const PDFException& e) {
            EXPECT_EQ(e.GetErrCode(), f.code);
        }
    }
    // 72 user units make one inch when no page changes the unit.
    EXPECT_NEAR(PDFSizeUu(72).GetMillimeters(nullptr), 25.4, 1e-12);
}

// The tests with text need this font installed, since SetFontFile refuses a missing file.
const char kDejaVu[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

std::string ContentOf(PDFStreamContent* stream)
{
    // Decoding first lets the tests compare plain operators, whatever filter the stream is stored
    // with.
    const PDFBytes bytes = stream->GetDecodedData(stream->GetDoc());
    return std::string(bytes.begin(), bytes.end());
}

std::vector<double> NumbersOf(PDFObj* obj, PDFDoc* doc)
{
    // An object that does not resolve to an array gives an empty vector, so a missing BBox or
    // Matrix shows as a failed comparison.
    std::vector<double> numbers;
    if (auto* array = ResolvePDFObj<PDFArray>(obj, doc))
        for (int64_t i = 0; i < static_cast<int64_t>(array->GetSize()); ++i)
            numbers.push_back(array->GetEntryAsDouble(i));
    return numbers;
}

std::vector<std::wstring> NamesOf(PDFObj* obj, PDFDoc* doc)
{
    std::vector<std::wstring> names;
    if (auto* array = ResolvePDFObj<PDFArray>(obj, doc))
        for (PDFObj* item : array->GetValue())
            names.push_back(ResolvePDFObj<PDFName>(item, doc)->GetValue());
    return names;
}

// The order counts, as the lists are compared as vectors. Each of the four forms carries all five
// names, even n0, which draws nothing.
const std::vector<std::wstring> kProcSet = {L"PDF", L"Text", L"ImageB", L"ImageC", L"ImageI"};

// The entry of a dictionary inside a dictionary, references followed.
template <typename T>
T* Inner(PDFDictionary* dict, const std::wstring& key, const std::wstring& name)
{
    // Both arguments fall back to null without a dictionary, so absent resources are not
    // dereferenced here.
    auto* inner = ResolvePDFObj<PDFDictionary>(dict ? dict->GetEntry(key) : nullptr, dict ? dict->GetDoc() : nullptr);
    return inner ? ResolvePDFObj<T>(inner->GetEntry(name), dict->GetDoc()) : nullptr;
}

// The numbers of the "q a b c d e f cm /name Do Q" line that draws the image.
std::vector<double> DrawingOf(const std::string& content, const std::string& name)
{
    std::istringstream lines(content);
    for (std::string line; std::getline(lines, line);) {
        if (line.find("/" + name + " Do") == std::string::npos)
            continue;
        // Skipping the two characters "q " leaves the six matrix numbers at the front, where the
        // stream reads them in order. A content without such a line gives an empty vector, which
        // the text alone case expects.
        std::istringstream words(line.substr(2));
        std::vector<double> numbers(6);
        for (double& n : numbers)
            words >> n;
        return numbers;
    }
    return {};
}

// The log text of the library error the action raised, or what went wrong;
// the capture was installed before the appearance made its channel.
std::wstring CoreErrorOf(const LogCapture& capture, const std::function<void()>& action)
{
    // Lines of an earlier action are dropped, so the ERROR line found below belongs to this one.
    LogCapture::Lines().clear();
    try {
        action();
        return L"no error";
    } catch (const PDFCoreException& e) {
        for (const auto& line : capture.LinesOf(L"QelPDFCore.PDFSigAppVisible"))
            if (line.level == L"ERROR")
                return line.text;
        return L"code " + std::to_wstring(e.GetErrorNumber()) + L" not logged";
    }
}

PDFBytes Picture(const Bytes& bytes)
{
    return PDFBytes(bytes.begin(), bytes.end());
}

// An RGBA PNG of width x height, opaque red on the left half, see-through on the right.
Bytes RgbaPng(uint32_t width, uint32_t height)
{
    // Four bytes for each pixel, row by row. The half is rounded down: at width 8, columns 0 to 3
    // are opaque and 4 to 7 have alpha 0, which gives the image a transparency to keep.
    Bytes rows;
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            rows.insert(rows.end(), {200, 30, 30, static_cast<unsigned char>(x < width / 2 ? 255 : 0)});
    return MakePng(width, height, 6, 8, rows);
}

class VisibleLayout : public ::testing::Test {
protected:
    // The box (10, 20, 100, 50) on page 1 of the file.
    PDFFormXO* Prepare(PDFFile& file, const PDFImage& background, const PDFImage& image, const std::wstring& text)
    {
        // The box ends with this function while the tests go on reading the form, so the form may
        // not depend on it. The file has to stay alive as long as the form is used.
        PDFSigAppVisible box = Box(10, 20, 100, 50);
        box.SetBackgroundImage(background);
        box.SetImage(image);
        box.SetDescription(text);
        if (!text.empty())
            box.SetFontFile(std::wstring(kDejaVu, kDejaVu + sizeof kDejaVu - 1));
        doc = file.GetDoc();
        return box.PrepareAppearanceObj(doc);
    }

    static PDFImage ImageOf(const Bytes& bytes)
    {
        PDFImage image;
        image.LoadFromMemory(Picture(bytes));
        return image;
    }

    // Set by Prepare to the document of the file last passed in, and used to resolve references.
    // It points into that file, so it is valid no longer than the file is.
    PDFDoc* doc = nullptr;
};

// Walks down the nesting: the outer form draws FRM, FRM draws n0 and then n2, and n2 holds both
// images and the text. Just the outer form's Matrix changes with the page; the inner layers keep
// the same layout at each turn.
TEST_F(VisibleLayout, FourLayeredFormsTurnedWithThePage)
{
    const PDFImage background = ImageOf(MakeGif(4, 2, {0, 1, 1, 0, 1, 0, 0, 1}, {0, 0, 0, 255, 255, 255}, 1));
    const PDFImage image = ImageOf(RgbaPng(8, 4));
    struct Case {
        int rotate;
        std::vector<double> matrix;
    };
    // The matrices are pure turns without a shift, written as a b c d e f. Rotate shows the page
    // turned clockwise, so the form is turned counterclockwise by the same angle to stand upright;
    // -90 acts as 270.
    const Case cases[] = {
        {0, {1, 0, 0, 1, 0, 0}},
        {90, {0, 1, -1, 0, 0, 0}},
        {180, {-1, 0, 0, -1, 0, 0}},
        {-90, {0, -1, 1, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rotate);
        auto file = PageFile(c.rotate);
        PDFFormXO* outer = Prepare(*file, background, image, L"Signed by\nJohn");
        EXPECT_EQ(ContentOf(outer), "q 1 0 0 1 0 0 cm /FRM Do Q");
        EXPECT_EQ(NumbersOf(outer->GetEntry(L"BBox"), doc), (std::vector<double>{0, 0, 100, 50}));
        EXPECT_EQ(NumbersOf(outer->GetEntry(L"Matrix"), doc), c.matrix);
        // Comparing the vectors takes -0 and 0 as equal, so the sign bit needs a check of its own.
        for (double value : NumbersOf(outer->GetEntry(L"Matrix"), doc))
            EXPECT_FALSE(value == 0 && std::signbit(value)) << "no -0 in the file";
        // The outer form leaves the optional FormType out, while the three forms inside it write
        // it as 1.
        EXPECT_EQ(outer->GetEntry(L"FormType"), nullptr);

        auto* frm = Inner<PDFFormXO>(outer->GetResources(), L"XObject", L"FRM");
        ASSERT_NE(frm, nullptr);
        EXPECT_EQ(ContentOf(frm), "q 1 0 0 1 0 0 cm /n0 Do Q\nq 1 0 0 1 0 0 cm /n2 Do Q");
        EXPECT_EQ(NumbersOf(frm->GetEntry(L"BBox"), doc), (std::vector<double>{0, 0, 100, 50}));
        EXPECT_EQ(NumbersOf(frm->GetEntry(L"Matrix"), doc), (std::vector<double>{1, 0, 0, 1, 0, 0}));
        auto* n0 = Inner<PDFFormXO>(frm->GetResources(), L"XObject", L"n0");
        auto* n2 = Inner<PDFFormXO>(frm->GetResources(), L"XObject", L"n2");
        ASSERT_NE(n0, nullptr);
        ASSERT_NE(n2, nullptr);
        // A percent sign starts a comment in PDF content, so this layer draws nothing. Its BBox is
        // 100 x 100 although the signature's box is 100 x 50.
        EXPECT_EQ(ContentOf(n0), "% DSBlank\n");
        EXPECT_EQ(NumbersOf(n0->GetEntry(L"BBox"), doc), (std::vector<double>{0, 0, 100, 100}));
        EXPECT_EQ(n0->GetResources()->GetEntry(L"XObject"), nullptr);
        for (PDFFormXO* form : {outer, frm, n0, n2})
            EXPECT_EQ(NamesOf(form->GetResources()->GetEntry(L"ProcSet"), doc), kProcSet);
        for (PDFFormXO* form : {frm, n0, n2}) {
            auto* type = ResolvePDFObj<PDFInteger>(form->GetEntry(L"FormType"), doc);
            ASSERT_NE(type, nullptr);
            EXPECT_EQ(type->GetValue(), 1);
        }

        EXPECT_EQ(NumbersOf(n2->GetEntry(L"BBox"), doc), (std::vector<double>{0, 0, 100, 50}));
        auto* drawnBackground = Inner<PDFImageXO>(n2->GetResources(), L"XObject", L"Im0");
        auto* drawnImage = Inner<PDFImageXO>(n2->GetResources(), L"XObject", L"Im1");
        auto* font = Inner<PDFFontType0>(n2->GetResources(), L"Font", L"F1");
        ASSERT_NE(drawnBackground, nullptr);
        ASSERT_NE(drawnImage, nullptr);
        ASSERT_NE(font, nullptr);
        EXPECT_NE(drawnBackground->GetEntry(L"SMask"), nullptr) << "the GIF's transparent colour";
        EXPECT_NE(drawnImage->GetEntry(L"SMask"), nullptr) << "the PNG's alpha";
        for (PDFImageXO* drawn : {drawnBackground, drawnImage})
            EXPECT_EQ(ResolvePDFObj<PDFName>(drawn->GetEntry(L"Filter"), doc)->GetValue(), L"FlateDecode");
        const std::string content = ContentOf(n2);
        // rfind from position 0 tests the start of the content. The background comes first, so it
        // lies beneath the image and the text, and it is stretched to the full 100 x 50 without
        // margins or regard to its own proportions.
        EXPECT_EQ(content.rfind("q 100 0 0 50 0 0 cm /Im0 Do Q\nq ", 0), 0u) << content;
        // The 2:1 image fills the left half's width of 42 and is centred in height.
        EXPECT_EQ(DrawingOf(content, "Im1"), (std::vector<double>{42, 0, 0, 21, 4, 14.5}));
        EXPECT_NE(content.find("/F1 "), std::string::npos);
        // The text starts at the right half plus its margin: 50 + 4 = 54.
        EXPECT_NE(content.find("1 0 0 1 54 "), std::string::npos) << "text on the right half: " << content;
        EXPECT_NE(content.find("\nT*\n"), std::string::npos) << "the line feed breaks the line: " << content;
    }
}

TEST_F(VisibleLayout, ImageAndTextShareTheBoxOrTakeItAlone)
{
    struct Case {
        const char* what;
        Bytes picture;
        std::wstring text;
        std::vector<double> drawing;
        std::string textStart;
    };
    // The flat image keeps the full 92 x 8 and sits at (50 - 8) / 2 = 21. Beside text, the 1:4
    // image is limited by the height of 42, so it is 10.5 wide and is centred in the left half at
    // 4 + (42 - 10.5) / 2 = 19.75. Text alone begins at the left margin of 4, not at 54.
    const Case cases[] = {
        // Alone, a 2:1 image takes the width less the margins: 92 x 46 is
        // too high for 42, so the height limits it.
        {"wide image alone", RgbaPng(8, 4), L"", {84, 0, 0, 42, 8, 4}, ""},
        {"flat image alone", RgbaPng(46, 4), L"", {92, 0, 0, 8, 4, 21}, ""},
        {"tall image beside text", RgbaPng(2, 8), L"x", {10.5, 0, 0, 42, 19.75, 4}, "1 0 0 1 54 "},
        {"text alone", {}, L"x", {}, "1 0 0 1 4 "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto file = PageFile(0);
        const PDFImage image = c.picture.empty() ? PDFImage() : ImageOf(c.picture);
        PDFFormXO* outer = Prepare(*file, PDFImage(), image, c.text);
        auto* frm = Inner<PDFFormXO>(outer->GetResources(), L"XObject", L"FRM");
        auto* n2 = Inner<PDFFormXO>(frm->GetResources(), L"XObject", L"n2");
        const std::string content = ContentOf(n2);
        EXPECT_EQ(DrawingOf(content, "Im1"), c.drawing) << content;
        // Im0 is the name of the background and Im1 that of the image. The image keeps its name
        // when there is no background.
        EXPECT_EQ(Inner<PDFImageXO>(n2->GetResources(), L"XObject", L"Im0"), nullptr);
        if (c.textStart.empty())
            EXPECT_EQ(Inner<PDFDictionary>(n2->GetResources(), L"Font", L"F1"), nullptr);
        else
            EXPECT_NE(content.find(c.textStart), std::string::npos) << content;
    }
    // With neither image nor text the layer n2 is still made and reachable through FRM, but it is
    // empty.
    auto file = PageFile(0);
    PDFFormXO* outer = Prepare(*file, PDFImage(), PDFImage(), L"");
    auto* frm = Inner<PDFFormXO>(outer->GetResources(), L"XObject", L"FRM");
    auto* n2 = Inner<PDFFormXO>(frm->GetResources(), L"XObject", L"n2");
    EXPECT_EQ(ContentOf(n2), "");
    EXPECT_EQ(n2->GetEntry(L"Resources"), nullptr) << "no ProcSet without resources";
}

TEST_F(VisibleLayout, TextFollowsThePageUserUnit)
{
    // At UserUnit 2 a text measures half as wide, so a long line fits at a
    // larger size.
    const std::wstring text = L"Digitally signed by a rather long signer name";
    auto sizeOf = [&](const std::string& entries) {
        auto file = PageFile(0, entries);
        PDFFormXO* outer = Prepare(*file, PDFImage(), PDFImage(), text);
        auto* frm = Inner<PDFFormXO>(outer->GetResources(), L"XObject", L"FRM");
        const std::string content = ContentOf(Inner<PDFFormXO>(frm->GetResources(), L"XObject", L"n2"));
        // With text alone the content begins with a number, taken here as the text size. Were an
        // operator to come first, stod would throw and the test would fail.
        return std::stod(content.substr(0, content.find(' ')));
    };
    // Just the order of the sizes is checked, so the test does not hang on the exact metrics of
    // the font.
    EXPECT_LT(sizeOf(""), sizeOf("/UserUnit 2"));
}

TEST_F(VisibleLayout, MissingSettingsAndBadInputAreRefused)
{
    LogCapture capture(PdfLogDomain());
    auto file = PageFile(0);
    PDFDoc* fileDoc = file->GetDoc();
    // The missing rectangle is reported even though no image or text was set either.
    PDFSigAppVisible zero = Box(0, 0, 0, 0);
    EXPECT_EQ(CoreErrorOf(capture, [&] { zero.PrepareAppearanceObj(fileDoc); }),
              L"Error 14 | Additional information: Signature rectangle missing");
    PDFSigAppVisible noFont = Box(10, 20, 100, 50);
    noFont.SetDescription(L"Signed");
    EXPECT_EQ(CoreErrorOf(capture, [&] { noFont.PrepareAppearanceObj(fileDoc); }),
              L"Error 14 | Additional information: Font file not set");
    PDFSigAppVisible notAFont = Box(10, 20, 100, 50);
    notAFont.SetDescription(L"Signed");
    // This file exists, so setting it succeeds; it is no font, so the failure comes when the
    // appearance is built and has another code than a font never set.
    notAFont.SetFontFile(L"/etc/hostname");
    EXPECT_EQ(CoreErrorOf(capture, [&] { notAFont.PrepareAppearanceObj(fileDoc); }),
              L"Error 68 | Additional information: Font loading failed");
    // The file has one page. Building reports page 2 with code 69, whereas CheckPosition refuses
    // the same page with 3.
    PDFSigAppVisible noPage = Box(10, 20, 100, 50, 2);
    EXPECT_EQ(CoreErrorOf(capture, [&] { noPage.PrepareAppearanceObj(fileDoc); }),
              L"Error 69 | Additional information: Signature page not found");

    PDFSigAppVisible damaged = Box(10, 20, 100, 50);
    Bytes png = RgbaPng(4, 4);
    // A PNG ends with an IEND chunk of 12 bytes, so cutting 20 also damages the chunk before it.
    // Loading the image still succeeds, and the fault shows when the appearance is built.
    png.resize(png.size() - 20);
    damaged.SetImage(ImageOf(png));
    const PDFFailure bad = FailureOf([&] { damaged.PrepareAppearanceObj(fileDoc); });
    EXPECT_EQ(bad.text, L"Bad PNG image format");

    auto slanted = PageFile(45);
    PDFSigAppVisible box = Box(10, 20, 100, 50);
    // The failure names the public method as its source, with code 3 and a text about the Rotate
    // entry.
    const PDFFailure turned = FailureOf([&] { box.PrepareAppearanceObj(slanted->GetDoc()); });
    EXPECT_EQ(turned.code, 3);
    EXPECT_EQ(turned.sourceMethod, L"PrepareAppearanceObj");
    EXPECT_EQ(turned.text, L"The value of Rotate entry in a Page Object dictionary must be a multiple of 90.");
}

TEST(DescriptionPieces, WordsKeepOneSpaceAndLineBreaksArePieces)
{
    // A line break is a piece of its own and, like each word, ends with one space.
    const std::wstring br = L"\n ";
    struct Case {
        const wchar_t* what;
        std::wstring text;
        std::vector<std::wstring> pieces;
    };
    // A word gets its closing space even when the text has none there: in "Signed by\nJohn" the
    // line feed ends "by ", adds a break, and "John " ends with the text. Leading and repeated
    // spaces make no empty pieces, whereas repeated line feeds each make a break. The length of 7
    // in the NUL case is needed, as a string built from the bare literal would already end at the
    // NUL.
    const Case cases[] = {
        {L"words and a line feed", L"Signed by\nJohn", {L"Signed ", L"by ", br, L"John "}},
        {L"trailing space", L"a b ", {L"a ", L"b "}},
        {L"trailing line feed", L"a\n", {L"a ", br}},
        {L"spaces in a row", L"  a  b", {L"a ", L"b "}},
        {L"CR LF is one break", L"a\r\nb", {L"a ", br, L"b "}},
        {L"lone CR breaks", L"a\rb", {L"a ", br, L"b "}},
        {L"two line feeds", L"a\n\nb", {L"a ", br, br, L"b "}},
        {L"up to the first NUL", std::wstring(L"a b\0c d", 7), {L"a ", L"b "}},
        {L"empty", L"", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(SplitDescription(c.text), c.pieces);
    }
}

} // namespace
