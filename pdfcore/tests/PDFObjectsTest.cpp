// Behaviour of the object base, the containers and the scalar kinds.
#include "TestDoc.h"

#include "pdfcore/PDFArray.h"
#include "pdfcore/PDFBoolean.h"
#include "pdfcore/PDFDictionary.h"
#include "pdfcore/PDFInteger.h"
#include "pdfcore/PDFName.h"
#include "pdfcore/PDFReal.h"
#include "pdfcore/PDFReferenceObj.h"
#include "pdfcore/PDFTokenizer.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sstream>

using namespace QelPDFCoreLib;
using QelPDFCoreLib::test::TestDoc;

namespace {

// Checks the object base, dictionaries, arrays and scalar kinds by building small objects and
// reading back their values, links, dirty marks and text. A container takes over the heap values
// given to it, so a test that gets a value back, by a removal or a replacement without deletion,
// puts it into a unique_ptr. Where a TestDoc is used, it is declared before the objects that point
// to it and so outlives them. Failure runs an action and gives back the code and text of a
// PDFException, or 0 and an empty text when nothing is thrown; other exceptions pass through.
std::pair<int32_t, std::wstring> Failure(const std::function<void()>& action)
{
    try {
        action();
    } catch (const PDFException& e) {
        return {e.GetErrCode(), e.GetText()};
    }
    return {0, L""};
}

// Reads one token, with a tokenizer and stream that end with the call. The callers use the token
// afterwards, so it must not depend on either. A reference such as 12 3 R comes back as a single
// token.
PDFToken TokenOf(const std::string& text)
{
    std::istringstream in(text);
    PDFTokenizer tokenizer;
    tokenizer.SetStream(&in);
    return tokenizer.Next(true);
}

// --- object base -------------------------------------------------------

TEST(ObjectBase, NewObjectDefaults)
{
    PDFObj obj(PDF_OBJ, 12, 4);
    EXPECT_EQ(obj.GetByteOffset(), 12u);
    EXPECT_EQ(obj.GetByteSize(), 4u);
    EXPECT_EQ(obj.GetObjectNumber(), 0u);
    EXPECT_TRUE(obj.IsDirect());
    EXPECT_FALSE(obj.IsInObjectStream());
    EXPECT_EQ(obj.GetRevision(), -1);
    EXPECT_FALSE(obj.IsDirty());
    EXPECT_EQ(obj.GetParent(), nullptr);
    EXPECT_EQ(obj.GetDoc(), nullptr);
    EXPECT_TRUE(obj.isEditable());
}

TEST(ObjectBase, ChangesMarkEveryAncestorDirtyAndLinksDoNot)
{
    TestDoc doc;
    PDFDictionary root;
    auto* middle = new PDFArray();
    auto* leaf = new PDFInteger(1);
    root.SetDictEntry(L"A", middle, true);
    middle->Add(leaf);
    // Building the tree leaves dirty marks behind. They are cleared from the root down first, or
    // the checks below could not tell a new mark from an old one.
    root.ClearDirty();
    ASSERT_FALSE(leaf->IsDirty());

    leaf->SetParent(middle);
    leaf->SetDoc(&doc);
    leaf->SetRevision(-1);
    EXPECT_FALSE(leaf->IsDirty() || middle->IsDirty() || root.IsDirty());

    // The object number counts as a change. The mark climbs from the leaf through the parent
    // pointers to the array and then the root, so asking the root is enough to learn that
    // something below it changed.
    leaf->SetObjectNumber(3);
    EXPECT_TRUE(leaf->IsDirty());
    EXPECT_TRUE(middle->IsDirty());
    EXPECT_TRUE(root.IsDirty());

    root.ClearDirty();
    EXPECT_FALSE(leaf->IsDirty() || middle->IsDirty() || root.IsDirty());
}

TEST(ObjectBase, SetParentTakesTheParentsDocument)
{
    TestDoc doc;
    PDFDictionary parent;
    parent.SetDoc(&doc);
    PDFInteger child(1);
    child.SetParent(&parent);
    EXPECT_EQ(child.GetDoc(), &doc);
    // Detaching drops the document as well, so a child without a parent holds no pointer to a
    // document that may end before it.
    child.SetParent(nullptr);
    EXPECT_EQ(child.GetParent(), nullptr);
    EXPECT_EQ(child.GetDoc(), nullptr);
}

TEST(ObjectBase, BaseOperations)
{
    PDFObj obj;
    EXPECT_TRUE(obj.IsEqual(&obj));
    // The base has no value to compare, so even an integer counts as equal, while null does not.
    // The temporary lives until the end of the full expression, which is long enough for the raw
    // pointer.
    EXPECT_TRUE(obj.IsEqual(std::make_unique<PDFInteger>(1).get()));
    EXPECT_FALSE(obj.IsEqual(nullptr));
    EXPECT_EQ(obj.DebugText(2, false), L"\t\tPDFObj(0)");
    EXPECT_EQ(obj.DebugText(2, true), L"PDFObj(0)");
    PDFToken token = TokenOf("1");
    EXPECT_EQ(Failure([&] { obj.FillInstanceViaToken(&token); }),
              std::make_pair(31, std::wstring(L"FillInstanceViaToken from PDFObj not avaible")));
}

TEST(ObjectBase, CheckConsistencyReportsEveryMismatch)
{
    PDFObj parent;
    PDFObj obj;
    obj.SetObjectNumber(4);
    obj.SetParent(&parent);
    ::testing::internal::CaptureStdout();
    // Expected are revision 2, number 5 and no parent, while the object has revision -1, number 4,
    // a parent and no document. That makes four mismatches, and the check goes on after each one,
    // so it returns 4 and prints four lines.
    int count = obj.CheckConsistency(2, 5, nullptr);
    std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(count, 4);
    EXPECT_NE(out.find(". Expected object number: 5, actual object number: 4\n"), std::string::npos);
    EXPECT_NE(out.find(". Expected revision: 2, actual revision: -1\n"), std::string::npos);
    EXPECT_NE(out.find(". Expected parent: 0x0, actual parent: 0x"), std::string::npos);
    EXPECT_NE(out.find(": m_doc is not set\n"), std::string::npos);
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 4);
    EXPECT_EQ(out.rfind("Error in object at address 0x", 0), 0u);
}

