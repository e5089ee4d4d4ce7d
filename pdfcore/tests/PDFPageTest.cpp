// Pages and page tree nodes: inherited boxes and rotation, sizes, entry
// rules, and walks up Parent links that loop.
#include "ParsedTestDoc.h"
#include "PDFFailure.h"
#include "TestDoc.h"

#include "pdfcore/NestingDepth.h"
#include "pdfcore/PDFArray.h"
#include "pdfcore/PDFDictionaryTypeDetector.h"
#include "pdfcore/PDFInteger.h"
#include "pdfcore/PDFName.h"
#include "pdfcore/PDFPage.h"
#include "pdfcore/PDFPageTreeNode.h"
#include "pdfcore/PDFReal.h"
#include "pdfcore/PDFReferenceObj.h"

#include <gtest/gtest.h>

#include <memory>
#include <typeinfo>

using namespace QelPDFCoreLib;
using namespace QelPDFCoreLib::test;

namespace {

// Checks how pages take boxes and rotation from the nodes above them, compute sizes, and are told
// apart from plain dictionaries. The fixture creates the type registry before each test and
// destroys it after; Tree links page 3 to node 2 and node 2 to node 1 by references, which the
// walks upward resolve through m_doc. Box allocates an array of reals that the dictionary it is
// put into takes over. Tests of detection parse text instead, and there a Parent may cause further
// objects to be read.
PDFArray* Box(std::initializer_list<double> values)
{
    auto* array = new PDFArray();
    for (double value : values)
        array->Add(new PDFReal(value));
    return array;
}

class PDFPageTest : public ::testing::Test {
protected:
    void SetUp() override { AbstractPDFDictionaryTypeDetector::CreateRegistry(); }
    void TearDown() override { AbstractPDFDictionaryTypeDetector::DestroyRegistry(); }

    // page 3 -> node 2 -> node 1, each with the given extra entries.
    PDFPage* Tree(std::vector<std::pair<const wchar_t*, PDFObj*>> top,
                  std::vector<std::pair<const wchar_t*, PDFObj*>> middle,
                  std::vector<std::pair<const wchar_t*, PDFObj*>> leaf)
    {
        auto* root = new PDFPageTreeNode();
        for (auto& [key, value] : top)
            root->SetDictEntry(key, value, true);
        m_doc.Put(1, root);
        auto* node = new PDFPageTreeNode();
        // Node 1 is already in the document and node 2 knows that document before Parent is set,
        // so the reference 1 0 R can be resolved when the entry is checked.
        node->SetDoc(&m_doc);
        node->SetDictEntry(L"Parent", new PDFReferenceObj(1, 0), true);
        for (auto& [key, value] : middle)
            node->SetDictEntry(key, value, true);
        m_doc.Put(2, node);
        auto* page = new PDFPage();
        page->SetDoc(&m_doc);
        page->SetDictEntry(L"Parent", new PDFReferenceObj(2, 0), true);
        for (auto& [key, value] : leaf)
            page->SetDictEntry(key, value, true);
        m_doc.Put(3, page);
        return page;
    }

