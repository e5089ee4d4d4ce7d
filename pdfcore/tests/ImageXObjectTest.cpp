// Image XObjects from JPEG, PNG and GIF files: format detection, the samples
// and colour space of each decoder, transparency as a registered soft mask,
// damaged files and the setters' failures.
#include "AllocationMeter.h"
#include "ImageFiles.h"
#include "PDFFailure.h"
#include "ParsedTestDoc.h"
#include "TestDoc.h"

#include "common/QelException.h"
#include "pdfcore/PDFCoreLibrary.h"
#include "pdfcore/PDFEntryMap.h"
#include "pdfcore/PDFImageXO.h"
#include "pdfcore/PDFInteger.h"
#include "pdfcore/PDFName.h"
#include "pdfcore/PDFReferenceObj.h"
#include "pdfcore/PDFToken.h"
#include "pdfcore/PDFXObject.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <vector>

#include <zlib.h>

using namespace QelPDFCoreLib;
using namespace QelPDFCoreLib::test;

namespace {

// A missing entry or one of another type yields a marker text, so a comparison fails with a
// readable message instead of a crash.
std::wstring NameOf(PDFObj* obj)
{
    auto* name = dynamic_cast<PDFName*>(obj);
    return name ? name->GetValue() : L"<not a name>";
}

// Returns -1 for a missing entry or another type, a value that no size or depth expected here can
// equal.
int32_t IntegerOf(PDFObj* obj)
{
    auto* integer = dynamic_cast<PDFInteger*>(obj);
    return integer ? integer->GetValue() : -1;
}

// Gives each test a fresh document with an update revision and one image attached to it. Tests
// that need several images make their own and must call SetDoc on them too, because a soft mask is
// looked up in this document's cross-reference table.
class ImageXObjectTest : public ::testing::Test {
protected:
    ImageXObjectTest()
    {
        doc.GetXRefTable()->EnsureUpdateRevision();
        image.SetDoc(&doc);
    }

    // The soft mask the image references, registered with the document.
    PDFImageXO* SoftMask(PDFImageXO& of)
    {
        // A null result covers several cases: no SMask entry, an entry that isn't a reference, a
        // number without a record, or an object that isn't an image. The returned mask stays owned
        // by its record.
        auto* reference = dynamic_cast<PDFReferenceObj*>(of.GetEntry(L"SMask"));
        if (reference == nullptr)
            return nullptr;
        XRefRecord* record = doc.GetXRefTable()->GetXRefRecord(reference->GetValue().GetNumber(), -1, false);
        return record ? dynamic_cast<PDFImageXO*>(record->object.get()) : nullptr;
    }

    // Looks at the fixture's image only and takes 8 bits per component for granted, whatever depth
    // the source file had.
    void ExpectSize(int32_t width, int32_t height, const wchar_t* colourSpace)
    {
        EXPECT_EQ(image.GetWidthValue(), width);
        EXPECT_EQ(image.GetHeightValue(), height);
        EXPECT_EQ(IntegerOf(image.GetEntry(L"BitsPerComponent")), 8);
        EXPECT_EQ(NameOf(image.GetEntry(L"ColorSpace")), colourSpace);
    }