TEST(ObjectBase, ContainersCheckTheirChildren)
{
    TestDoc doc;
    PDFArray array;
    array.SetDoc(&doc);
    array.Add(new PDFInteger(1));
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(array.CheckConsistency(-1, 0, nullptr), 0);
    // An object inside a container is direct and has number 0. With number 8 the child adds one
    // mismatch, which the array includes in its own count.
    static_cast<PDFInteger*>(array.GetValue()[0])->SetObjectNumber(8);
    EXPECT_EQ(array.CheckConsistency(-1, 0, nullptr), 1);
    ::testing::internal::GetCapturedStdout();
}

// --- dictionary --------------------------------------------------------

class MandatoryType : public PDFDictionary {
public:
    bool IsMandatoryEntry(const std::wstring& key) const override { return key == L"Type"; }
    // Keys other than Type take any value, null included. Type needs a name, and a null there is
    // refused too, because dynamic_cast of a null pointer gives null.
    bool IsValidEntry(const std::wstring& key, const PDFObj* value) const override
    {
        return key != L"Type" || dynamic_cast<const PDFName*>(value) != nullptr;
    }
};

TEST(Dictionary, DebugTextShowsEntriesInKeyOrder)
{
    PDFDictionary dict;
    dict.SetDictEntry(L"Type", new PDFName(L"Sig"), true);
    PDFDictEntries entries = dict.GetEntries();
    entries[L"Filter"] = nullptr;
    entries[L"ByteRange"] = new PDFArray();
    dict.SetDict(entries, false);
    EXPECT_EQ(dict.GetEntry(L"Filter"), nullptr);
    EXPECT_EQ(dict.DebugText(1, false), L"\t<<\n\t/ByteRange\t[]\n\t/Filter\tNULL\n\t/Type\t/Sig\n\t>>");
    uint32_t offset = 0;
    PDFBytes bytes = dict.Encode(offset);
    // Encode leaves out the Filter entry that DebugText shows as NULL. In PDF an entry with a null
    // value means the same as an absent one.
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "<</ByteRange []/Type /Sig>>");
}

