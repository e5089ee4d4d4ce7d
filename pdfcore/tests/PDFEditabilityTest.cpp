// Every setter and encoder refuses objects of older revisions, with the
// codes and texts of its class.
#include "TestDoc.h"

#include "pdfcore/PDFArray.h"
#include "pdfcore/PDFBoolean.h"
#include "pdfcore/PDFDictionary.h"
#include "pdfcore/PDFInteger.h"
#include "pdfcore/PDFName.h"
#include "pdfcore/PDFReal.h"
#include "pdfcore/PDFReferenceObj.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace QelPDFCoreLib;
using QelPDFCoreLib::test::TestDoc;

namespace {

struct Setter {
    const char* name;
    std::function<PDFObj*()> make;
    std::function<void(PDFObj&)> act;
    std::wstring text;          // code 21 text
    std::wstring sourceClass;   // "Unknown" or the class
    std::wstring sourceMethod;
};

template <typename T>
std::function<void(PDFObj&)> On(std::function<void(T&)> action)
{
    return [action](PDFObj& obj) { action(static_cast<T&>(obj)); };
}

std::wstring Base(const char* operation)
{
    std::string text = std::string("PDFObj::") + operation + "() : Object is not editable.";
    return std::wstring(text.begin(), text.end());
}

PDFDictionary* DictWithEntry()
{
    auto* dict = new PDFDictionary();
    dict->SetDictEntry(L"K", new PDFInteger(1), true);
    return dict;
}

PDFArray* ArrayWithItem()
{
    auto* array = new PDFArray();
    array->Add(new PDFInteger(1));
    return array;
}

const std::wstring kUnknown = L"Unknown";
const std::wstring kNotEditable = L"Object is not editable";

const Setter kSetters[] = {
    {"SetByteOffset", [] { return new PDFObj(); }, [](PDFObj& o) { o.SetByteOffset(5); }, Base("SetByteOffset"), kUnknown, kUnknown},
    {"SetByteSize", [] { return new PDFObj(); }, [](PDFObj& o) { o.SetByteSize(5); }, Base("SetByteSize"), kUnknown, kUnknown},
    {"SetObjectNumber", [] { return new PDFObj(); }, [](PDFObj& o) { o.SetObjectNumber(5); }, Base("SetObjectNumber"), kUnknown, kUnknown},
    {"SetGenerationNumber", [] { return new PDFObj(); }, [](PDFObj& o) { o.SetGenerationNumber(5); }, Base("SetGenerationNumber"), kUnknown, kUnknown},
    {"SetIsDirect", [] { return new PDFObj(); }, [](PDFObj& o) { o.SetIsDirect(false); }, Base("SetIsDirect"), kUnknown, kUnknown},
    {"SetIsInObjectStream", [] { return new PDFObj(); }, [](PDFObj& o) { o.SetIsInObjectStream(true); }, Base("SetIsInObjectStream"), kUnknown, kUnknown},
    {"SetDirty", [] { return new PDFObj(); }, [](PDFObj& o) { o.SetDirty(); }, Base("SetDirty"), kUnknown, kUnknown},
    {"ClearDirty", [] { return new PDFObj(); }, [](PDFObj& o) { o.ClearDirty(); }, Base("ClearDirty"), kUnknown, kUnknown},
    {"SetDoc", [] { return new PDFObj(); }, [](PDFObj& o) { o.SetDoc(o.GetDoc()); }, Base("SetDoc"), kUnknown, kUnknown},
    {"SetParent", [] { return new PDFObj(); }, [](PDFObj& o) { o.SetParent(nullptr); }, Base("SetParent"), kUnknown, kUnknown},
    {"SetRevision", [] { return new PDFObj(); }, [](PDFObj& o) { o.SetRevision(o.GetRevision()); }, Base("SetRevision"), kUnknown, kUnknown},
    {"EncodeIndirect", [] { return new PDFObj(); }, [](PDFObj& o) { uint32_t at = 0; o.EncodeIndirect(at, false); }, Base("EncodeIndirect"), kUnknown, kUnknown},
    {"NullEncode", [] { return new PDFNull(); }, [](PDFObj& o) { uint32_t at = 0; o.Encode(at); }, L"PDFNull::Encode() : Object is not editable.", kUnknown, kUnknown},
    {"BooleanEncode", [] { return new PDFBoolean(); }, [](PDFObj& o) { uint32_t at = 0; o.Encode(at, true); }, L"PDFBoolean::Encode() : Object is not editable.", kUnknown, kUnknown},
    {"RealSetValue", [] { return new PDFReal(1.5); }, On<PDFReal>([](PDFReal& o) { o.SetValue(2.0); }), L"PDFReal::SetValue() : Object is not editable.", kUnknown, kUnknown},
    {"RealEncode", [] { return new PDFReal(1.5); }, [](PDFObj& o) { uint32_t at = 0; o.Encode(at); }, L"PDFReal::Encode() : Object is not editable.", kUnknown, kUnknown},
    {"IntegerSetValue", [] { return new PDFInteger(1); }, On<PDFInteger>([](PDFInteger& o) { o.SetValue(2); }), L"PDFInteger::SetValue() : Object is not editable.", kUnknown, kUnknown},
    {"IntegerEncode", [] { return new PDFInteger(1); }, [](PDFObj& o) { uint32_t at = 0; o.Encode(at); }, L"PDFInteger::Encode() : Object is not editable.", kUnknown, kUnknown},
    {"NameSetValue", [] { return new PDFName(L"A"); }, On<PDFName>([](PDFName& o) { o.SetValue(L"B"); }), L"PDFName::SetValue() : Object is not editable.", kUnknown, kUnknown},
    {"NameEncode", [] { return new PDFName(L"A"); }, [](PDFObj& o) { uint32_t at = 0; o.Encode(at); }, L"PDFName::Encode() : Object is not editable.", kUnknown, kUnknown},
    {"ReferenceSetValue", [] { return new PDFReferenceObj(1, 0); }, On<PDFReferenceObj>([](PDFReferenceObj& o) { o.SetValue(PDFObjectId(2, 0)); }), L"PDFReferenceObj::SetValue() : Object is not editable.", kUnknown, kUnknown},
    {"ReferenceEncode", [] { return new PDFReferenceObj(1, 0); }, [](PDFObj& o) { uint32_t at = 0; o.Encode(at, true); }, L"PDFReferenceObj::Encode() : Object is not editable.", kUnknown, kUnknown},
    {"DictionarySetDictEntry", DictWithEntry, On<PDFDictionary>([](PDFDictionary& o) {
         auto value = std::make_unique<PDFInteger>(2);
         o.SetDictEntry(L"K", value.get(), true);
         value.release();
     }), kNotEditable, L"PDFDictionary", L"SetDictEntry"},
    {"DictionaryDelete", DictWithEntry, On<PDFDictionary>([](PDFDictionary& o) { o.Delete(L"K"); }), kNotEditable, L"PDFDictionary", L"Delete"},
    {"DictionaryRemove", DictWithEntry, On<PDFDictionary>([](PDFDictionary& o) {
         PDFObj* value = o.GetEntry(L"K");
         o.Remove(L"K");
         delete value;
     }), kNotEditable, L"PDFDictionary", L"Remove"},
    {"DictionaryReplaceChildObj", DictWithEntry, On<PDFDictionary>([](PDFDictionary& o) { o.ReplaceChildObj(nullptr, nullptr); }), kNotEditable, L"PDFDictionary", L"ReplaceChildObj"},
    {"DictionarySetDict", DictWithEntry, On<PDFDictionary>([](PDFDictionary& o) {
         auto value = std::make_unique<PDFInteger>(2);
         PDFDictEntries entries{{L"N", value.get()}};
         o.SetDict(entries, true);
         value.release();
     }), kNotEditable, L"PDFDictionary", L"SetDict"},
    {"DictionaryEncode", DictWithEntry, [](PDFObj& o) { uint32_t at = 0; o.Encode(at); }, kNotEditable, L"PDFDictionary", L"Encode"},
    {"DictionaryClearDirty", DictWithEntry, [](PDFObj& o) { o.ClearDirty(); }, Base("ClearDirty"), kUnknown, kUnknown},
    {"DictionarySetDoc", DictWithEntry, [](PDFObj& o) { o.SetDoc(o.GetDoc()); }, Base("SetDoc"), kUnknown, kUnknown},
    {"DictionarySetRevision", DictWithEntry, [](PDFObj& o) { o.SetRevision(o.GetRevision()); }, Base("SetRevision"), kUnknown, kUnknown},
    {"ArrayAdd", ArrayWithItem, On<PDFArray>([](PDFArray& o) {
         auto item = std::make_unique<PDFInteger>(2);
         o.Add(item.get());
         item.release();
     }), kNotEditable, L"PDFArray", L"Add"},
    {"ArrayDelete", ArrayWithItem, On<PDFArray>([](PDFArray& o) { o.Delete(0); }), kNotEditable, L"PDFArray", L"Delete"},
    {"ArraySetValue", ArrayWithItem, On<PDFArray>([](PDFArray& o) {
         std::vector<PDFObj*> old = o.GetValue();
         o.SetValue({});
         for (PDFObj* item : old)
             delete item;
     }), kNotEditable, L"PDFArray", L"SetValue"},
    {"ArrayReplaceChildObj", ArrayWithItem, On<PDFArray>([](PDFArray& o) { o.ReplaceChildObj(nullptr, nullptr); }), kNotEditable, L"PDFArray", L"ReplaceChildObj"},
    {"ArrayRectSet", ArrayWithItem, On<PDFArray>([](PDFArray& o) { o.RectSet(0, 0, 1, 1); }), kNotEditable, L"PDFArray", L"RectSet"},
    {"ArrayMatrixSet", ArrayWithItem, On<PDFArray>([](PDFArray& o) { o.MatrixSet(1, 0, 0, 1, 0, 0); }), kNotEditable, L"PDFArray", L"MatrixSet"},
    {"ArrayEncode", ArrayWithItem, [](PDFObj& o) { uint32_t at = 0; o.Encode(at); }, kNotEditable, L"PDFArray", L"Encode"},
    {"ArraySetDoc", ArrayWithItem, [](PDFObj& o) { o.SetDoc(o.GetDoc()); }, kNotEditable, L"PDFArray", L"SetDoc"},
    {"ArraySetRevision", ArrayWithItem, [](PDFObj& o) { o.SetRevision(o.GetRevision()); }, Base("SetRevision"), kUnknown, kUnknown},
};

// Where the object stands: its revision and whether it has a document with
// three revisions read from the file (0 to 2).
struct State {
    const char* name;
    int32_t revision;
    bool withDoc;
    int32_t code; // 0: editable
};

const State kStates[] = {
    {"NewWithoutDoc", -1, false, 0},
    {"NewWithDoc", -1, true, 0},
    {"UpdateRevision", 3, true, 0},
    {"NewestFileRevision", 2, true, 21},
    {"OldestFileRevision", 0, true, 21},
    {"CountedFromTheEnd", -2, true, 21},
    {"RevisionWithoutDoc", 0, false, 32},
    {"RevisionOutOfRange", 7, true, 6},
};

class Editability : public ::testing::TestWithParam<std::tuple<Setter, State>> {};

TEST_P(Editability, FollowsTheRevision)
{
    const Setter& setter = std::get<0>(GetParam());
    const State& state = std::get<1>(GetParam());
    TestDoc doc(3);
    std::unique_ptr<PDFObj> obj(setter.make());
    if (state.withDoc)
        obj->SetDoc(&doc);
    obj->SetRevision(state.revision);
    const std::wstring before = obj->DebugText(0, false);
    const bool dirtyBefore = obj->IsDirty();
    PDFDoc* docBefore = obj->GetDoc();
    try {
        setter.act(*obj);
        EXPECT_EQ(state.code, 0) << "the change was not refused";
    } catch (const PDFException& e) {
        ASSERT_EQ(e.GetErrCode(), state.code) << std::string(e.GetText().begin(), e.GetText().end());
        switch (state.code) {
        case 21:
            EXPECT_EQ(e.GetText(), setter.text);
            EXPECT_EQ(e.GetSourceClass(), setter.sourceClass);
            EXPECT_EQ(e.GetSourceMethod(), setter.sourceMethod);
            break;
        case 32:
            EXPECT_EQ(e.GetText(), L"Error in PDFObj::isEditable(): m_doc is NULL.");
            break;
        case 6: {
            EXPECT_EQ(e.GetText(), L"RevisionNumber out of bounds");
            EXPECT_EQ(e.GetSourceClass(), L"PDFObj");
            EXPECT_EQ(e.GetSourceMethod(), L"isEditable");
            auto* inner = dynamic_cast<const PDFException*>(e.GetInnerException());
            ASSERT_NE(inner, nullptr);
            EXPECT_EQ(inner->GetErrCode(), 63);
            break;
        }
        default:
            break;
        }
        EXPECT_EQ(obj->DebugText(0, false), before) << "a refused change must change nothing";
        EXPECT_EQ(obj->IsDirty(), dirtyBefore);
        EXPECT_EQ(obj->GetDoc(), docBefore);
    }
    if (state.withDoc && state.revision != -1) {
        EXPECT_EQ(doc.XRef().GetRevisionsCount(false), 4) << "the first test appends the update revision";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Objects, Editability, ::testing::Combine(::testing::ValuesIn(kSetters), ::testing::ValuesIn(kStates)),
    [](const ::testing::TestParamInfo<std::tuple<Setter, State>>& info) {
        return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
    });

TEST(Editability, ArrayClearDirtyLeavesTheCheckToItsItems)
{
    TestDoc doc(3);
    PDFArray empty;
    empty.SetDoc(&doc);
    empty.SetRevision(0);
    EXPECT_NO_THROW(empty.ClearDirty());

    std::unique_ptr<PDFArray> full(ArrayWithItem());
    full->SetDoc(&doc);
    full->SetRevision(0);
    try {
        full->ClearDirty();
        FAIL();
    } catch (const PDFException& e) {
        EXPECT_EQ(e.GetText(), Base("ClearDirty"));
    }
}

TEST(Editability, CopiesOfOldObjectsAreNewAndEditable)
{
    TestDoc doc(3);
    std::unique_ptr<PDFDictionary> dict(DictWithEntry());
    PDFArray parent;
    dict->SetObjectNumber(9);
    dict->SetParent(&parent);
    dict->SetDoc(&doc);
    dict->SetRevision(1);
    std::unique_ptr<PDFDictionary> copy(dict->Clone());
    EXPECT_EQ(copy->GetRevision(), -1);
    EXPECT_EQ(copy->GetObjectNumber(), 9u);
    EXPECT_EQ(copy->GetParent(), &parent);
    EXPECT_EQ(copy->GetDoc(), &doc);
    PDFObj* value = copy->GetEntry(L"K");
    EXPECT_NE(value, dict->GetEntry(L"K"));
    EXPECT_EQ(value->GetRevision(), -1);
    EXPECT_EQ(value->GetParent(), copy.get());
    EXPECT_NO_THROW(static_cast<PDFInteger*>(value)->SetValue(3));
    EXPECT_NO_THROW(copy->SetDictEntry(L"K", new PDFInteger(4), true));
}

} // namespace