    // Declared before the image, so it is destroyed after it and the image's document outlives the
    // image.
    TestDoc doc{1};
    PDFImageXO image;
};

TEST(ImageFormatDetection, FirstBytesDecide)
{
    struct Case {
        Bytes head;
        ImageFormat format;
    };
    // Two bytes are enough for JPEG, while GIF needs all six characters of either version and PNG
    // its full eight-byte signature. Signatures that are one byte short or differ in one
    // character, as well as an empty buffer, must give NotSupported.
    const Case cases[] = {
        {{0xFF, 0xD8}, ImageFormat::JPEG},
        {{0xFF, 0xD9, 0xFF}, ImageFormat::NotSupported},
        {{'G', 'I', 'F', '8', '9', 'a'}, ImageFormat::GIF},
        {{'G', 'I', 'F', '8', '7', 'a', 0}, ImageFormat::GIF},
        {{'G', 'I', 'F', '8', '8', 'a'}, ImageFormat::NotSupported},
        {{'G', 'I', 'F', '8', '9'}, ImageFormat::NotSupported},
        {{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}, ImageFormat::PNG},
        {{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A}, ImageFormat::NotSupported},
        {{'B', 'M', 0x3A, 0, 0, 0}, ImageFormat::NotSupported},
        {{'I', 'I', 0x2A, 0}, ImageFormat::NotSupported},
        {{}, ImageFormat::NotSupported},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DetectImageFormat(c.head), c.format) << c.head.size();
}

TEST_F(ImageXObjectTest, NewImageHasTheDefaultEntries)
{
    EXPECT_EQ(NameOf(image.GetEntry(L"Type")), L"XObject");
    EXPECT_EQ(NameOf(image.GetEntry(L"Subtype")), L"Image");
    // A new image has a width and height of 0 rather than no such entries, which the failure tests
    // below use to show that nothing was loaded.
    ExpectSize(0, 0, L"DeviceRGB");
    EXPECT_TRUE(image.GetData().empty());
}

TEST_F(ImageXObjectTest, AnImageIsAnXObjectWithItsOwnRules)
{
    // The XObject rules come first: Type and the presence of Subtype.
    struct Case {
        const char* what;
        PDFDictEntries entries;
        bool valid;
    };
    // Each invalid case departs from the valid one in a single point: a key left out, another
    // Subtype or a wrong Type. The first case has no Type at all and is still valid.
    Case cases[] = {
        {"image", {{L"Subtype", new PDFName(L"Image")}, {L"Width", new PDFInteger(1)}, {L"Height", new PDFInteger(1)}},
         true},
        {"no Subtype", {{L"Width", new PDFInteger(1)}, {L"Height", new PDFInteger(1)}}, false},
        {"no Height", {{L"Subtype", new PDFName(L"Image")}, {L"Width", new PDFInteger(1)}}, false},
        {"a form",
         {{L"Subtype", new PDFName(L"Form")}, {L"Width", new PDFInteger(1)}, {L"Height", new PDFInteger(1)}},
         false},
        {"another Type",
         {{L"Type", new PDFName(L"Pattern")},
          {L"Subtype", new PDFName(L"Image")},
          {L"Width", new PDFInteger(1)},
          {L"Height", new PDFInteger(1)}},
         false},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(image.IsValidDict(c.entries), c.valid);
        // The check doesn't take over the entries, so the objects made for the case are deleted
        // here.
        DeleteEntries(c.entries);
    }
    for (const wchar_t* key : {L"Subtype", L"Width", L"Height"})
        EXPECT_TRUE(image.IsMandatoryEntry(key)) << std::wstring(key);
    EXPECT_FALSE(image.IsMandatoryEntry(L"Length"));

    const std::string bytes = "1 0 obj\n<< /Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray "
                              "/BitsPerComponent 8 /Length 1 >>\nstream\nA\nendstream\nendobj\n";
    PDFCoreInitialize();
    ParsedTestDoc parsed(bytes);
    parsed.FindObjects();
    // The class of the parsed object must follow from its dictionary, and the two casts show that
    // an image can also be used as a general XObject.
    PDFObj* read = parsed.GetObject(1, -1, false);
    EXPECT_NE(dynamic_cast<PDFImageXO*>(read), nullptr);
    EXPECT_NE(dynamic_cast<PDFXObject*>(read), nullptr);
}

TEST_F(ImageXObjectTest, UnknownFormatsAndDamagedFilesFailClearly)
{
    struct Case {
        Bytes bytes;
        int32_t code;
        std::wstring text;
        std::wstring method;
    };
    Bytes jpeg = MakeJpeg(16, 16, 3, {10, 20, 30});
    // Half a file keeps its valid start, so detection accepts it and the failure comes from the
    // decoder.
    Bytes truncatedJpeg(jpeg.begin(), jpeg.begin() + long(jpeg.size() / 2));
    Bytes png = MakePng(4, 4, 2, 8, Bytes(48, 7));
    Bytes badCrc = png;
    badCrc[30] ^= 0x55; // inside IHDR's body
    // Signature and IHDR take 33 bytes, so the cut at 40 falls within the length and type of the
    // next chunk.
    Bytes truncatedPng(png.begin(), png.begin() + 40);
    Bytes gif = MakeGif(4, 4, Bytes(16, 1), {0, 0, 0, 255, 255, 255}, -1);
    // Takes away the trailer and the end of the image data, while header, colour table and image
    // descriptor stay whole.
    Bytes truncatedGif(gif.begin(), gif.end() - 8);
    // Keeps the 13-byte header and screen descriptor plus a table of two RGB entries, then adds
    // the trailer byte: a GIF that ends properly but holds no picture.
    Bytes gifWithoutImage(gif.begin(), gif.begin() + 13 + 6);
    gifWithoutImage.push_back(0x3B);
    // Code 1 comes from LoadFromMemory when no format matches; code 2 comes from the decoder
    // chosen for the format. FF D8 FF therefore counts as a damaged JPEG, not as an unknown
    // format. The four-component JPEG is intact and is refused for its component count alone.
    const Case cases[] = {
        {{'G', 'I', 'F', '8', '8', 'a', 0, 0}, 1, L"Image format not supported", L"LoadFromMemory"},
        {{'B', 'M', 0x3A, 0, 0, 0, 0, 0, 0, 0}, 1, L"Image format not supported", L"LoadFromMemory"},
        {{'I', 'I', 0x2A, 0, 8, 0, 0, 0}, 1, L"Image format not supported", L"LoadFromMemory"},
        {{0xFF, 0xD8, 0xFF}, 2, L"Bad JPEG image format", L"DecodeJPEG"},
        {truncatedJpeg, 2, L"Bad JPEG image format", L"DecodeJPEG"},
        {MakeJpeg(8, 8, 4, {0, 0, 0, 0}), 2, L"Unsupported JPEG image components count", L"DecodeJPEG"},
        {badCrc, 2, L"Bad PNG image format", L"DecodePNG"},
        {truncatedPng, 2, L"Bad PNG image format", L"DecodePNG"},
        {truncatedGif, 2, L"Bad GIF image format", L"DecodeGIF"},
        {gifWithoutImage, 2, L"Bad GIF image format", L"DecodeGIF"},
    };
    for (const Case& c : cases) {
        // A fresh image for each case, so that the checks for width, data and mask can't be met or
        // spoilt by an earlier one.
        PDFImageXO fresh;
        fresh.SetDoc(&doc);
        PDFFailure failure = FailureOf([&] { fresh.LoadFromMemory(c.bytes); });
        EXPECT_TRUE(failure.thrown) << std::string(c.text.begin(), c.text.end());
        EXPECT_EQ(failure.code, c.code);
        EXPECT_EQ(failure.text, c.text);
        EXPECT_EQ(failure.sourceClass, L"PDFImageXO");
        EXPECT_EQ(failure.sourceMethod, c.method);
        // Nothing of the damaged file reached the image.
        EXPECT_EQ(fresh.GetWidthValue(), 0);
        EXPECT_TRUE(fresh.GetData().empty());
        EXPECT_EQ(fresh.GetEntry(L"SMask"), nullptr);
    }
}

TEST_F(ImageXObjectTest, EmptyBufferIsAnOutOfBoundsErrorInEachDecoder)
{
    EXPECT_THROW(DecodeJpegImage({}), qelstd::StdLibException);
    EXPECT_THROW(DecodePngImage({}), qelstd::StdLibException);
    // The GIF decoder reports failure through its return value, where the other two throw.
    DecodedImage decoded;
    EXPECT_FALSE(GifToRgb({}, decoded));
}

TEST_F(ImageXObjectTest, JpegGivesGreyOrRgbSamples)
{
    // JPEG is lossy, so the samples are compared with a tolerance, wider for colour because of the
    // conversion to and from the file's colour space.
    image.LoadFromMemory(MakeJpeg(9, 5, 1, {200}));
    ExpectSize(9, 5, L"DeviceGray");
    PDFBytes samples = image.GetDecodedData(&doc);
    ASSERT_EQ(samples.size(), 9u * 5u);
    for (unsigned char s : samples)
        EXPECT_NEAR(s, 200, 2);

    PDFImageXO colour;
    colour.SetDoc(&doc);
    colour.LoadFromMemory(MakeJpeg(7, 3, 3, {250, 10, 20}));
    EXPECT_EQ(colour.GetWidthValue(), 7);
    EXPECT_EQ(NameOf(colour.GetEntry(L"ColorSpace")), L"DeviceRGB");
    samples = colour.GetDecodedData(&doc);
    ASSERT_EQ(samples.size(), 7u * 3u * 3u);
    EXPECT_NEAR(samples[0], 250, 6);
    EXPECT_NEAR(samples[1], 10, 6);
    EXPECT_NEAR(samples[2], 20, 6);
    EXPECT_EQ(colour.GetEntry(L"SMask"), nullptr);
}

TEST_F(ImageXObjectTest, SamplesGoThroughTheStreamsFilter)
{
    image.SetDictEntry(L"Filter", new PDFName(L"FlateDecode"), true);
    image.LoadFromMemory(MakePng(2, 1, 2, 8, {1, 2, 3, 4, 5, 6}));
    // The stored bytes must differ from the samples, which shows that the filter was applied on
    // loading; decoding must then give back exactly the same six bytes.
    EXPECT_NE(image.GetData(), (PDFBytes{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(image.GetDecodedData(&doc), (PDFBytes{1, 2, 3, 4, 5, 6}));
}

// PNG colour types and depths: the colour samples, the colour space and the
// alpha raster of the soft mask (empty: no SMask).
TEST_F(ImageXObjectTest, PngColourTypesGiveSamplesAndSoftMask)
{
    // An empty alpha means that no SMask entry may exist at all, not that the mask is empty.
    struct Case {
        const char* what;
        Bytes png;
        const wchar_t* colourSpace;
        PDFBytes samples;
        PDFBytes alpha;
    };
    // The colour key holds 16-bit values, so 0, 4, 0, 5, 0, 6 means colour (4, 5, 6): the second
    // pixel gets alpha 0, the first 255. In the 1-bit case 0xA0 is 10100000, whose first three
    // bits give 255, 0, 255. Samples of 16 bits keep their high byte, so 0x1234 becomes 0x12. A
    // tRNS of {255, 0} for three palette entries leaves the third opaque, and one that is opaque
    // throughout makes no mask.
    const Case cases[] = {
        {"RGBA", MakePng(2, 1, 6, 8, {1, 2, 3, 0, 4, 5, 6, 200}), L"DeviceRGB", {1, 2, 3, 4, 5, 6}, {0, 200}},
        {"RGB", MakePng(2, 1, 2, 8, {1, 2, 3, 4, 5, 6}), L"DeviceRGB", {1, 2, 3, 4, 5, 6}, {}},
        {"RGB with colour key", MakePng(2, 1, 2, 8, {1, 2, 3, 4, 5, 6}, {}, {0, 4, 0, 5, 0, 6}), L"DeviceRGB",
         {1, 2, 3, 4, 5, 6}, {255, 0}},
        {"grey", MakePng(3, 1, 0, 8, {0, 128, 255}), L"DeviceGray", {0, 128, 255}, {}},
        {"grey 1-bit", MakePng(3, 1, 0, 1, {0xA0}), L"DeviceGray", {255, 0, 255}, {}},
        {"grey with alpha", MakePng(2, 1, 4, 8, {9, 100, 8, 255}), L"DeviceGray", {9, 8}, {100, 255}},
        {"16-bit RGB", MakePng(1, 1, 2, 16, {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC}), L"DeviceRGB", {0x12, 0x56, 0x9A},
         {}},
        {"palette with transparent entry", MakePng(3, 1, 3, 8, {0, 1, 2}, {10, 11, 12, 20, 21, 22, 30, 31, 32}, {255, 0}),
         L"DeviceRGB", {10, 11, 12, 20, 21, 22, 30, 31, 32}, {255, 0, 255}},
        {"palette with opaque tRNS", MakePng(2, 1, 3, 8, {1, 0}, {10, 11, 12, 20, 21, 22}, {255, 255}), L"DeviceRGB",
         {20, 21, 22, 10, 11, 12}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PDFImageXO png;
        png.SetDoc(&doc);
        png.LoadFromMemory(c.png);
        EXPECT_EQ(NameOf(png.GetEntry(L"ColorSpace")), c.colourSpace);
        EXPECT_EQ(png.GetDecodedData(&doc), c.samples);
        if (c.alpha.empty()) {
            EXPECT_EQ(png.GetEntry(L"SMask"), nullptr);
            continue;
        }
        PDFImageXO* mask = SoftMask(png);
        // The mask is used through the pointer from here on, so a missing one ends the whole test,
        // not just this case.
        ASSERT_NE(mask, nullptr);
        EXPECT_EQ(NameOf(mask->GetEntry(L"ColorSpace")), L"DeviceGray");
        // The mask is compressed although the test sets no filter on the image itself.
        EXPECT_EQ(NameOf(mask->GetEntry(L"Filter")), L"FlateDecode");
        EXPECT_EQ(mask->GetWidthValue(), png.GetWidthValue());
        EXPECT_EQ(mask->GetHeightValue(), png.GetHeightValue());
        EXPECT_EQ(mask->GetDecodedData(&doc), c.alpha);
    }
}

TEST_F(ImageXObjectTest, GifTransparencyBecomesASoftMaskOfZeroAndFull)
{
    // The entries are black, red, green and blue, with green, index 2, as the transparent one.
    // Pixels 0, 1, 2, 3, 2, 1 thus give a mask of 255, 255, 0, 255, 0, 255, while the hidden
    // pixels keep their green samples.
    const Bytes palette = {0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255};
    image.LoadFromMemory(MakeGif(3, 2, {0, 1, 2, 3, 2, 1}, palette, 2));
    ExpectSize(3, 2, L"DeviceRGB");
    EXPECT_EQ(image.GetDecodedData(&doc), (PDFBytes{0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 255, 0, 255, 0, 0}));
    PDFImageXO* mask = SoftMask(image);
    ASSERT_NE(mask, nullptr);
    EXPECT_EQ(mask->GetDecodedData(&doc), (PDFBytes{255, 255, 0, 255, 0, 255}));

    PDFImageXO opaque;
    opaque.SetDoc(&doc);
    opaque.LoadFromMemory(MakeGif(3, 2, {0, 1, 2, 3, 2, 1}, palette, -1));
    EXPECT_EQ(opaque.GetEntry(L"SMask"), nullptr);
}

TEST_F(ImageXObjectTest, InterlacedGifRowsComeInDisplayOrder)
{
    Bytes indices;
    // Ten rows are enough for every interlace pass to hold at least one. Rows left in file order
    // (0, 8, 4, 2, ...) would begin with the values 0, 0, 0, 2 instead of 0, 1, 2, 3.
    for (int y = 0; y < 10; ++y)
        indices.push_back(static_cast<unsigned char>(y % 4));
    const Bytes palette = {0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3};
    image.LoadFromMemory(MakeGif(1, 10, indices, palette, -1, true));
    PDFBytes expected;
    // Palette entry i is the grey (i, i, i), so each one-pixel row becomes three equal bytes.
    for (unsigned char index : indices)
        expected.insert(expected.end(), {index, index, index});
    EXPECT_EQ(image.GetDecodedData(&doc), expected);
}

TEST_F(ImageXObjectTest, GifIndexPastTheColourTableStaysInsideIt)
{
    // Two table entries; index 3 has none.
    image.LoadFromMemory(MakeGif(2, 1, {1, 3}, {9, 9, 9, 7, 7, 7}, -1));
    PDFBytes samples = image.GetDecodedData(&doc);
    // Both pixels must produce samples, 2 * 3 bytes, but only the valid index 1 has its colour
    // checked; what index 3 turns into is left open.
    ASSERT_EQ(samples.size(), 6u);
    EXPECT_EQ(samples[0], 7);
}

TEST_F(ImageXObjectTest, OversizedPicturesAreRefusedBeforeDecoding)
{
    // Headers announcing 2^31 pixels with almost no data behind them.
    Bytes png = MakePng(1, 1, 0, 8, {0});
    // The IHDR body starts at byte 16, after the signature, length and type, with four bytes each
    // for width and height, high byte first.
    png[16] = 0x00, png[17] = 0x01, png[18] = 0x00, png[19] = 0x00; // width 65536
    png[20] = 0x00, png[21] = 0x00, png[22] = 0x80, png[23] = 0x00; // height 32768
    // The checksum is made again over type and body (4 + 13 bytes from byte 12) and stored at 29
    // to 32. Without this the file would be refused for its checksum and the size would never be
    // tested.
    const uint32_t crc = crc32(0, png.data() + 12, 17);
    for (int i = 0; i < 4; ++i)
        png[29 + i] = static_cast<unsigned char>(crc >> (24 - 8 * i));
    // The meter is reset right before the call, so the peak covers loading alone. A limit of 1 MiB
    // is far below the 2^31 bytes that even one byte a pixel would need.
    AllocationMeter::Reset();
    EXPECT_EQ(FailureOf([&] { image.LoadFromMemory(png); }).text, L"Bad PNG image format");
    EXPECT_LT(AllocationMeter::PeakSinceReset(), size_t(1) << 20);

    Bytes gif = MakeGif(1, 1, {0}, {0, 0, 0, 1, 1, 1}, -1);
    // The image descriptor follows the 13-byte screen and the 6-byte table.
    ASSERT_EQ(gif[19], 0x2C);
    // Left and top take bytes 20 to 23, so these four are width and height, two bytes each: 65535
    // by 65535.
    gif[24] = gif[25] = gif[26] = gif[27] = 0xFF;
    AllocationMeter::Reset();
    EXPECT_EQ(FailureOf([&] { image.LoadFromMemory(gif); }).text, L"Bad GIF image format");
    EXPECT_LT(AllocationMeter::PeakSinceReset(), size_t(1) << 20);
    EXPECT_EQ(image.GetWidthValue(), 0);
}

TEST_F(ImageXObjectTest, SettersRefuseBadValuesAndLockedImages)
{
    PDFFailure failure = FailureOf([&] { image.SetColorSpace(PDFColorSpace_Unknown); });
    EXPECT_EQ(failure.text, L"ColorSpace doesn't exists");
    image.SetColorSpace(PDFColorSpace_Lab);
    EXPECT_EQ(NameOf(image.GetEntry(L"ColorSpace")), L"Lab");

    // Made over the stream's data, as the parser may: no Width.
    const PDFToken token(PDFTokenKind::STREAM_DATA, 0, 1, PDFBytes{'A'});
    PDFImageXO parsed(&token);
    failure = FailureOf([&] { parsed.GetWidthValue(); });
    EXPECT_EQ(failure.text, L"Width entry not present");
    EXPECT_EQ(failure.code, 6);

    TestDoc older(2);
    auto* locked = new PDFImageXO();
    // The image goes into revision 0 before the update revision is opened. Being part of an older
    // revision is what makes it refuse changes.
    older.Put(5, locked, 0);
    older.GetXRefTable()->EnsureUpdateRevision();
    // Each setter has to refuse under its own name. The arguments hardly matter, even the null
    // mask, because the error about editing must come before any complaint about the value.
    for (auto& [method, action] : std::vector<std::pair<std::wstring, std::function<void()>>>{
             {L"SetWidth", [&] { locked->SetWidth(3); }},
             {L"SetHeight", [&] { locked->SetHeight(3); }},
             {L"SetBPC", [&] { locked->SetBPC(8); }},
             {L"SetColorSpace", [&] { locked->SetColorSpace(1); }},
             {L"SetSMask", [&] { locked->SetSMask(nullptr); }},
             {L"SetAlphaChannel", [&] { locked->SetAlphaChannel({1}, 1, 1, 8); }},
         }) {
        failure = FailureOf(action);
        EXPECT_EQ(failure.text, L"Object is not editable");
        EXPECT_EQ(failure.code, 6);
        EXPECT_EQ(failure.sourceMethod, method);
    }
}

} // namespace