TEST(Dictionary, NestedDebugTextIndents)
{
    PDFDictionary outer;
    auto* inner = new PDFDictionary();
    inner->SetDictEntry(L"F1", new PDFReferenceObj(5, 0), true);
    outer.SetDictEntry(L"Font", inner, true);
    outer.SetDictEntry(L"Rect", new PDFArray(), true);
    // The outer dictionary prints at depth 0 and the inner one at depth 1. The inner opening
    // brackets follow their key without an indent, while its entries and closing brackets get one
    // tab.
    EXPECT_EQ(outer.DebugText(0, false), L"<<\n/Font\t<<\n\t/F1\t|5 0 R|\n\t>>\n/Rect\t[]\n>>");
}

TEST(Dictionary, KeysOrderByCharacterCode)
{
    PDFDictionary dict;
    for (const wchar_t* key : {L"a", L"B", L"\xE9", L"A", L"AA"})
        dict.SetDictEntry(key, new PDFNull(), true);
    std::wstring order;
    for (const auto& entry : dict.GetEntries())
        order += entry.first + L",";
    // The order compares character codes and follows no locale: A is 65, B 66, a 97 and \xE9 233,
    // so capitals come before small letters, and A comes before AA as its prefix.
    EXPECT_EQ(order, L"A,AA,B,a,\xE9,");
}

TEST(Dictionary, RemovingAbsentKeysChangesNothing)
{
    PDFDictionary dict;
    dict.SetDictEntry(L"K", new PDFInteger(1), true);
    dict.ClearDirty();
    dict.Remove(L"Missing");
    dict.Delete(L"Missing");
    EXPECT_FALSE(dict.IsDirty());
}

TEST(Dictionary, RemoveDetachesAndDeleteDeletes)
{
    PDFDictionary dict;
    dict.SetDictEntry(L"A", new PDFInteger(1), true);
    dict.SetDictEntry(L"B", new PDFInteger(2), true);
    std::unique_ptr<PDFObj> removed(dict.GetEntry(L"A"));
    dict.ClearDirty();
    dict.Remove(L"A");
    EXPECT_EQ(removed->GetParent(), nullptr);
    EXPECT_TRUE(dict.IsDirty());
    dict.Delete(L"B");
    EXPECT_TRUE(dict.GetEntries().empty());
}

TEST(Dictionary, MandatoryEntriesStay)
{
    MandatoryType dict;
    dict.SetDictEntry(L"Type", new PDFName(L"Sig"), true);
    EXPECT_EQ(Failure([&] { dict.Delete(L"Type"); }),
              std::make_pair(3, std::wstring(L"This entry is mandatory and cannot be deleted")));
    EXPECT_EQ(Failure([&] { dict.Remove(L"Type"); }),
              std::make_pair(3, std::wstring(L"This entry is mandatory and cannot be removed")));
    EXPECT_NE(dict.GetEntry(L"Type"), nullptr);
}

