// A visible signature through the engine's signer, signed outside with
// openssl, checked by the reader tools: the rendering changes only inside the
// box as displayed, the widget and the appearance turn with the page, the
// font is an embedded CID TrueType Identity-H font, the pictures keep their
// soft masks and the signature stays valid.
#include "ImageFiles.h"
#include "OutsideSigner.h"
#include "PDFTestFile.h"

#include "pdfcore/ImageDecoding.h"
#include "pdfcore/PDFCoreLibrary.h"
#include "pdfcore/PDFDoc.h"
#include "pdfcore/PDFException.h"
#include "pdfcore/PDFFile.h"
#include "pdfcore/PDFSigAppVisible.h"
#include "pdfcore/PDFSignatureInfo.h"
#include "pdfcore/PDFSignerSig.h"
#include "pdfcore/PDFSize.h"
#include "testsupport/ScreenshotFolder.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <memory>
#include <sstream>

using namespace QelPDFCoreLib;
using namespace QelPDFCoreLib::test;
using nlohmann::json;

namespace {

const wchar_t kDejaVu[] = L"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// The box as the caller gives it: from the lower-left corner of the page as displayed.
constexpr int kLeft = 10;
constexpr int kBottom = 20;
constexpr int kWidth = 100;
constexpr int kHeight = 50;

PDFImage ImageOf(const Bytes& bytes)
{
    PDFImage image;
    image.LoadFromMemory(PDFBytes(bytes.begin(), bytes.end()));
    return image;
}

// 4 x 4, a dark blue frame around a transparent middle.
Bytes FramedGif()
{
    Bytes indices(16, 0);
    for (int i : {5, 6, 9, 10})
        indices[static_cast<size_t>(i)] = 1;
    return MakeGif(4, 4, indices, {20, 20, 120, 255, 255, 255}, 1);
}

// 8 x 4 RGBA, opaque red on the left half, see-through on the right.
Bytes HalfRedPng()
{
    Bytes rows;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x)
            rows.insert(rows.end(), {220, 20, 20, static_cast<unsigned char>(x < 4 ? 255 : 0)});
    return MakePng(8, 4, 6, 8, rows);
}

struct Raster {
    DecodedImage image;
    const unsigned char* At(uint32_t x, uint32_t y) const { return &image.samples[(y * image.width + x) * 3]; }
};

// Kept in the build folder for a look (in the test's own temporary folder
// where this run may not write there): the files and their renderings.
void Keep(const std::string& path, const std::string& as)
{
    const std::filesystem::path kept =
        TestSupport::ScreenshotFolder(std::filesystem::path(QEL_BINARY_DIR) / "pdfcore" / "visible-signature");
    std::filesystem::copy_file(path, kept / as, std::filesystem::copy_options::overwrite_existing);
}

// Page 1 drawn by pdftoppm at 72 dpi (one pixel per unit), kept as the name with ".png".
Raster Render(const std::string& pdf, const std::string& name)
{
    const std::string prefix = pdf + ".render";
    ToolRun run = RunTool({"pdftoppm", "-png", "-r", "72", "-singlefile", pdf, prefix});
    EXPECT_EQ(run.status, 0) << run.output;
    Keep(pdf, name + ".pdf");
    Keep(prefix + ".png", name + ".png");
    const std::string png = ReadBytes(prefix + ".png");
    Raster raster;
    raster.image = DecodePngImage(PDFBytes(png.begin(), png.end()));
    return raster;
}

// Every object of the file as qpdf reads it, by "obj:n g R".
json QpdfObjects(const ScratchDir& dir, const std::string& pdf)
{
    const std::string out = dir.File("objects.json");
    ToolRun run = RunTool({"qpdf", "--json=2", "--json-key=qpdf", pdf, out});
    EXPECT_EQ(run.status, 0) << run.output;
    return json::parse(ReadBytes(out), nullptr, false)["qpdf"][1];
}