    TestDoc m_doc;
};

TEST_F(PDFPageTest, BoxesAndRotationAreInherited)
{
    // The page has no entries of its own but Parent: CropBox comes from node 2, MediaBox and
    // Rotate from node 1.
    PDFPage* page = Tree({{L"MediaBox", Box({0, 0, 595, 842})}, {L"Rotate", new PDFInteger(450)}},
                         {{L"CropBox", Box({0, 0, 300, 400})}}, {});
    EXPECT_EQ(page->GetCropBoxWidth(false), 300);
    EXPECT_EQ(page->GetCropBoxHeight(false), 400);
    EXPECT_EQ(page->GetMediaBox()->RectGetURY(), 842);
    EXPECT_EQ(page->GetCropBox(false)->RectGetURX(), 300);
    EXPECT_EQ(page->GetRotate(), 450);
    // 450 is one full turn plus 90, so the width is the crop box height of 400. The second
    // argument turns this swap on, and GetRotate itself returns 450 unreduced.
    EXPECT_EQ(page->GetWidth(false, true), 400);
    EXPECT_EQ(page->GetWidth(false, false), 300);
    EXPECT_EQ(page->GetHeight(false, true), 300);
    EXPECT_EQ(page->GetParent(), m_doc.GetObject(2, 0, true));

    PDFPage* own = Tree({{L"MediaBox", Box({0, 0, 595, 842})}}, {}, {{L"MediaBox", Box({0, 0, 100, 50})}});
    EXPECT_EQ(own->GetCropBox(false), nullptr);
    // The page's own MediaBox hides the inherited one, and it gives the size where no CropBox
    // exists: 100, not 595.
    EXPECT_EQ(own->GetWidth(false, true), 100);
    EXPECT_EQ(own->GetRotate(), 0);
}

TEST_F(PDFPageTest, RotationSwapsWidthAndHeightForQuarterTurns)
{
    // Odd multiples of 90 swap the sides of a box 100 wide and 200 high. Negative angles need
    // cases of their own, because in C++ -90 % 360 is -90 and not 270.
    for (int32_t rotate : {90, 270, 450, -90, -270}) {
        PDFPage* page = Tree({}, {}, {{L"CropBox", Box({10, 10, 110, 210})}, {L"Rotate", new PDFInteger(rotate)}});
        EXPECT_EQ(page->GetWidth(false, true), 200) << rotate;
        EXPECT_EQ(page->GetHeight(false, true), 100) << rotate;
    }
    for (int32_t rotate : {0, 180, -180, 360}) {
        PDFPage* page = Tree({}, {}, {{L"CropBox", Box({10, 10, 110, 210})}, {L"Rotate", new PDFInteger(rotate)}});
        EXPECT_EQ(page->GetWidth(false, true), 100) << rotate;
    }
}

TEST_F(PDFPageTest, MillimetresAndFailures)
{
    PDFPage* page = Tree({}, {}, {{L"CropBox", Box({10, 10, 110, 210})}});
    EXPECT_NEAR(page->GetCropBoxWidth(true), 35.2777777, 1e-6);
    // 100 points are 100 * 25.4 / 72 = 35.28 mm. With a UserUnit of 2.5 the same box measures 250
    // points, which are 88.19 mm.
    page->SetDictEntryUnchecked(L"UserUnit", new PDFReal(2.5), true);
    EXPECT_NEAR(page->GetWidth(true, false), 88.1944444, 1e-6);

    auto coreCode = [](const std::function<void()>& action) {
        try {
            action();
        } catch (const PDFCoreException& e) {
            return e.GetErrorNumber();
        }
        return 0;
    };
    PDFPage* bare = Tree({}, {}, {});
    EXPECT_EQ(coreCode([&] { bare->GetCropBoxWidth(false); }), 67);
    PDFDictionary five;
    five.SetDictEntry(L"CropBox", Box({0, 0, 1, 2, 3}), true);
    // A plain dictionary has no rule for CropBox and the copy keeps the five numbers, so the
    // failure appears only when the width is read.
    PDFPage copied(five);
    EXPECT_EQ(coreCode([&] { copied.GetWidth(false, false); }), 2);
}

TEST_F(PDFPageTest, EntryRulesDecideDetection)
{
    const auto detect = ParsedClassName;
    const std::string page = typeid(PDFPage).name();
    const std::string node = typeid(PDFPageTreeNode).name();
    const std::string plain = typeid(PDFDictionary).name();
    EXPECT_EQ(detect("<< /Type /Page /UserUnit 2.5 >>"), page);
    EXPECT_EQ(detect("<< /Type /Page /UserUnit 2 >>"), page);
    // An unfit entry is no parse error: the object is read as a plain dictionary. UserUnit has to
    // be a number above zero.
    for (const char* bad : {"0", "-1", "/Big", "0.0"})
        EXPECT_EQ(detect(std::string("<< /Type /Page /UserUnit ") + bad + " >>"), plain) << bad;
    EXPECT_EQ(detect("<< /Type /Page /MediaBox [0 0 1] >>"), plain);
    EXPECT_EQ(detect("<< /Type /Pages /Kids [] /Count 0 >>"), node);
    EXPECT_EQ(detect("<< /Type /Pages /Kids [] /Count -1 >>"), plain);
    EXPECT_EQ(detect("<< /Type /Pages /Kids [] /Count 1 /CropBox [0 0 1] >>"), plain);
    EXPECT_EQ(detect("<< /Type /Pages /Count 1 >>"), plain);
    EXPECT_EQ(detect("<< /Type /Page /Parent 5 0 R >>"), plain) << "a Parent that is no node";

    PDFPageTreeNode fresh;
    EXPECT_EQ(fresh.GetCount(), 0);
    ASSERT_NE(fresh.GetKids(), nullptr);
    fresh.SetDictEntryUnchecked(L"Count", new PDFInteger(3), true);
    EXPECT_EQ(fresh.GetCount(), 3);
}

TEST_F(PDFPageTest, ParentLinksThatLoopEndInAnError)
{
    // Objects already read: the walk sees a node twice.
    PDFPage* page = Tree({}, {}, {});
    // Node 1 now points back to node 2. No object here has a Rotate, so the search keeps climbing:
    // 3, 2, 1 and 2 again, where the second visit stops it.
    static_cast<PDFDictionary*>(m_doc.GetObject(1, 0, true))
        ->SetDictEntryUnchecked(L"Parent", new PDFReferenceObj(2, 0), true);
    PDFFailure loop = FailureOf([&] { page->GetRotate(); });
    EXPECT_EQ(loop.code, 2);
    EXPECT_EQ(loop.text, L"Page tree Parent links form a cycle");
    EXPECT_EQ(FailureOf([&] { page->GetCropBox(true); }).text, L"Page tree Parent links form a cycle");

    // Objects read while their type is decided: each Parent is parsed again
    // until the one nesting bound stops it.
    const std::string bytes = "1 0 obj\n<< /Type /Page /Parent 2 0 R >>\nendobj\n"
                              "2 0 obj\n<< /Type /Pages /Kids [1 0 R] /Count 1 /Parent 3 0 R >>\nendobj\n"
                              "3 0 obj\n<< /Type /Pages /Kids [2 0 R] /Count 1 /Parent 2 0 R >>\nendobj\n";
    ParsedTestDoc doc(bytes);
    doc.FindObjects();
    PDFFailure reentered = FailureOf([&] { doc.GetObject(1, 0, true); });
    EXPECT_EQ(reentered.code, 38);
    EXPECT_EQ(reentered.text, L"Objects nested too deeply");
    // The depth count must be back at 0 after the throw, or the next parse would start with part
    // of the bound used up.
    EXPECT_EQ(NestingDepth::Current(), 0);
    EXPECT_LE(doc.Parses(), NestingDepth::GetMaxDepth() + 1);
}

TEST_F(PDFPageTest, ATreeReadFromAFileIsTyped)
{
    const std::string bytes = "1 0 obj\n<< /Type /Pages /Kids [2 0 R] /Count 1 /Rotate -90 "
                              "/MediaBox [0 0 200 100] >>\nendobj\n"
                              "2 0 obj\n<< /Type /Page /Parent 1 0 R >>\nendobj\n";
    ParsedTestDoc doc(bytes);
    doc.FindObjects();
    auto* page = dynamic_cast<PDFPage*>(doc.GetObject(2, 0, true));
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(typeid(*page), typeid(PDFPage));
    EXPECT_EQ(typeid(*doc.GetObject(1, 0, true)), typeid(PDFPageTreeNode));
    EXPECT_EQ(page->GetRotate(), -90);
    EXPECT_EQ(page->GetWidth(false, true), 100);
    EXPECT_EQ(page->GetHeight(false, true), 200);
    // Two parses for two objects: reading the page also reads its Parent, and later calls return
    // the object already held.
    EXPECT_EQ(doc.Parses(), 2);
}

} // namespace