TEST(Dictionary, InvalidValuesAreRefused)
{
    MandatoryType dict;
    dict.SetDictEntry(L"Type", new PDFName(L"Sig"), true);
    // The value lives on the stack, so the dictionary must not take it over. The refusal comes
    // before a link is made, which the null parent confirms.
    PDFInteger wrong(1);
    EXPECT_EQ(Failure([&] { dict.SetDictEntry(L"Type", &wrong, true); }),
              std::make_pair(3, std::wstring(L"Not allowed value for this key")));
    EXPECT_EQ(wrong.GetParent(), nullptr);

    PDFDictEntries entries{{L"Type", &wrong}};
    // SetDict checks the whole map before it lets go of the old values, so the name Sig is still
    // readable after the failure.
    EXPECT_EQ(Failure([&] { dict.SetDict(entries, true); }),
              std::make_pair(3, std::wstring(L"Dictionary doesn't complain requirements of this stream type")));
    EXPECT_EQ(static_cast<PDFName*>(dict.GetEntry(L"Type"))->GetValue(), L"Sig");
    EXPECT_FALSE(dict.CanSetDict(nullptr));
    PDFDictionary other;
    other.SetDictEntry(L"Type", new PDFInteger(2), true);
    EXPECT_FALSE(dict.CanSetDict(&other));
    EXPECT_TRUE(PDFDictionary().CanSetDict(&other));
}

TEST(Dictionary, SettingTheSameValueAgainKeepsIt)
{
    PDFDictionary dict;
    auto* value = new PDFInteger(5);
    dict.SetDictEntry(L"K", value, true);
    // The old and the new value are one object here. Deleting the old one, as true asks for, would
    // leave the dictionary with a dangling pointer, so the same pointer has to be recognised.
    dict.SetDictEntry(L"K", value, true);
    EXPECT_EQ(dict.GetEntry(L"K"), value);
    EXPECT_EQ(value->GetParent(), &dict);
    EXPECT_EQ(value->GetValue(), 5);
}

TEST(Dictionary, ReplacingAValueWithoutDeletingDetachesIt)
{
    PDFDictionary dict;
    auto* old = new PDFInteger(1);
    dict.SetDictEntry(L"K", old, true);
    dict.SetDictEntry(L"K", new PDFInteger(2), false);
    std::unique_ptr<PDFInteger> owned(old);
    EXPECT_EQ(old->GetParent(), nullptr);
}

TEST(Dictionary, ANewValueTakesTheRevisionOfTheDictionary)
{
    TestDoc doc(3);
    PDFDictionary dict;
    dict.SetDoc(&doc);
    dict.SetRevision(3);
    auto* value = new PDFInteger(1);
    dict.SetDictEntry(L"K", value, true);
    EXPECT_EQ(value->GetRevision(), 3);
    EXPECT_EQ(value->GetDoc(), &doc);
}

TEST(Dictionary, AValueOfAnOldRevisionIsRefusedBeforeAnythingChanges)
{
    TestDoc doc(3);
    PDFDictionary dict;
    auto* kept = new PDFInteger(1);
    dict.SetDictEntry(L"K", kept, true);
    PDFInteger old(2);
    old.SetDoc(&doc);
    old.SetRevision(0);
    // The dictionary has no document, so the refusal rests on the value's own document and
    // revision. It has to come before the old entry is deleted, otherwise the later read of kept
    // would touch freed memory.
    EXPECT_EQ(Failure([&] { dict.SetDictEntry(L"K", &old, true); }).first, 21);
    EXPECT_EQ(dict.GetEntry(L"K"), kept);
    EXPECT_EQ(kept->GetValue(), 1);
}

TEST(Dictionary, SetDictWithSharedValuesKeepsThem)
{
    PDFDictionary dict;
    auto* value = new PDFInteger(1);
    dict.SetDictEntry(L"K", value, true);
    PDFDictEntries copy = dict.GetEntries();
    copy[L"L"] = new PDFInteger(2);
    // Deletion is asked for, yet the value under K stands in both the old and the new map. Only
    // old values that are not held again may be deleted.
    dict.SetDict(copy, true);
    EXPECT_EQ(dict.GetEntry(L"K"), value) << "a value held again is taken over, not deleted";
    EXPECT_EQ(value->GetParent(), &dict);
    EXPECT_EQ(dict.GetEntries().size(), 2u);
}

