// Text blocks in a rectangle: the font size search, line breaking, the
// operators written, and the form's resources and content; image drawing
// into a form shares the resources and content steps.
#include "ImageFiles.h"
#include "PDFFailure.h"
#include "PDFTestFile.h"
#include "TestDoc.h"

#include "pdfcore/PDFFontType0.h"
#include "pdfcore/PDFImageXO.h"
#include "pdfcore/PDFReferenceObj.h"
#include "pdfcore/PDFStreamContent.h"
#include "pdfcore/PDFTextElement.h"

#include <gtest/gtest.h>

using namespace QelPDFCoreLib;
using namespace QelPDFCoreLib::test;

namespace {

// Cuts each element down to one char, so it suits only ASCII text such as the operators compared
// here.
std::string Narrow(const std::wstring& text)
{
    return std::string(text.begin(), text.end());
}

class TextElementTest : public ::testing::Test {
protected:
    TextElementTest()
    {
        doc.GetXRefTable()->EnsureUpdateRevision();
        font = doc.AddNew(new PDFFontType0());
        // The font must be installed at this path; the expected line breaks rest on its glyph
        // widths.
        const std::string bytes = ReadBytes("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
        font->LoadFromMemory(PDFBytes(bytes.begin(), bytes.end()));
        form = doc.AddNew(new PDFStreamContent());
        element.font = font;
        element.x = 10;
        element.y = 20;
        // The height is left out on purpose: each test sets the one its expected font size depends
        // on.
        element.width = 500;
    }

    std::string Content() const
    {
        PDFBytes bytes = form->GetDecodedData(const_cast<TestDoc*>(&doc));
        return std::string(bytes.begin(), bytes.end());
    }

    // The document is declared first and so destroyed last. The font and the form are plain
    // pointers to objects added to it, and the fixture never deletes them.
    TestDoc doc{1};
    PDFFontType0* font = nullptr;
    PDFStreamContent* form = nullptr;
    PDFTextElement element;
};

TEST_F(TextElementTest, FontSizeSearchHalvesThenClimbs)
{
    struct Case {
        const char* what;
        double height;
        double width;
        std::vector<std::wstring> pieces;
        double size;
    };
    // The sizes found are multiples of 0.25 whose lines together stay below the height: two lines
    // in 40 take 2 * 19.75 = 39.5, while 2 * 20 = 40 is already refused. When nothing fits, in
    // height or in width, the answer is 1 and not a failure.
    const Case cases[] = {
        {"short line, 20 high", 20, 500, {L"Hi "}, 19.75},
        {"14.5 high", 14.5, 500, {L"Hi "}, 14.25},
        {"lower than one unit", 0.5, 500, {L"Hi "}, 1},
        {"a word wider than the box at every size", 40, 0.5, {L"Wide "}, 1},
        {"two lines in 40", 40, 500, {L"A ", L"\n ", L"B "}, 19.75},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh copy for each case, so that no computed size carries over from the one before.
        PDFTextElement text = element;
        text.height = c.height;
        text.width = c.width;
        text.pieces = c.pieces;
        text.AproximateMaxFontSize();
        EXPECT_TRUE(text.fontSizeComputed);
        EXPECT_DOUBLE_EQ(text.fontSize, c.size);
    }
}

TEST_F(TextElementTest, LinesAndOperators)
{
    element.height = 40;
    element.pieces = {L"\n ", L"A ", L"\n ", L"\n ", L"B "};
    const std::string built = Narrow(element.BuildElement(L"F1"));
    // The size search counts the leading break as a line (four lines: 9.75);
    // the three written lines leave 10.75: the first baseline is at
    // 20 + 40 - 7.8 - 5.375.
    EXPECT_DOUBLE_EQ(element.fontSize, 9.75);
    // 7.8 is 0.8 of the size 9.75, and 5.375 is half of the 10.75 left over by 3 * 9.75 = 29.25.
    // The leading break writes nothing; the two later breaks give one T* each, which leaves an
    // empty line between A and B. Each character is written as two bytes, the high one as the
    // octal escape \000.
    EXPECT_EQ(built, "9.75 TL\n/F1 9.75 Tf\nBT\n1 0 0 1 10 46.825 Tm\n"
                     "(\\000A\\000 ) Tj\nT*\nT*\n(\\000B\\000 ) Tj\nET");

    // Copied after the build, so it already holds the size 9.75. The maximum caps only the size
    // that is written; the stored fontSize keeps its value.
    PDFTextElement bounded = element;
    bounded.maxFontSize = 5;
    EXPECT_EQ(Narrow(bounded.BuildElement(L"F1")).substr(0, 17), "5 TL\n/F1 5 Tf\nBT\n");
    EXPECT_DOUBLE_EQ(bounded.fontSize, 9.75);
}

TEST_F(TextElementTest, WordsWrapByMeasuredWidth)
{
    element.height = 100;
    element.pieces = {L"one ", L"two ", L"three "};
    // At size 10 each word is under 40 points wide, two are not.
    element.fontSize = 10;
    // Marks the size 10 as already found, so that the wrapping is tested at this size and not at
    // one searched for the height of 100.
    element.fontSizeComputed = true;
    element.width = 40;
    const std::string built = Narrow(element.BuildElement(L"F1"));
    // Only the middle of the output is compared, which keeps this test free of the baseline
    // arithmetic.
    EXPECT_NE(built.find("(\\000o\\000n\\000e\\000 ) Tj\nT*\n(\\000t\\000w\\000o\\000 ) Tj\nT*\n"), std::string::npos)
        << built;
}

TEST_F(TextElementTest, WriteIntoFormResourcesAndContent)
{
    element.height = 20;
    element.pieces = {L"Hi "};
    element.WriteElement(form, L"F1");
    const std::string first = Content();
    EXPECT_EQ(first.substr(0, 11), "19.75 TL\n/F") << "no leading newline into empty content";
    auto* resources = dynamic_cast<PDFDictionary*>(form->GetEntry(L"Resources"));
    ASSERT_NE(resources, nullptr);
    auto* fonts = dynamic_cast<PDFDictionary*>(resources->GetEntry(L"Font"));
    ASSERT_NE(fonts, nullptr);
    // The form holds a reference to the font and not a copy, so several forms can share one font
    // object.
    auto* reference = dynamic_cast<PDFReferenceObj*>(fonts->GetEntry(L"F1"));
    ASSERT_NE(reference, nullptr);
    EXPECT_EQ(reference->GetValue().GetNumber(), font->GetObjectNumber());

    // A resource name can be used once per form, even for the same font; the same element goes in
    // again under F2.
    PDFFailure taken = FailureOf([&] { element.WriteElement(form, L"F1"); });
    EXPECT_EQ(taken.text, L"Choosen fontName already exists");
    EXPECT_EQ(taken.code, 3);
    element.WriteElement(form, L"F2");
    // The second element is appended: the earlier operators stay as they were and a newline parts
    // the two.
    EXPECT_EQ(Content().substr(0, first.size() + 1), first + "\n");

    auto* image = doc.AddNew(new PDFImageXO());
    // One pixel of 8-bit RGB.
    image->LoadFromMemory(MakePng(1, 1, 2, 8, {1, 2, 3}));
    PDFStreamContent* second = doc.AddNew(new PDFStreamContent());
    // The six numbers go to the cm operator in this order: 100 wide and 50 high, with the
    // lower-left corner at 10, 20.
    image->WriteElement(second, L"Im1", 100, 0, 0, 50, 10, 20);
    image->WriteElement(second, L"Im2", 12.345678, 0, 0, 0.5, 0, 0);
    PDFBytes drawn = second->GetDecodedData(&doc);
    // Numbers are rounded to three decimals, 12.345678 to 12.346, and whole ones are written
    // without a decimal point.
    EXPECT_EQ(std::string(drawn.begin(), drawn.end()), "q 100 0 0 50 10 20 cm /Im1 Do Q\nq 12.346 0 0 0.5 0 0 cm /Im2 Do Q");
    EXPECT_EQ(FailureOf([&] { image->WriteElement(second, L"Im1", 1, 0, 0, 1, 0, 0); }).text,
              L"Choosen imageName already exists");
}

TEST_F(TextElementTest, BadParameters)
{
    const struct {
        PDFFontType0* font;
        double height;
        double width;
    } cases[] = {{nullptr, 10, 10}, {font, 0, 10}, {font, 10, 0}, {font, -1, 10}};
    for (const auto& c : cases) {
        PDFTextElement text;
        text.font = c.font;
        text.height = c.height;
        text.width = c.width;
        text.pieces = {L"A "};
        // Each method must report its own name. WriteElement and BuildElement therefore have to
        // check the parameters themselves before they hand on to another method, or the inner name
        // would show up in the failure.
        for (const auto& [method, action] : std::vector<std::pair<std::wstring, std::function<void()>>>{
                 {L"AproximateMaxFontSize", [&] { text.AproximateMaxFontSize(); }},
                 {L"BuildElement", [&] { text.BuildElement(L"F1"); }},
                 {L"WriteElement", [&] { text.WriteElement(form, L"F1"); }},
             }) {
            PDFFailure failure = FailureOf(action);
            EXPECT_EQ(failure.text, L"Bad parameter");
            EXPECT_EQ(failure.code, 3);
            EXPECT_EQ(failure.sourceMethod, method);
        }
    }
    // With a usable height the null form is what gets reported, and not the box.
    element.height = 10;
    EXPECT_EQ(FailureOf([&] { element.WriteElement(nullptr, L"F1"); }).text, L"writeToFormXO can't be null");
}

} // namespace
