// A page written through the object layer with an embedded DejaVu font and
// an RGBA picture, checked by real readers: qpdf's structure check, pdffonts
// (an embedded CID TrueType Identity-H font), pdfimages (the soft mask) and
// pdftoppm's rendering.
#include "ImageFiles.h"
#include "PDFTestFile.h"
#include "TestDoc.h"

#include "pdfcore/PDFArray.h"
#include "pdfcore/PDFFontType0.h"
#include "pdfcore/PDFImageXO.h"
#include "pdfcore/PDFInteger.h"
#include "pdfcore/PDFName.h"
#include "pdfcore/PDFReferenceObj.h"
#include "pdfcore/PDFStreamContent.h"

#include <gtest/gtest.h>

#include <regex>

using namespace QelPDFCoreLib;
using namespace QelPDFCoreLib::test;

namespace {

// Gives each value its own direct integer object, so {0, 0, 595, 842} turns into the four elements
// of a MediaBox, in list order.
PDFArray* Numbers(std::initializer_list<int32_t> values)
{
    auto* array = new PDFArray();
    for (int32_t value : values)
        array->Add(new PDFInteger(value));
    return array;
}

// Owns the document that the test fills through AddNew, and turns its objects into one complete
// file. All objects must be added before Write, which numbers nothing itself and lists only what
// the cross-reference table holds at that moment.
class PageWriter {
public:
    PageWriter() { doc.GetXRefTable()->EnsureUpdateRevision(); }

    // Every object of the update revision, then a classic cross-reference table.
    std::string Write(uint32_t root)
    {
        // The second line holds four bytes above 127, the usual sign to other programs that the
        // file is binary.
        std::string out = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";
        std::map<uint32_t, uint32_t> offsets;
        for (const auto& [number, record] : doc.GetXRefTable()->GetRevisionRecords(-1)) {
            // The offset is read before the object is appended, so it points at the object's first
            // byte, as the cross-reference entry requires.
            uint32_t offset = static_cast<uint32_t>(out.size());
            offsets[number] = offset;
            PDFBytes bytes = record.object->EncodeIndirect(offset, false);
            out.append(bytes.begin(), bytes.end());
            out += "\n";
        }
        // The map is sorted, so its last key is the highest object number; Size is one more, to
        // count entry 0. At least one object must exist, as rbegin() of an empty map can't be
        // read.
        const uint32_t size = offsets.rbegin()->first + 1;
        const size_t xref = out.size();
        out += "xref\n0 " + std::to_string(size) + "\n0000000000 65535 f \n";
        // The table is one unbroken run from 0, so the numbers must have no gaps: at() throws for
        // a missing one.
        for (uint32_t number = 1; number < size; ++number) {
            // An entry is exactly 20 characters (10 + 1 + 5 + 1 + 1, then a space and a newline),
            // and the 21st place takes the terminating zero.
            char line[21];
            snprintf(line, sizeof line, "%010u 00000 n \n", offsets.at(number));
            out += line;
        }
        out += "trailer\n<< /Size " + std::to_string(size) + " /Root " + std::to_string(root) +
               " 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
        return out;
    }