TEST(Dictionary, SetDictDeletesOrDetachesTheOldValues)
{
    PDFDictionary dict;
    auto* first = new PDFInteger(1);
    dict.SetDictEntry(L"A", first, true);
    dict.SetDict({{L"B", new PDFInteger(2)}}, false);
    std::unique_ptr<PDFInteger> owned(first);
    EXPECT_EQ(first->GetParent(), nullptr);
    EXPECT_EQ(dict.GetEntry(L"A"), nullptr);
    dict.SetDict({{L"C", new PDFInteger(3)}}, true);
    EXPECT_EQ(dict.GetEntries().size(), 1u);
}

TEST(Dictionary, ReplaceChildObjSwapsTheSameObjectOnly)
{
    PDFDictionary dict;
    auto* value = new PDFInteger(1);
    dict.SetDictEntry(L"A", value, true);
    dict.SetDictEntry(L"B", new PDFInteger(1), true);
    auto* replacement = new PDFInteger(7);
    dict.ClearDirty();
    // The search goes by address, not by value: B holds another integer 1 and must stay. The call
    // swaps the pointer, and the test itself links the replacement and deletes the old object.
    EXPECT_TRUE(dict.ReplaceChildObj(value, replacement));
    replacement->SetParent(&dict);
    delete value;
    EXPECT_TRUE(dict.IsDirty());
    EXPECT_EQ(static_cast<PDFInteger*>(dict.GetEntry(L"B"))->GetValue(), 1);
    // The old address is no longer held, so nothing is found. A search by IsEqual would read the
    // deleted object here.
    EXPECT_FALSE(dict.ReplaceChildObj(value, replacement));
}

TEST(Dictionary, Equality)
{
    PDFDictionary a;
    PDFDictionary b;
    EXPECT_TRUE(a.IsEqual(&b));
    a.SetDictEntry(L"K", new PDFInteger(2), true);
    b.SetDictEntry(L"K", new PDFReal(2.0), true);
    EXPECT_TRUE(a.IsEqual(&b)) << "the integer 2 equals the real 2.0";
    b.SetDictEntry(L"K", new PDFName(L"2"), true);
    EXPECT_FALSE(a.IsEqual(&b));
    PDFArray array;
    EXPECT_FALSE(a.IsEqual(&array));
    PDFDictionary withNull;
    withNull.SetDict({{L"K", nullptr}}, true);
    EXPECT_FALSE(a.IsEqual(&withNull));
    EXPECT_FALSE(withNull.IsEqual(&a));
}

TEST(Dictionary, DocumentAndRevisionReachEveryValue)
{
    TestDoc doc(3);
    PDFDictionary dict;
    auto* array = new PDFArray();
    array->Add(new PDFInteger(1));
    dict.SetDictEntry(L"A", array, true);
    // The document and the revision are set on the dictionary after the array went in, and they
    // travel through the array to its integer.
    dict.SetDoc(&doc);
    dict.SetRevision(1);
    EXPECT_EQ(array->GetValue()[0]->GetDoc(), &doc);
    EXPECT_EQ(array->GetValue()[0]->GetRevision(), 1);
    // Revision 1 is older than the 3 given to the document, which closes the value to editing.
    EXPECT_FALSE(array->GetValue()[0]->isEditable());
}

// --- array -------------------------------------------------------------

TEST(Array, RectSetAndMatrixSetLeaveOnlyTheNewReals)
{
    // The start sizes cover an empty array, one that already has four items, and one longer than
    // both shapes. The old names must go in each case, or the size would not be 4 and then 6.
    for (int before : {0, 4, 7}) {
        PDFArray array;
        for (int i = 0; i < before; ++i)
            array.Add(new PDFName(L"x"));
        array.RectSet(0, 0, 595, 842);
        ASSERT_EQ(array.GetSize(), 4u);
        EXPECT_TRUE(array.IsRectangle());
        EXPECT_EQ(array.RectGetURX(), 595.0);
        EXPECT_EQ(array.RectGetLLY(), 0.0);
        array.MatrixSet(1, 0, 0, 1, 10, 20);
        ASSERT_EQ(array.GetSize(), 6u);
        EXPECT_TRUE(array.IsMatrix());
        EXPECT_FALSE(array.IsRectangle());
        EXPECT_EQ(array.MatrixGetF(), 20.0);
        uint32_t offset = 0;
        PDFBytes bytes = array.Encode(offset);
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "[1 0 0 1 10 20]");
    }
}