class VisibleSignature : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override { ASSERT_EQ(m_signer.Creation().status, 0) << m_signer.Creation().output; }

    // The page signed with the box, the pictures and two lines of text.
    std::string Sign(const std::string& unsigned_)
    {
        PDFCoreInitialize();
        PDFFile file;
        file.OpenBuffer(PDFBytes(unsigned_.begin(), unsigned_.end()));
        PDFSigAppVisible box;
        box.SetLeft(PDFSizeUu(kLeft));
        box.SetBottom(PDFSizeUu(kBottom));
        box.SetWidth(PDFSizeUu(kWidth));
        box.SetHeight(PDFSizeUu(kHeight));
        box.SetBackgroundImage(ImageOf(FramedGif()));
        box.SetImage(ImageOf(HalfRedPng()));
        box.SetDescription(L"Signed by\nJohn Smith");
        box.SetFontFile(kDejaVu);
        PDFSignerSig signer(cptPadesBasicDetached);
        signer.SetAppearance(box);
        signer.SetContentsByteSize(8191);
        PDFSignatureInfo info = file.GetDoc()->PrepareSignature(signer);
        const PDFBytes data = info.GetSignedData();
        const std::string der = m_signer.Sign(std::string(data.begin(), data.end()));
        EXPECT_FALSE(der.empty());
        info.SetSignatureContents(PDFBytes(der.begin(), der.end()));
        const PDFBytes written = file.WriteBuffer();
        return std::string(written.begin(), written.end());
    }

    ScratchDir m_dir;
    OutsideSigner m_signer{m_dir};
};

TEST_P(VisibleSignature, ShowsInsideTheBoxAndStaysValid)
{
    const int rotate = GetParam();
    const std::string name = "rotate-" + std::to_string(rotate);
    // A pale page crossed by a green diagonal, so that drawing anywhere shows.
    const std::string unsignedPdf = m_dir.File("unsigned.pdf");
    const std::string signedPdf = m_dir.File("signed.pdf");
    WriteBytes(unsignedPdf, OnePagePDF("0.85 0.9 1 rg 0 0 595 842 re f 0 0.5 0 RG 4 w 0 0 m 595 842 l S\n", false,
                                       rotate));
    WriteBytes(signedPdf, Sign(ReadBytes(unsignedPdf)));

    ToolRun sig = RunTool({"pdfsig", signedPdf});
    EXPECT_EQ(sig.status, 0) << sig.output;
    EXPECT_NE(sig.output.find("Signature is Valid."), std::string::npos) << sig.output;
    ToolRun check = RunTool({"qpdf", "--check", signedPdf});
    EXPECT_EQ(check.status, 0) << check.output;

    // The rendering differs from the unsigned page's only inside the box, and
    // up to its edges.
    const Raster before = Render(unsignedPdf, name + "-unsigned");
    const Raster after = Render(signedPdf, name + "-signed");
    const uint32_t displayedWidth = rotate == 90 ? 842 : 595;
    const uint32_t displayedHeight = rotate == 90 ? 595 : 842;
    ASSERT_EQ(before.image.width, displayedWidth);
    ASSERT_EQ(before.image.height, displayedHeight);
    ASSERT_EQ(after.image.width, displayedWidth);
    ASSERT_EQ(after.image.height, displayedHeight);
    const int top = static_cast<int>(displayedHeight) - kBottom - kHeight;
    int minX = INT32_MAX, maxX = -1, minY = INT32_MAX, maxY = -1;
    int outside = 0, redLeft = 0, redRight = 0, blackLeft = 0, blackRight = 0;
    for (uint32_t y = 0; y < displayedHeight; ++y)
        for (uint32_t x = 0; x < displayedWidth; ++x) {
            const unsigned char* was = before.At(x, y);
            const unsigned char* is = after.At(x, y);
            if (was[0] == is[0] && was[1] == is[1] && was[2] == is[2])
                continue;
            const int px = static_cast<int>(x);
            const int py = static_cast<int>(y);
            minX = std::min(minX, px);
            maxX = std::max(maxX, px);
            minY = std::min(minY, py);
            maxY = std::max(maxY, py);
            // One pixel of anti-aliasing around the box.
            if (px < kLeft - 1 || px > kLeft + kWidth || py < top - 1 || py > top + kHeight)
                ++outside;
            const bool leftHalf = px < kLeft + kWidth / 2;
            if (is[0] > 150 && is[1] < 80 && is[2] < 80)
                ++(leftHalf ? redLeft : redRight);
            if (is[0] < 80 && is[1] < 80 && is[2] < 80)
                ++(leftHalf ? blackLeft : blackRight);
        }
    EXPECT_EQ(outside, 0);
    EXPECT_LE(minX, kLeft + 1);
    EXPECT_GE(maxX, kLeft + kWidth - 2);
    EXPECT_LE(minY, top + 1);
    EXPECT_GE(maxY, top + kHeight - 2);
    // Upright as displayed: the picture's opaque half on the left, the text on the right.
    EXPECT_GT(redLeft, 100);
    EXPECT_EQ(redRight, 0);
    EXPECT_GT(blackRight, 20);
    EXPECT_EQ(blackLeft, 0);

    // The widget's rectangle and the appearance's matrix in the file.
    json objects = QpdfObjects(m_dir, signedPdf);
    const json* widget = nullptr;
    for (auto& [key, object] : objects.items())
        if (object.contains("value") && object["value"].is_object() && object["value"].value("/FT", "") == "/Sig")
            widget = &object["value"];
    ASSERT_NE(widget, nullptr);
    std::vector<double> rect;
    for (const json& n : (*widget)["/Rect"])
        rect.push_back(n.get<double>());
    const std::string appearance = "obj:" + (*widget)["/AP"]["/N"].get<std::string>();
    std::vector<double> matrix;
    for (const json& n : objects[appearance]["stream"]["dict"]["/Matrix"])
        matrix.push_back(n.get<double>());
    if (rotate == 90) {
        EXPECT_EQ(rect, (std::vector<double>{525, 10, 575, 110}));
        EXPECT_EQ(matrix, (std::vector<double>{0, 1, -1, 0, 0, 0}));
    } else {
        EXPECT_EQ(rect, (std::vector<double>{10, 20, 110, 70}));
        EXPECT_EQ(matrix, (std::vector<double>{1, 0, 0, 1, 0, 0}));
    }

    ToolRun fonts = RunTool({"pdffonts", signedPdf});
    EXPECT_EQ(fonts.status, 0) << fonts.output;
    bool embeddedCid = false;
    std::istringstream fontLines(fonts.output);
    for (std::string line; std::getline(fontLines, line);) {
        std::istringstream words(line);
        std::string font, cid, trueType, encoding, embedded;
        words >> font >> cid >> trueType >> encoding >> embedded;
        embeddedCid = embeddedCid
            || (font == "DejaVuSans" && cid == "CID" && trueType == "TrueType" && encoding == "Identity-H"
                && embedded == "yes");
    }
    EXPECT_TRUE(embeddedCid) << fonts.output;

    ToolRun images = RunTool({"pdfimages", "-list", signedPdf});
    EXPECT_EQ(images.status, 0) << images.output;
    int masks = 0;
    std::istringstream imageLines(images.output);
    for (std::string line; std::getline(imageLines, line);) {
        std::istringstream words(line);
        std::string page, number, type;
        words >> page >> number >> type;
        masks += type == "smask" ? 1 : 0;
    }
    EXPECT_EQ(masks, 2) << "the PNG's alpha and the GIF's transparent colour\n" << images.output;
}

