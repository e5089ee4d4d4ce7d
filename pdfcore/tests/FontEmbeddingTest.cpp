// TrueType fonts embedded as an Identity-H composite font: the dictionaries
// and streams written for DejaVu Sans, the widths array's run coding, text
// widths, and the refusals of an unloaded or copied font.
#include "PDFFailure.h"
#include "PDFTestFile.h"
#include "ParsedTestDoc.h"
#include "TestDoc.h"

#include "pdfcore/PDFArray.h"
#include "pdfcore/PDFDictionaryTypeDetector.h"
#include "pdfcore/PDFFontCIDFontType2.h"
#include "pdfcore/PDFFontCIDSystemInfo.h"
#include "pdfcore/PDFFontDescriptor.h"
#include "pdfcore/PDFFontType0.h"
#include "pdfcore/PDFImageXO.h"
#include "pdfcore/PDFXObject.h"
#include "pdfcore/PDFInteger.h"
#include "pdfcore/PDFName.h"
#include "pdfcore/PDFReal.h"
#include "pdfcore/PDFReferenceObj.h"
#include "pdfcore/PDFStreamContent.h"
#include "pdfcore/PDFString.h"

#include <gtest/gtest.h>

#include <map>

using namespace QelPDFCoreLib;
using namespace QelPDFCoreLib::test;