TEST(Array, ShapeGettersCheckTheShape)
{
    PDFArray five;
    for (int i = 0; i < 5; ++i)
        five.Add(new PDFInteger(i));
    EXPECT_EQ(Failure([&] { five.RectGetURX(); }), std::make_pair(3, std::wstring(L"PDFArray is not a rectangle")));
    EXPECT_EQ(Failure([&] { five.MatrixGetA(); }), std::make_pair(3, std::wstring(L"PDFArray is not a matrix")));
    try {
        five.RectGetLLX();
    } catch (const PDFException& e) {
        EXPECT_EQ(e.GetSourceClass(), L"PDFArray");
        EXPECT_EQ(e.GetSourceMethod(), L"RectGetLLX");
    }
}

TEST(Array, GetEntryAsDouble)
{
    PDFArray array;
    array.Add(new PDFInteger(3));
    array.Add(new PDFReal(2.5));
    array.Add(new PDFName(L"N"));
    EXPECT_EQ(array.GetEntryAsDouble(0), 3.0);
    EXPECT_EQ(array.GetEntryAsDouble(1), 2.5);
    EXPECT_EQ(Failure([&] { array.GetEntryAsDouble(2); }),
              std::make_pair(3, std::wstring(L"Array entry is not a number")));
    // -1 and 3 are the nearest indexes outside the valid range 0 to 2. The braces make both
    // int64_t, as the list needs one type.
    for (int64_t index : {int64_t{-1}, int64_t{3}})
        EXPECT_EQ(Failure([&] { array.GetEntryAsDouble(index); }),
                  std::make_pair(3, std::wstring(L"Index out of bounds")));
}

TEST(Array, DeleteAndSetValue)
{
    PDFArray array;
    array.Add(new PDFInteger(1));
    array.Add(new PDFInteger(2));
    array.ClearDirty();
    array.Delete(5);
    EXPECT_EQ(array.GetSize(), 2u);
    EXPECT_FALSE(array.IsDirty());
    array.Delete(0);
    EXPECT_EQ(static_cast<PDFInteger*>(array.GetLastEntry())->GetValue(), 2);
    EXPECT_TRUE(array.IsDirty());

    // SetValue lets the old items go without deleting them, so the remaining integer 2 is taken
    // into a unique_ptr beforehand.
    std::unique_ptr<PDFObj> previous(array.GetValue()[0]);
    array.SetValue({new PDFInteger(7), nullptr});
    EXPECT_EQ(previous->GetParent(), nullptr) << "SetValue detaches without deleting";
    EXPECT_EQ(array.GetSize(), 2u);
    EXPECT_EQ(array.GetLastEntry(), nullptr);
    array.Delete(1);
    EXPECT_EQ(array.GetSize(), 1u);
    EXPECT_EQ(PDFArray().GetLastEntry(), nullptr);
}

TEST(Array, ItemsOfAnOldRevisionAreRefusedBeforeAnythingChanges)
{
    TestDoc doc(3);
    PDFArray array;
    auto* kept = new PDFInteger(1);
    array.Add(kept);
    PDFInteger old(2);
    old.SetDoc(&doc);
    old.SetRevision(0);
    auto fresh = std::make_unique<PDFInteger>(3);
    // The acceptable item stands first and the old one second. The whole list is checked before
    // the first item is linked; otherwise fresh would have a parent by the time old is refused.
    EXPECT_EQ(Failure([&] { array.SetValue({fresh.get(), &old}); }).first, 21);
    EXPECT_EQ(Failure([&] { array.Add(&old); }).first, 21);
    ASSERT_EQ(array.GetSize(), 1u);
    EXPECT_EQ(array.GetValue()[0], kept);
    EXPECT_EQ(kept->GetParent(), &array);
    EXPECT_EQ(fresh->GetParent(), nullptr);
}

