// The PDF signature options: the block built for the next signature by
// type, and the exports that set and read it. Each test starts from the
// defaults.
#include "ExtensionTestHome.h"
#include "PdfOptions.h"

#include <pennonext/QelPennonExt.h>

#include <gtest/gtest.h>

#include <string>

using namespace QelPennonExt;
using PennonExtTest::Taken;

namespace {

// The options live in one process-wide object, so a value set by one test would still be there for
// the next. Resetting before and after each test gives it the defaults and leaves none of its
// values to other tests in the same process.
class PdfOptionsTest : public ::testing::Test {
protected:
    void SetUp() override { PdfOptions::Instance().Reset(); }
    void TearDown() override { PdfOptions::Instance().Reset(); }
};

} // namespace

TEST_F(PdfOptionsTest, BlockCarriesWhatTheTypeShows)
{
    // A local object, not the shared instance: the block is built from exactly the fields set
    // here.
    PdfOptions options;
    options.description = L"Signed";
    options.backgroundImage = "QkFDSw==";
    options.signatureImage = "U0lHTg==";
    options.signaturePage = 2;
    options.posX = 10;
    options.width = 120;
    // Each row names a type and the parts its block must carry: 3 has no visible block at all, 0
    // only the description, 1 only the two images, 2 all of them.
    const struct {
        int32_t type;
        bool visible, description, background, image;
    } kCases[] = {
        {3, false, false, false, false},
        {0, true, true, false, false},
        {1, true, false, true, true},
        {2, true, true, true, true},
    };
    for (const auto& test : kCases) {
        options.signatureType = test.type;
        // The same object is rebuilt for each type, so a part left over from the row before would
        // show up as a mismatch. The block is read before the next build and is not freed here.
        const PadesSignParams* params = options.BuildPadesParams();
        ASSERT_NE(params, nullptr);
        EXPECT_EQ(params->profile, 0);
        // An ASSERT, because the checks below dereference the visible block; type 3 has none and
        // leaves through the continue.
        ASSERT_EQ(params->visible != nullptr, test.visible) << test.type;
        if (!test.visible)
            continue;
        EXPECT_EQ(params->visible->page, 2);
        EXPECT_EQ(params->visible->left, 10.0f);
        EXPECT_EQ(params->visible->width, 120.0f);
        EXPECT_EQ(params->visible->description != nullptr, test.description) << test.type;
        EXPECT_EQ(params->visible->backgroundImage != nullptr, test.background) << test.type;
        EXPECT_EQ(params->visible->image != nullptr, test.image) << test.type;
    }
    // An empty description and one image: only that image is passed.
    options.signatureType = 2;
    // With type 2 all three parts were present in the last row, so the two nulls below come from
    // the emptied fields alone.
    options.description.clear();
    options.signatureImage.clear();
    const PadesSignParams* params = options.BuildPadesParams();
    EXPECT_EQ(params->visible->description, nullptr);
    EXPECT_EQ(params->visible->image, nullptr);
    ASSERT_NE(params->visible->backgroundImage, nullptr);
    EXPECT_STREQ(params->visible->backgroundImage, "QkFDSw==");
}

TEST_F(PdfOptionsTest, DefaultsGiveAnInvisibleSignatureOnTheLastPage)
{
    // The start values -5 and 42 differ from the defaults, which tells a written result from an
    // untouched one.
    int32_t type = -5;
    EXPECT_EQ(OvkxPdfOptionsGetSignatureType(&type), 0);
    EXPECT_EQ(type, 3);
    float posX = 42;
    int32_t page = 42;
    EXPECT_EQ(OvkxPdfOptionsGetPosX(&posX), 0);
    EXPECT_EQ(OvkxPdfOptionsGetSignaturePage(&page), 0);
    // The position getters answer 0 yet write nothing while the type is 3. A caller that does not
    // initialise its variable cannot tell this from a real value.
    EXPECT_EQ(posX, 42.0f) << "an invisible signature has no position";
    EXPECT_EQ(page, 42);
    EXPECT_EQ(PdfOptions::Instance().signaturePage, -1);
    char* name = nullptr;
    EXPECT_EQ(OvkxPdfOptionsGetSignerName(&name), 0);
    ASSERT_NE(name, nullptr);
    // An unset signer name comes back as an empty string in a buffer, not as a null pointer.
    EXPECT_EQ(Taken(name), "");
}