namespace {

// Embeds real font files through a composite font object and then walks the objects this creates,
// from the Type0 dictionary over its single descendant to the glyph map, widths, descriptor and
// font stream. Most links are indirect references, which the fixture resolves through the
// document's cross-reference table; the document must therefore be attached before a font is
// loaded. The expected numbers are those of the installed fonts at these paths, scaled from 2048
// units per em to 1000. A second fixture checks which class the parser picks for dictionaries and
// streams given as text.
const char kDejaVu[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const char kDejaVuOblique[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Oblique.ttf";
const char kDejaVuMono[] = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";

PDFBytes FontBytes(const char* path)
{
    const std::string bytes = ReadBytes(path);
    return PDFBytes(bytes.begin(), bytes.end());
}

// A missing entry or one of another type gives a marker text, so a comparison fails readably and
// nothing is dereferenced through null.
std::wstring NameOf(PDFObj* obj)
{
    auto* name = dynamic_cast<PDFName*>(obj);
    return name ? name->GetValue() : L"<not a name>";
}

// Takes integers and reals alike, since a test of the value should not depend on how it is
// written. Anything else records a failure and returns -1, so the test goes on.
double NumberOf(PDFObj* obj)
{
    if (auto* integer = dynamic_cast<PDFInteger*>(obj))
        return integer->GetValue();
    if (auto* real = dynamic_cast<PDFReal*>(obj))
        return real->GetValue();
    ADD_FAILURE() << "not a number";
    return -1;
}

// The width of every code the W array names, and how many entries it has.
std::map<long, double> WidthsOf(PDFArray& w)
{
    // The array mixes two groups: a first code with a list of widths, and a first code, a last
    // code and one shared width. For example 32 [10 20] 40 42 5 gives 32:10, 33:20 and 5 for each
    // of 40, 41 and 42.
    std::map<long, double> widths;
    std::vector<PDFObj*> items = w.GetValue();
    // The step stands in the body because a group takes two or three entries. Using at() makes a
    // group cut short throw instead of reading past the end.
    for (size_t i = 0; i < items.size();) {
        const long first = static_cast<long>(NumberOf(items[i]));
        if (auto* singles = dynamic_cast<PDFArray*>(items.at(i + 1))) {
            long code = first;
            for (PDFObj* width : singles->GetValue())
                widths[code++] = NumberOf(width);
            i += 2;
            continue;
        }
        const long last = static_cast<long>(NumberOf(items.at(i + 1)));
        for (long code = first; code <= last; ++code)
            widths[code] = NumberOf(items.at(i + 2));
        i += 3;
    }
    return widths;
}

class FontEmbeddingTest : public ::testing::Test {
protected:
    FontEmbeddingTest()
    {
        // Embedding adds objects to the document, so the update revision is opened and the
        // document attached before any test loads a font.
        doc.GetXRefTable()->EnsureUpdateRevision();
        font.SetDoc(&doc);
    }

    template <typename T>
    T* Resolved(PDFObj* reference)
    {
        // Gives null for a direct object, a missing record or an object of another class, so
        // callers assert the pointer before using it. The object stays owned by its record.
        auto* ref = dynamic_cast<PDFReferenceObj*>(reference);
        if (ref == nullptr)
            return nullptr;
        XRefRecord* record = doc.GetXRefTable()->GetXRefRecord(ref->GetValue().GetNumber(), -1, false);
        return record ? dynamic_cast<T*>(record->object.get()) : nullptr;
    }

    PDFFontCIDFontType2* CidFont()
    {
        // Insists on exactly one descendant, and gives null as long as no font has been embedded.
        auto* descendants = dynamic_cast<PDFArray*>(font.GetEntry(L"DescendantFonts"));
        if (descendants == nullptr || descendants->GetValue().size() != 1)
            return nullptr;
        return Resolved<PDFFontCIDFontType2>(descendants->GetValue()[0]);
    }

    // Declared before the font so that it is destroyed after it; the font is given a pointer to
    // this document.
    TestDoc doc{1};
    PDFFontType0 font;
};

TEST_F(FontEmbeddingTest, DejaVuBecomesAnIdentityHCompositeFont)
{
    ASSERT_TRUE(font.LoadFromMemory(FontBytes(kDejaVu)));
    EXPECT_EQ(NameOf(font.GetEntry(L"Subtype")), L"Type0");
    EXPECT_EQ(NameOf(font.GetEntry(L"BaseFont")), L"DejaVuSans");
    EXPECT_EQ(NameOf(font.GetEntry(L"Encoding")), L"Identity-H");

    PDFFontCIDFontType2* cid = CidFont();
    ASSERT_NE(cid, nullptr);
    EXPECT_EQ(NameOf(cid->GetEntry(L"Subtype")), L"CIDFontType2");
    EXPECT_EQ(NameOf(cid->GetEntry(L"BaseFont")), L"DejaVuSans");

    auto* map = Resolved<PDFStreamContent>(cid->GetEntry(L"CIDToGIDMap"));
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(NameOf(map->GetEntry(L"Filter")), L"FlateDecode");
    PDFBytes gids = map->GetDecodedData(&doc);
    ASSERT_EQ(gids.size() % 2, 0u);
    // The map has two bytes per code, so code 0x20AC sits at bytes 16728 and 16729. An even size
    // above 16728 guarantees that both exist before they are read below.
    ASSERT_GT(gids.size(), 2u * 0x20AC);
    // Joins the two bytes of a code: for 0x20AC they are 0x0B and 0x84, which make 11 * 256 + 132
    // = 2948.
    auto gid = [&](size_t code) { return gids[2 * code] << 8 | gids[2 * code + 1]; };
    // The glyph numbers of this font file, high byte first.
    EXPECT_EQ(gid(' '), 3);
    EXPECT_EQ(gid('A'), 36);
    EXPECT_EQ(gid(0x20AC), 2948); // the euro sign
    EXPECT_NE(gid(gids.size() / 2 - 1), 0); // the map ends at the last code with a glyph

    auto* w = dynamic_cast<PDFArray*>(cid->GetEntry(L"W"));
    ASSERT_NE(w, nullptr);
    std::map<long, double> widths = WidthsOf(*w);
    // The advance of 1401 units in an em of 2048 becomes 684.08 in thousandths of an em; the
    // tolerance allows for rounding in the written number.
    EXPECT_NEAR(widths.at('A'), 1401.0 * 1000 / 2048, 0.01);
    EXPECT_NEAR(widths.at(' '), 651.0 * 1000 / 2048, 0.01);
    EXPECT_EQ(widths.begin()->first, 0x20); // codes below the space have no glyph
    // The std::map is sorted, so its last key is the highest code with a width. It must be the
    // code at which the glyph map ends, or the two structures would cover different characters.
    EXPECT_EQ(static_cast<size_t>(widths.rbegin()->first), gids.size() / 2 - 1);

    auto* info = Resolved<PDFFontCIDSystemInfo>(cid->GetEntry(L"CIDSystemInfo"));
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(GetStringObjText(info->GetEntry(L"Registry"), &doc), L"Adobe");
    EXPECT_EQ(GetStringObjText(info->GetEntry(L"Ordering"), &doc), L"Identity");
    EXPECT_EQ(NumberOf(info->GetEntry(L"Supplement")), 0);

    auto* descriptor = Resolved<PDFFontDescriptor>(cid->GetEntry(L"FontDescriptor"));
    ASSERT_NE(descriptor, nullptr);
    EXPECT_EQ(NameOf(descriptor->GetEntry(L"FontName")), L"DejaVuSans");
    EXPECT_EQ(NumberOf(descriptor->GetEntry(L"Flags")), 32);
    EXPECT_EQ(NumberOf(descriptor->GetEntry(L"ItalicAngle")), 0);
    EXPECT_EQ(NumberOf(descriptor->GetEntry(L"StemV")), 1);
    EXPECT_NEAR(NumberOf(descriptor->GetEntry(L"Ascent")), 1901.0 * 1000 / 2048, 0.01);
    EXPECT_NEAR(NumberOf(descriptor->GetEntry(L"Descent")), -483.0 * 1000 / 2048, 0.01);
    // CapHeight is written with the same value as Ascent, 928.22 here, not as a measurement of its
    // own.
    EXPECT_EQ(NumberOf(descriptor->GetEntry(L"CapHeight")), NumberOf(descriptor->GetEntry(L"Ascent")));
    auto* box = dynamic_cast<PDFArray*>(descriptor->GetEntry(L"FontBBox"));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->GetValue().size(), 4u);
    auto* file = Resolved<PDFStreamContent>(descriptor->GetEntry(L"FontFile2"));
    ASSERT_NE(file, nullptr);
    // The font is embedded whole, byte for byte, not as a subset. Length1 gives the size before
    // compression, while the stored data must be smaller.
    EXPECT_EQ(file->GetDecodedData(&doc), FontBytes(kDejaVu));
    EXPECT_EQ(NumberOf(file->GetEntry(L"Length1")), static_cast<double>(FontBytes(kDejaVu).size()));
    EXPECT_LT(file->GetData().size(), FontBytes(kDejaVu).size());
}

TEST_F(FontEmbeddingTest, MonospacedFontIsOneRun)
{
    ASSERT_TRUE(font.LoadFromMemory(FontBytes(kDejaVuMono)));
    auto* w = dynamic_cast<PDFArray*>(CidFont()->GetEntry(L"W"));
    ASSERT_NE(w, nullptr);
    std::vector<PDFObj*> items = w->GetValue();
    // Three entries are needed for one run of first code, last code and width. If equal widths
    // were listed singly, the second entry would be an array and NumberOf would record a failure.
    ASSERT_GE(items.size(), 3u);
    // The first run starts at the space and spans the whole printable ASCII range.
    EXPECT_EQ(NumberOf(items[0]), 0x20);
    EXPECT_GE(NumberOf(items[1]), 0x7E);
    // The shared advance of 1233 units comes to 602.05 thousandths of an em.
    EXPECT_NEAR(NumberOf(items[2]), 1233.0 * 1000 / 2048, 0.01);
}

TEST_F(FontEmbeddingTest, ObliqueFontGivesItsItalicAngleInWholeDegrees)
{
    ASSERT_TRUE(font.LoadFromMemory(FontBytes(kDejaVuOblique)));
    auto* descriptor = Resolved<PDFFontDescriptor>(CidFont()->GetEntry(L"FontDescriptor"));
    ASSERT_NE(descriptor, nullptr);
    EXPECT_EQ(NumberOf(descriptor->GetEntry(L"ItalicAngle")), -11);
    // NumberOf accepts a real as well, so the class is checked separately to show that the angle
    // is written as an integer.
    EXPECT_NE(dynamic_cast<PDFInteger*>(descriptor->GetEntry(L"ItalicAngle")), nullptr);
}

TEST_F(FontEmbeddingTest, TextWidthInInchesAtTheFontSize)
{
    ASSERT_TRUE(font.LoadFromMemory(FontBytes(kDejaVu)));
    // 'A' at 72 points is one em of 1000 pixels at 1000 dots per inch.
    EXPECT_NEAR(font.GetTextWidth(L"A", 72), 1401.0 / 2048, 0.002);
    const double two = font.GetTextWidth(L"AV", 72);
    EXPECT_LT(two, 2 * 1401.0 / 2048 + 0.002); // kerned or not, never wider than the two advances
    // Empty text and a size of zero are both refused with an exception, not answered with a width
    // of zero.
    EXPECT_EQ(FailureOf([&] { font.GetTextWidth(L"", 12); }).code, 3);
    EXPECT_EQ(FailureOf([&] { font.GetTextWidth(L"A", 0); }).text, L"Wrong arguments");
}

TEST_F(FontEmbeddingTest, FailedLoadsAndRefusals)
{
    // Measuring before any load fails with its own code, 50, which tells it apart from the wrong
    // arguments above.
    EXPECT_EQ(FailureOf([&] { font.GetTextWidth(L"A", 12); }).code, 50);
    EXPECT_FALSE(font.LoadFromMemory({}));
    EXPECT_FALSE(font.LoadFromMemory(PDFBytes(100, 'x')));
    EXPECT_FALSE(font.IsLoaded());
    // A failed load must leave no trace in the dictionary, so the descendant entry is still absent
    // after both attempts.
    EXPECT_EQ(font.GetEntry(L"DescendantFonts"), nullptr);

    ASSERT_TRUE(font.LoadFromMemory(FontBytes(kDejaVu)));
    // Empty bytes keep the face loaded before, which is embedded again.
    EXPECT_TRUE(font.LoadFromMemory({}));
    EXPECT_GT(font.GetTextWidth(L"A", 12), 0);

    // The copy is expected to throw inside Clone; the delete frees the object in case one is
    // returned after all.
    PDFFailure copy = FailureOf([&] { delete font.Clone(); });
    EXPECT_EQ(copy.code, 56);
    EXPECT_EQ(copy.text, L"Class PDFFontType0 cannot be copy constructed");

    PDFFontType0 orphan;
    PDFFailure noDoc = FailureOf([&] { orphan.SetBaseFont(L"X"); });
    EXPECT_EQ(noDoc.code, 47);
    EXPECT_EQ(noDoc.text, L"Parent doc not set");
    // The font file is kept as a separate object behind a reference, as the embedding test finds
    // it, so a descriptor without a document has nowhere to put it.
    PDFFontDescriptor descriptor;
    EXPECT_EQ(FailureOf([&] { descriptor.SetFontFile2({1}, true); }).code, 47);
}

// The classes the parser gives dictionaries and streams read from a file.
class FontAndImageDetection : public ::testing::Test {
protected:
    // The registry is shared static state: it has to exist before anything is parsed, and it is
    // torn down after each test so that none depends on another's.
    void SetUp() override { AbstractPDFDictionaryTypeDetector::CreateRegistry(); }
    void TearDown() override { AbstractPDFDictionaryTypeDetector::DestroyRegistry(); }
};

TEST_F(FontAndImageDetection, ParserGivesTheTypedClasses)
{
    // The names come from typeid on both sides because their spelling depends on the compiler and
    // cannot be written as literals.
    const std::string type0 = typeid(PDFFontType0).name();
    const std::string cid = typeid(PDFFontCIDFontType2).name();
    const std::string info = typeid(PDFFontCIDSystemInfo).name();
    const std::string image = typeid(PDFImageXO).name();
    const std::string plain = typeid(PDFDictionary).name();
    // A stream of type XObject that is neither a whole image nor a whole
    // form stays a generic XObject.
    const std::string xobject = typeid(PDFXObject).name();
    const struct {
        const char* text;
        // Holds a reference, so the name strings above must outlive the table.
        const std::string& expected;
    } cases[] = {
        {"<< /Type /Font /Subtype /Type0 /BaseFont /F /Encoding /Identity-H /DescendantFonts [] >>", type0},
        {"<< /Type /Font /Subtype /Type0 /BaseFont /F /Encoding /Identity-H >>", plain},
        {"<< /Type /Font /Subtype /Type1 /BaseFont /F /Encoding /Identity-H /DescendantFonts [] >>", plain},
        {"<< /Type /Font /Subtype /CIDFontType2 /BaseFont /F /CIDSystemInfo << >> /FontDescriptor << >> >>", cid},
        {"<< /Type /Font /Subtype /CIDFontType2 /BaseFont /F /CIDSystemInfo << >> /FontDescriptor << >> /DW /A >>",
         plain},
        {"<< /Registry (Adobe) /Ordering (Identity) /Supplement 0 >>", info},
        {"<< /Registry (Adobe) /Ordering /Identity /Supplement 0 >>", plain},
        {"<< /Type /XObject /Subtype /Image /Width 2 /Height 1 /Length 3 >>\nstream\nabc\nendstream", image},
        {"<< /Type /XObject /Subtype /Image /Width 2 /Length 3 >>\nstream\nabc\nendstream", xobject},
        {"<< /Type /XObject /Subtype /Form /Width 2 /Height 1 /Length 3 >>\nstream\nabc\nendstream", xobject},
    };
    // The dictionaries that stay plain miss by one detail: no DescendantFonts, another Subtype, a
    // name as DW, or a name where Ordering needs a string. A near match therefore falls back to
    // the generic class and is not rejected.
    for (const auto& c : cases)
        EXPECT_EQ(ParsedClassName(c.text), c.expected) << c.text;
}

} // namespace