TEST(Array, AddUncheckedIgnoresNull)
{
    PDFArray array;
    array.AddUnchecked(nullptr);
    EXPECT_EQ(array.GetSize(), 0u);
    EXPECT_FALSE(array.IsDirty());
}

TEST(Array, IsIntegerPairs)
{
    auto build = [](std::initializer_list<PDFObj*> items) {
        auto array = std::make_unique<PDFArray>();
        for (PDFObj* item : items)
            array->Add(item);
        return array;
    };
    // Pairs need an even, non-zero count of integers: two items pass, three are odd, four with the
    // real 5.5 are not all integers, and an empty array fails.
    EXPECT_TRUE(build({new PDFInteger(0), new PDFInteger(100)})->IsIntegerPairs());
    EXPECT_FALSE(build({new PDFInteger(0), new PDFInteger(100), new PDFInteger(200)})->IsIntegerPairs());
    EXPECT_FALSE(build({new PDFInteger(0), new PDFInteger(100), new PDFInteger(200), new PDFReal(5.5)})->IsIntegerPairs());
    EXPECT_FALSE(build({})->IsIntegerPairs());
}

TEST(Array, EqualityAndDebugText)
{
    PDFArray a;
    PDFArray b;
    a.SetValue({new PDFInteger(3), nullptr, new PDFReferenceObj(4, 0)});
    b.SetValue({new PDFReal(3.0), nullptr, new PDFReferenceObj(4, 0)});
    // 3 equals 3.0, and a null item equals a null item in the same place. After the deletion the
    // sizes are 3 and 2, so the arrays differ.
    EXPECT_TRUE(a.IsEqual(&b));
    b.Delete(1);
    EXPECT_FALSE(a.IsEqual(&b));
    EXPECT_EQ(a.DebugText(1, false), L"\t[3 NULL |4 0 R|]");
    PDFArray copy(a);
    EXPECT_TRUE(copy.IsEqual(&a));
    // The copy is deep: its items are new objects whose parent is the copy, so each array can
    // delete its own.
    EXPECT_NE(copy.GetValue()[0], a.GetValue()[0]);
    EXPECT_EQ(copy.GetValue()[0]->GetParent(), &copy);
}

// --- scalars -----------------------------------------------------------

TEST(Scalars, Equality)
{
    PDFNull null;
    PDFInteger three(3);
    EXPECT_TRUE(null.IsEqual(std::make_unique<PDFNull>().get()));
    EXPECT_FALSE(null.IsEqual(&three));
    EXPECT_FALSE(null.IsEqual(nullptr));
    EXPECT_TRUE(three.IsEqual(std::make_unique<PDFReal>(3.0).get()));
    EXPECT_FALSE(three.IsEqual(std::make_unique<PDFReal>(3.5).get()));
    EXPECT_TRUE(PDFReal(2.0).IsEqual(std::make_unique<PDFInteger>(2).get()));
    PDFToken yes = TokenOf("true");
    PDFToken no = TokenOf("false");
    PDFBoolean t(0, 0, &yes);
    EXPECT_TRUE(t.IsEqual(std::make_unique<PDFBoolean>(0, 0, &yes).get()));
    EXPECT_FALSE(t.IsEqual(std::make_unique<PDFBoolean>(0, 0, &no).get()));
    EXPECT_FALSE(t.IsEqual(&three));
    EXPECT_FALSE(PDFName(L"Type").IsEqual(std::make_unique<PDFName>(L"type").get()));
    EXPECT_FALSE(PDFReferenceObj(4, 0).IsEqual(std::make_unique<PDFReferenceObj>(4, 1).get()));
}

