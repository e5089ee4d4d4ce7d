// Visible appearances: placement checks against the page as displayed, the
// widget rectangle on turned pages, and the matrices and sizes they use.
#include "HandPDF.h"

#include "pdfcore/Matrix.h"
#include "pdfcore/PDFArray.h"
#include "pdfcore/PDFCoreLibrary.h"
#include "pdfcore/PDFDoc.h"
#include "pdfcore/PDFException.h"
#include "pdfcore/PDFFile.h"
#include "pdfcore/PDFSigAppVisible.h"
#include "pdfcore/PDFSize.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace QelPDFCoreLib;
using namespace QelPDFCoreLib::test;

namespace {

// One page of 595 x 842 with the given Rotate.
std::unique_ptr<PDFFile> PageFile(int rotate)
{
    HandPDF pdf;
    pdf.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    pdf.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Rotate " + std::to_string(rotate) + " >>");
    pdf.FinishClassic("/Size 4 /Root 1 0 R");
    PDFCoreInitialize();
    auto file = std::make_unique<PDFFile>();
    const std::string& bytes = pdf.Bytes();
    file->OpenBuffer(PDFBytes(bytes.begin(), bytes.end()));
    return file;
}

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
    PDFSigAppVisible fromRight = Box(-10, 20, 100, 50);
    ASSERT_EQ(CheckCode(fromRight, doc), 0);
    EXPECT_EQ(fromRight.GetLeft()->GetUserUnits(nullptr), 485) << "a negative left counts from the right";

    auto turned = PageFile(90);
    PDFSigAppVisible wide = Box(700, 0, 100, 50);
    EXPECT_EQ(CheckCode(wide, *turned->GetDoc()), 0) << "a turned page is 842 wide as displayed";
}

TEST(VisibleAppearance, RectangleTurnsWithThePage)
{
    struct Case {
        int rotate;
        std::vector<double> rect;
    };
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
    EXPECT_THROW(box.CreateSignatureRectangle(slanted->GetDoc()), PDFException);
}

TEST(VisibleAppearance, CloneIsIndependent)
{
    PDFSigAppVisible box = Box(1, 2, 3, 4);
    box.SetDescription(L"Signed");
    std::unique_ptr<PDFSigAppVisible> copy(box.Clone());
    box.SetLeft(PDFSizeUu(99));
    EXPECT_EQ(copy->GetLeft()->GetUserUnits(nullptr), 1);
    EXPECT_EQ(copy->GetDescription(), L"Signed");
    try {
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
    EXPECT_EQ(r90(0, 0), 0);
    EXPECT_EQ(r90(0, 1), 1);
    EXPECT_EQ(r90(1, 0), -1);
    const Matrix point = Matrix(10, 20).Transform(Matrix::Rotation(90)).Transform(Matrix::Translation(595, 0));
    EXPECT_EQ(point.GetX(), 575);
    EXPECT_EQ(point.GetY(), 10);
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
    EXPECT_NEAR(PDFSizeUu(72).GetMillimeters(nullptr), 25.4, 1e-12);
}

} // namespace
