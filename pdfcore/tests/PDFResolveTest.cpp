// Following references through the document, with the depth limit.
#include "TestDoc.h"

#include "pdfcore/PDFArray.h"
#include "pdfcore/PDFDictionary.h"
#include "pdfcore/PDFInteger.h"
#include "pdfcore/PDFName.h"
#include "pdfcore/PDFReal.h"
#include "pdfcore/PDFResolve.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace QelPDFCoreLib;
using QelPDFCoreLib::test::TestDoc;

namespace {

struct Failure {
    int32_t code = 0;
    std::wstring text;
    std::wstring sourceClass;
    std::wstring sourceMethod;
};

Failure FailureOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const PDFException& e) {
        return {e.GetErrCode(), e.GetText(), e.GetSourceClass(), e.GetSourceMethod()};
    }
    return {};
}

const std::wstring kCircular =
    L"Reference resolve max iterations count exceeded. PDF has probably circular references";

// Object 1 .. length-1 refer to the next one, object `length` is a dictionary.
PDFDictionary* BuildChain(TestDoc& doc, uint32_t length)
{
    for (uint32_t number = 1; number < length; ++number)
        doc.Put(number, new PDFReferenceObj(number + 1, 0));
    return static_cast<PDFDictionary*>(doc.Put(length, new PDFDictionary()));
}

class ChainLength : public ::testing::TestWithParam<uint32_t> {};

TEST_P(ChainLength, ResolvesUpToTwentyReferences)
{
    const uint32_t length = GetParam();
    TestDoc doc;
    PDFDictionary* target = BuildChain(doc, length);
    PDFReferenceObj start(1, 0);
    if (length <= static_cast<uint32_t>(kMaxResolveDepth)) {
        EXPECT_EQ(ResolvePDFObj<PDFDictionary>(&start, &doc), target);
        EXPECT_TRUE(IsTypeof<PDFDictionary>(&start, &doc));
        EXPECT_EQ(doc.Lookups(), static_cast<int>(2 * length));
    } else {
        Failure resolve = FailureOf([&] { ResolvePDFObj<PDFDictionary>(&start, &doc); });
        EXPECT_EQ(resolve.code, 2);
        EXPECT_EQ(resolve.text, kCircular);
        EXPECT_EQ(resolve.sourceClass, L"class QelPDFCoreLib::PDFDictionary");
        EXPECT_EQ(resolve.sourceMethod, L"ResolvePDFObj");
        Failure typeOf = FailureOf([&] { IsTypeof<PDFDictionary>(&start, &doc); });
        EXPECT_EQ(typeOf.code, 2);
        EXPECT_EQ(typeOf.sourceMethod, L"IsTypeof");
    }
}

INSTANTIATE_TEST_SUITE_P(Resolve, ChainLength, ::testing::Values(1u, 2u, 19u, 20u, 21u, 40u));

TEST(Resolve, SelfReferenceEndsWithTheLimit)
{
    TestDoc doc;
    doc.Put(5, new PDFReferenceObj(5, 0));
    PDFReferenceObj start(5, 0);
    Failure failure = FailureOf([&] { ResolvePDFObj<PDFName>(&start, &doc); });
    EXPECT_EQ(failure.code, 2);
    EXPECT_EQ(failure.text, kCircular);
    EXPECT_EQ(doc.Lookups(), kMaxResolveDepth + 1);
    EXPECT_EQ(FailureOf([&] { IsTypeof<PDFName>(&start, &doc); }).code, 2);
}

TEST(Resolve, UnknownNumberAnswersNull)
{
    TestDoc doc;
    PDFReferenceObj reference(99, 0);
    EXPECT_EQ(ResolvePDFObj<PDFDictionary>(&reference, &doc), nullptr);
    EXPECT_FALSE(IsTypeof<PDFDictionary>(&reference, &doc));
    EXPECT_EQ(ResolvePDFObj<PDFDictionary>(nullptr, &doc), nullptr);
    EXPECT_FALSE(IsTypeof<PDFDictionary>(nullptr, &doc));
}

TEST(Resolve, ReferenceToObjectZero)
{
    TestDoc doc;
    PDFReferenceObj reference(0, 0);
    for (PDFDoc* document : {static_cast<PDFDoc*>(&doc), static_cast<PDFDoc*>(nullptr)}) {
        Failure failure = FailureOf([&] { ResolvePDFObj<PDFInteger>(&reference, document); });
        EXPECT_EQ(failure.code, 2);
        EXPECT_EQ(failure.text, L"Reference to object 0");
        EXPECT_FALSE(IsTypeof<PDFInteger>(&reference, document));
    }
    EXPECT_EQ(doc.Lookups(), 0);
}