TEST(Scalars, TokensOfTheWrongKind)
{
    PDFToken integer = TokenOf("12");
    PDFToken name = TokenOf("/N");
    // Each class reports a wrong token with its own code, while a missing token gives 24 in all
    // five. A real refuses an integer token, although the two kinds compare as equal numbers.
    EXPECT_EQ(Failure([&] { PDFReal made(0, 0, &integer); }), std::make_pair(25, std::wstring(L"Not valid Real token")));
    EXPECT_EQ(Failure([&] { PDFBoolean made(0, 0, &integer); }), std::make_pair(29, std::wstring(L"Not valid boolean token")));
    EXPECT_EQ(Failure([&] { PDFInteger made(&name); }), std::make_pair(27, std::wstring(L"Not valid Integer token")));
    EXPECT_EQ(Failure([&] { PDFName made(&integer); }), std::make_pair(28, std::wstring(L"Not valid Name token")));
    EXPECT_EQ(Failure([&] { PDFReferenceObj made(&integer); }), std::make_pair(36, std::wstring(L"Not valid ReferenceObj token")));
    EXPECT_EQ(Failure([&] { PDFReal made; made.FillInstanceViaToken(nullptr); }), std::make_pair(24, std::wstring(L"token is NULL")));
    EXPECT_EQ(Failure([&] { PDFBoolean made; made.FillInstanceViaToken(nullptr); }).first, 24);
    EXPECT_EQ(Failure([&] { PDFInteger made; made.FillInstanceViaToken(nullptr); }).first, 24);
    EXPECT_EQ(Failure([&] { PDFName made; made.FillInstanceViaToken(nullptr); }).first, 24);
    EXPECT_EQ(Failure([&] { PDFReferenceObj made; made.FillInstanceViaToken(nullptr); }).first, 24);
    EXPECT_NO_THROW(PDFNull(0, 0, &integer).GetType());
}

TEST(Scalars, ValuesFromTokensAndDebugText)
{
    PDFToken real = TokenOf("-0.50");
    PDFReal fromFile(3, 5, &real);
    EXPECT_EQ(fromFile.GetValue(), -0.5);
    // -0.50 is written with two digits after the point, and that count is kept beside the value
    // -0.5, also in a clone. A real made from a double has no written form, so its count is -1.
    EXPECT_EQ(fromFile.GetDecimals(), 2);
    EXPECT_EQ(fromFile.GetByteOffset(), 3u);
    EXPECT_FALSE(fromFile.IsDirty());
    EXPECT_EQ(PDFReal(0.1).GetDecimals(), -1);
    EXPECT_TRUE(PDFReal(0.1).IsDirty());
    EXPECT_EQ(PDFReal(1234567.0).DebugText(0, false), L"1.23457e+06");
    EXPECT_EQ(PDFNull().DebugText(1, false), L"\tnull");
    PDFToken name = TokenOf("/A#20B");
    EXPECT_EQ(PDFName(&name).GetValue(), L"A B");
    EXPECT_EQ(PDFName(&name).DebugText(0, false), L"/A B");
    PDFToken reference = TokenOf("12 3 R");
    EXPECT_EQ(PDFReferenceObj(&reference).GetValue().GetGeneration(), 3u);
    EXPECT_EQ(PDFReferenceObj(&reference).DebugText(0, false), L"|12 3 R|");
    EXPECT_EQ(PDFInteger(-7).DebugText(0, false), L"-7");
    std::unique_ptr<PDFReal> copy(fromFile.Clone());
    EXPECT_EQ(copy->GetDecimals(), 2);
}

TEST(Scalars, BooleanFalseAdvancesByFive)
{
    PDFToken no = TokenOf("false");
    PDFBoolean value(0, 0, &no);
    uint32_t offset = 10;
    // Encode moves the caller's offset by the bytes it writes: false has five letters, so 10
    // becomes 15.
    value.Encode(offset, true);
    EXPECT_EQ(offset, 15u);
    EXPECT_FALSE(value.GetValue());
}

} // namespace