INSTANTIATE_TEST_SUITE_P(Rotations, VisibleSignature, ::testing::Values(0, 90));

TEST(VisibleSignatureInput, DamagedPictureFailsClearlyAndTheFileStaysAsLoaded)
{
    PDFCoreInitialize();
    const std::string original = OnePagePDF("0 0 m 5 5 l S\n", false);
    PDFFile file;
    file.OpenBuffer(PDFBytes(original.begin(), original.end()));
    Bytes png = HalfRedPng();
    png.resize(png.size() / 2);
    PDFSigAppVisible box;
    box.SetLeft(PDFSizeUu(kLeft));
    box.SetBottom(PDFSizeUu(kBottom));
    box.SetWidth(PDFSizeUu(kWidth));
    box.SetHeight(PDFSizeUu(kHeight));
    box.SetImage(ImageOf(png));
    PDFSignerSig signer(cptPadesBasicDetached);
    signer.SetAppearance(box);
    signer.SetContentsByteSize(8191);
    try {
        file.GetDoc()->PrepareSignature(signer);
        ADD_FAILURE() << "signed with a damaged picture";
    } catch (const PDFException& e) {
        EXPECT_EQ(e.GetText(), L"Bad PNG image format");
    }
    EXPECT_EQ(file.GetBytes(), PDFBytes(original.begin(), original.end()));
}

} // namespace
