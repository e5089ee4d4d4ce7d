// Arrays that hold items of one class only.
#include "PDFFailure.h"
#include "TestDoc.h"

#include "pdfcore/PDFReferenceObj.h"
#include "pdfcore/PDFSingleTypeArray.h"

#include <gtest/gtest.h>

#include <memory>

using namespace QelPDFCoreLib;
using namespace QelPDFCoreLib::test;

namespace {

std::string Encoded(PDFObj& obj)
{
    uint32_t offset = 0;
    PDFBytes bytes = obj.Encode(offset);
    return std::string(bytes.begin(), bytes.end());
}

class SubInteger : public PDFInteger {
public:
    using PDFInteger::PDFInteger;
};

TEST(SingleTypeArray, ValuesAreWrappedAndEncodedLikeAnyArray)
{
    PDFIntegerArray integers;
    integers.Add(0).Add(0);
    EXPECT_EQ(Encoded(integers), "[0 0]");
    EXPECT_EQ(integers.GetType(), PDF_ARRAY);
    EXPECT_TRUE(integers.IsDirty());

    PDFRealArray reals;
    reals.Add(0.5).Add(595.0);
    EXPECT_EQ(Encoded(reals), "[0.5 595]");

    PDFNameArray names;
    names.Add(L"PDF").Add(L"Text");
    EXPECT_EQ(Encoded(names), "[/PDF /Text]");
}

TEST(SingleTypeArray, ForeignItemsAreRefusedAndChangeNothing)
{
    PDFIntegerArray array;
    array.Add(7);
    PDFArray& asArray = array;
    struct Case {
        const char* name;
        PDFObj* item;
    } cases[] = {
        {"real", new PDFReal(1.5)},
        {"reference to an integer", new PDFReferenceObj(4, 0)},
        {"subclass of the item class", new SubInteger(3)},
        {"name", new PDFName(L"X")},
    };
    for (const Case& c : cases) {
        std::unique_ptr<PDFObj> owned(c.item);
        PDFFailure failure = FailureOf([&] { asArray.Add(c.item); });
        EXPECT_EQ(failure.code, 2) << c.name;
        EXPECT_EQ(failure.text, L"obj is not the right type") << c.name;
        EXPECT_EQ(failure.sourceClass, L"PDFSingleTypeArray") << c.name;
        EXPECT_EQ(array.GetSize(), 1u) << c.name;
    }
    asArray.Add(nullptr);
    EXPECT_EQ(array.GetSize(), 1u) << "a null item is ignored";
    asArray.Add(new PDFInteger(8));
    EXPECT_EQ(Encoded(array), "[7 8]");
}

TEST(SingleTypeArray, SetValueIsAllOrNothing)
{
    PDFIntegerArray array;
    array.Add(1).Add(2);
    auto* good = new PDFInteger(5);
    auto* bad = new PDFReal(6.0);
    PDFFailure failure = FailureOf([&] { array.SetValue({good, bad}); });
    EXPECT_EQ(failure.code, 2);
    EXPECT_EQ(failure.text, L"value is not single type or right type");
    EXPECT_EQ(failure.sourceMethod, L"SetValue");
    EXPECT_EQ(Encoded(array), "[1 2]");
    failure = FailureOf([&] { array.SetValue({good, nullptr}); });
    EXPECT_EQ(failure.code, 2) << "null items are refused too";
    delete bad;

    // SetValue detaches the items it replaces; the caller owns them again.
    std::vector<std::unique_ptr<PDFObj>> detached;
    for (PDFObj* item : array.GetValue())
        detached.emplace_back(item);
    array.SetValue({good});
    EXPECT_EQ(Encoded(array), "[5]");
    array.SetValue({});
    detached.emplace_back(good);
    EXPECT_EQ(array.GetSize(), 0u);
}

TEST(SingleTypeArray, CloneKeepsRefusingForeignItems)
{
    PDFIntegerArray array;
    array.Add(3);
    std::unique_ptr<PDFArray> copy(array.Clone());
    ASSERT_NE(dynamic_cast<PDFIntegerArray*>(copy.get()), nullptr);
    EXPECT_EQ(Encoded(*copy), "[3]");
    auto* real = new PDFReal(1.0);
    EXPECT_EQ(FailureOf([&] { copy->Add(real); }).code, 2);
    delete real;
}

TEST(SingleTypeArray, OldRevisionRefusesEveryChange)
{
    TestDoc doc(2);
    auto* array = new PDFIntegerArray();
    array->Add(1);
    doc.Put(5, array, 0);
    auto* item = new PDFInteger(2);
    PDFFailure byValue = FailureOf([&] { array->Add(2); });
    PDFFailure byObject = FailureOf([&] { static_cast<PDFArray*>(array)->Add(item); });
    PDFFailure setValue = FailureOf([&] { array->SetValue({item}); });
    for (const PDFFailure& f : {byValue, byObject, setValue}) {
        EXPECT_EQ(f.code, 21);
        EXPECT_EQ(f.text, L"Object is not editable");
        EXPECT_EQ(f.sourceClass, L"PDFSingleTypeArray");
    }
    EXPECT_EQ(byValue.sourceMethod, L"Add");
    EXPECT_EQ(setValue.sourceMethod, L"SetValue");
    EXPECT_EQ(array->GetSize(), 1u);
    delete item;
}

} // namespace