TEST(Resolve, WrongTypesGiveTheTypeCode)
{
    TestDoc doc;
    PDFInteger integer(4);
    Failure direct = FailureOf([&] { ResolvePDFObj<PDFName>(&integer, &doc); });
    EXPECT_EQ(direct.code, 3);
    EXPECT_EQ(direct.text, L"obj has bad data type");
    EXPECT_EQ(direct.sourceClass, L"class QelPDFCoreLib::PDFName");
    EXPECT_EQ(direct.sourceMethod, L"ResolvePDFObj");
    EXPECT_FALSE(IsTypeof<PDFName>(&integer, &doc));

    // Through a reference the same.
    doc.Put(3, new PDFInteger(4));
    PDFReferenceObj reference(3, 0);
    EXPECT_EQ(FailureOf([&] { ResolvePDFObj<PDFName>(&reference, &doc); }).code, 3);
    EXPECT_FALSE(IsTypeof<PDFName>(&reference, &doc));
    EXPECT_EQ(ResolvePDFObj<PDFInteger>(&reference, &doc)->GetValue(), 4);

    Failure noDoc = FailureOf([&] { ResolvePDFObj<PDFName>(&reference, nullptr); });
    EXPECT_EQ(noDoc.code, 3);
    EXPECT_EQ(noDoc.text, L"doc is NULL");
    EXPECT_FALSE(IsTypeof<PDFName>(&reference, nullptr));
}

TEST(Resolve, NullObjectsAnswerNullAndSubclassesMatch)
{
    TestDoc doc;
    PDFNull null;
    EXPECT_EQ(ResolvePDFObj<PDFInteger>(&null, &doc), nullptr);
    EXPECT_FALSE(IsTypeof<PDFInteger>(&null, &doc));

    struct TypedDictionary : PDFDictionary {};
    TypedDictionary typed;
    EXPECT_EQ(ResolvePDFObj<PDFDictionary>(&typed, &doc), &typed);
    EXPECT_TRUE(IsTypeof<PDFDictionary>(&typed, &doc));
}

TEST(Resolve, FollowsInTheReferencesRevisionWithTheDecryptFlag)
{
    TestDoc doc;
    doc.Put(2, new PDFInteger(1), 1);
    PDFObj* reference = doc.Put(3, new PDFReferenceObj(2, 7), 2);
    ResolvePDFObj<PDFInteger>(reference, &doc, 0, false);
    EXPECT_EQ(doc.LastRevision(), 2);
    EXPECT_FALSE(doc.LastDecrypt());
    IsTypeof<PDFInteger>(reference, &doc);
    EXPECT_TRUE(doc.LastDecrypt());
}

TEST(Resolve, TypedReadsOfContainersFollowReferences)
{
    TestDoc doc;
    doc.Put(4, new PDFName(L"Sig"));
    doc.Put(5, new PDFInteger(842));
    PDFDictionary dict;
    dict.SetDoc(&doc);
    dict.SetDictEntry(L"Type", new PDFReferenceObj(4, 0), true);
    dict.SetDictEntry(L"Count", new PDFInteger(1), true);
    EXPECT_EQ(dict.GetDictEntryValue(L"Type"), L"Sig");
    for (const wchar_t* key : {L"Count", L"Missing"}) {
        Failure failure = FailureOf([&] { dict.GetDictEntryValue(key); });
        EXPECT_EQ(failure.code, 3);
        EXPECT_EQ(failure.text, std::wstring(L"Key ") + key + L" doesn't exists or is not a class QelPDFCoreLib::PDFName");
        EXPECT_EQ(failure.sourceClass, L"PDFDictionary");
        EXPECT_EQ(failure.sourceMethod, L"GetDictEntryValue");
    }

    PDFArray rect;
    for (PDFObj* item : {static_cast<PDFObj*>(new PDFInteger(0)), static_cast<PDFObj*>(new PDFInteger(0)),
                         static_cast<PDFObj*>(new PDFReal(595.5)), static_cast<PDFObj*>(new PDFReferenceObj(5, 0))})
        rect.Add(item);
    EXPECT_FALSE(rect.IsRectangle()) << "without a document the reference is no number";
    rect.SetDoc(&doc);
    EXPECT_TRUE(rect.IsRectangle());
    EXPECT_EQ(rect.RectGetURY(), 842.0);
    EXPECT_EQ(rect.RectGetURX(), 595.5);
}

} // namespace