    TestDoc doc{1};
};

TEST(FontImageReaders, EmbeddedFontAndSoftMaskedImageAreReadBack)
{
    PageWriter writer;
    auto* font = writer.doc.AddNew(new PDFFontType0());
    const std::string fontFile = ReadBytes("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    ASSERT_TRUE(font->LoadFromMemory(PDFBytes(fontFile.begin(), fontFile.end())));

    auto* image = writer.doc.AddNew(new PDFImageXO());
    // The filter must be in place before the picture is loaded, as the samples are encoded on
    // their way into the stream.
    image->SetDictEntry(L"Filter", new PDFName(L"FlateDecode"), true);
    // Left half opaque red, right half transparent blue.
    Bytes rgba;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            // Columns 0 and 1 give FF 00 00 FF, columns 2 and 3 give 00 00 FF 00.
            const unsigned char left = x < 2 ? 255 : 0;
            rgba.insert(rgba.end(), {left, 0, static_cast<unsigned char>(255 - left), left});
        }
    image->LoadFromMemory(MakePng(4, 4, 6, 8, rgba));

    auto* content = writer.doc.AddNew(new PDFStreamContent());
    // "Hé" as UTF-16 code units, the codes of an Identity-H font.
    const std::string text = "BT /F1 48 Tf 50 700 Td <004800E9> Tj ET\nq 200 0 0 200 50 400 cm /Im1 Do Q";
    // The matrix maps the unit square of the image to x 50 to 250 and y 400 to 600. The text
    // baseline lies above it at y 700. The pixel checks below depend on these numbers.
    content->SetDecodedData(PDFBytes(text.begin(), text.end()), &writer.doc);

    auto* fonts = new PDFDictionary();
    // The keys F1 and Im1 must match the operands of Tf and Do in the content stream.
    fonts->SetDictEntry(L"F1", CreateDirect(font), true);
    auto* xobjects = new PDFDictionary();
    xobjects->SetDictEntry(L"Im1", CreateDirect(image), true);
    auto* resources = new PDFDictionary();
    resources->SetDictEntry(L"Font", fonts, true);
    resources->SetDictEntry(L"XObject", xobjects, true);

    // Page and page tree refer to each other, so both are registered, and thereby numbered, before
    // either reference is made.
    auto* pages = writer.doc.AddNew(new PDFDictionary());
    auto* page = writer.doc.AddNew(new PDFDictionary());
    page->SetDictEntry(L"Type", new PDFName(L"Page"), true);
    page->SetDictEntry(L"Parent", CreateDirect(pages), true);
    page->SetDictEntry(L"MediaBox", Numbers({0, 0, 595, 842}), true);
    page->SetDictEntry(L"Resources", resources, true);
    page->SetDictEntry(L"Contents", CreateDirect(content), true);
    pages->SetDictEntry(L"Type", new PDFName(L"Pages"), true);
    auto* kids = new PDFArray();
    kids->Add(CreateDirect(page));
    pages->SetDictEntry(L"Kids", kids, true);
    pages->SetDictEntry(L"Count", new PDFInteger(1), true);
    auto* catalog = writer.doc.AddNew(new PDFDictionary());
    catalog->SetDictEntry(L"Type", new PDFName(L"Catalog"), true);
    catalog->SetDictEntry(L"Pages", CreateDirect(pages), true);

    ScratchDir dir;
    const std::string path = dir.File("font-image.pdf");
    WriteBytes(path, writer.Write(catalog->GetObjectNumber()));

    ToolRun check = RunTool({"qpdf", "--check", path});
    EXPECT_EQ(check.status, 0) << check.output;
    EXPECT_EQ(check.output.find("WARNING"), std::string::npos) << check.output;

    ToolRun fontsRun = RunTool({"pdffonts", path});
    ASSERT_EQ(fontsRun.status, 0) << fontsRun.output;
    // The columns matched are name, type, encoding and the embedded flag. The search isn't
    // anchored, so a prefix before the font name does no harm.
    EXPECT_TRUE(std::regex_search(fontsRun.output, std::regex(R"(DejaVuSans\s+CID TrueType\s+Identity-H\s+yes)")))
        << fontsRun.output;

    ToolRun images = RunTool({"pdfimages", "-list", path});
    ASSERT_EQ(images.status, 0) << images.output;
    EXPECT_TRUE(std::regex_search(images.output, std::regex(R"(image\s+4\s+4\s+rgb\s+3\s+8)"))) << images.output;
    EXPECT_TRUE(std::regex_search(images.output, std::regex(R"(smask\s+4\s+4\s+gray\s+1\s+8)"))) << images.output;

    // Rendered at 72 dpi: the picture's opaque half red, its transparent half
    // the white page.
    ToolRun render = RunTool({"pdftoppm", "-r", "72", "-singlefile", path, dir.File("page")});
    ASSERT_EQ(render.status, 0) << render.output;
    const std::string ppm = ReadBytes(dir.File("page.ppm"));
    // This header is 3 + 8 + 4 = 15 bytes long, which is where the pixel data starts.
    ASSERT_EQ(ppm.compare(0, 15, "P6\n595 842\n255\n"), 0);
    auto pixel = [&](int x, int y) {
        // Rows run from the top with three bytes a pixel and no padding: pixel (100, 342) starts
        // at 15 + (342 * 595 + 100) * 3 = 610785.
        const size_t at = 15 + (size_t(y) * 595 + size_t(x)) * 3;
        return std::string(ppm, at, 3);
    };
    // PDF counts y from the bottom and the picture from the top, so y 500, the middle of the
    // image, is row 342. Columns 100 and 200 lie in the middle of its left and right halves.
    const int rowInPicture = 842 - 500;
    EXPECT_EQ(pixel(100, rowInPicture), std::string("\xFF\x00\x00", 3));
    EXPECT_EQ(pixel(200, rowInPicture), std::string("\xFF\xFF\xFF", 3));
    // The text has ink somewhere in its line.
    bool ink = false;
    // Rows 102 to 141 are the 40 units above the baseline; both loops stop at the first pixel that
    // isn't white.
    for (int x = 50; x < 200 && !ink; ++x)
        for (int y = 842 - 740; y < 842 - 700 && !ink; ++y)
            ink = pixel(x, y) != std::string("\xFF\xFF\xFF", 3);
    EXPECT_TRUE(ink);
    // When set, the variable holds the path that the rendering is copied to, since the scratch
    // directory isn't meant to outlast the test.
    if (const char* keep = getenv("QEL_KEEP_RENDERING"))
        WriteBytes(keep, ppm);
}

} // namespace