TEST_F(PdfOptionsTest, SettersRefuseOutOfRangeValuesAndKeepTheField)
{
    // -1 is the lowest page accepted and -2 the first one refused.
    EXPECT_EQ(OvkxPdfOptionsSetSignaturePage(-1), 0);
    EXPECT_EQ(OvkxPdfOptionsSetSignaturePage(-2), OVKX_E_INVALID_ARGUMENT);
    EXPECT_EQ(PdfOptions::Instance().signaturePage, -1);
    EXPECT_EQ(OvkxPdfOptionsSetSignatureType(1), 0);
    // 4 and -1 lie just outside the types 0 to 3. The type set before them, 1, must survive both
    // refusals.
    EXPECT_EQ(OvkxPdfOptionsSetSignatureType(4), OVKX_E_INVALID_ARGUMENT);
    EXPECT_EQ(OvkxPdfOptionsSetSignatureType(-1), OVKX_E_INVALID_ARGUMENT);
    int32_t type = 0;
    EXPECT_EQ(OvkxPdfOptionsGetSignatureType(&type), 0);
    EXPECT_EQ(type, 1);
    EXPECT_EQ(OvkxPdfOptionsSetDescription(nullptr), OVKX_E_INVALID_ARGUMENT);
    EXPECT_EQ(OvkxPdfOptionsLoadSignatureImage(nullptr), OVKX_E_INVALID_ARGUMENT);
    EXPECT_EQ(OvkxPdfOptionsGetPosY(nullptr), OVKX_E_INVALID_ARGUMENT);
    EXPECT_EQ(OvkxPdfOptionsGetDescription(nullptr), OVKX_E_INVALID_ARGUMENT);
}

TEST_F(PdfOptionsTest, GettersReadTheNextSignaturesValues)
{
    // A visible type has to be set first: with the default type 3 the position getters further
    // down would leave their variables alone.
    ASSERT_EQ(OvkxPdfOptionsSetSignatureType(1), 0);
    ASSERT_EQ(OvkxPdfOptionsSetDescription(u8"Podpísané v Žiline"), 0);
    ASSERT_EQ(OvkxPdfOptionsSetSignerName(u8"Jana Nováková"), 0);
    ASSERT_EQ(OvkxPdfOptionsSetSignLocation("Bratislava"), 0);
    ASSERT_EQ(OvkxPdfOptionsSetPdfSignReason("Approval"), 0);
    ASSERT_EQ(OvkxPdfOptionsSetSignaturePage(0), 0);
    // 12.5 and 45.25 have exact binary forms, so the values read back can be compared with plain
    // equality.
    ASSERT_EQ(OvkxPdfOptionsSetPosX(12.5f), 0);
    ASSERT_EQ(OvkxPdfOptionsSetPosY(30), 0);
    ASSERT_EQ(OvkxPdfOptionsSetWidth(150), 0);
    ASSERT_EQ(OvkxPdfOptionsSetHeight(45.25f), 0);
    char* text = nullptr;
    // Type 1 hides the description.
    EXPECT_EQ(OvkxPdfOptionsGetDescription(&text), 0);
    // Hiding is no error: the getter answers 0 and the pointer is null.
    EXPECT_EQ(text, nullptr);
    ASSERT_EQ(OvkxPdfOptionsGetSignerName(&text), 0);
    EXPECT_EQ(Taken(text), u8"Jana Nováková");
    ASSERT_EQ(OvkxPdfOptionsGetSignLocation(&text), 0);
    EXPECT_EQ(Taken(text), "Bratislava");
    ASSERT_EQ(OvkxPdfOptionsGetPdfSignReason(&text), 0);
    EXPECT_EQ(Taken(text), "Approval");
    int32_t page = -9;
    float posX = 0, posY = 0, width = 0, height = 0;
    EXPECT_EQ(OvkxPdfOptionsGetSignaturePage(&page), 0);
    EXPECT_EQ(OvkxPdfOptionsGetPosX(&posX), 0);
    EXPECT_EQ(OvkxPdfOptionsGetPosY(&posY), 0);
    EXPECT_EQ(OvkxPdfOptionsGetWidth(&width), 0);
    EXPECT_EQ(OvkxPdfOptionsGetHeight(&height), 0);
    EXPECT_EQ(page, 0);
    EXPECT_EQ(posX, 12.5f);
    EXPECT_EQ(posY, 30.0f);
    EXPECT_EQ(width, 150.0f);
    EXPECT_EQ(height, 45.25f);
    // Type 0 shows the description again, so type 1 had only hidden the text and not erased it.
    ASSERT_EQ(OvkxPdfOptionsSetSignatureType(0), 0);
    ASSERT_EQ(OvkxPdfOptionsGetDescription(&text), 0);
    EXPECT_EQ(Taken(text), u8"Podpísané v Žiline");
}
