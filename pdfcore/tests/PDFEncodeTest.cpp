// Byte-exact encodings of the object model.
#include "TestDoc.h"

#include "pdfcore/PDFArray.h"
#include "pdfcore/PDFBoolean.h"
#include "pdfcore/PDFDictionary.h"
#include "pdfcore/PDFInteger.h"
#include "pdfcore/PDFName.h"
#include "pdfcore/PDFNull.h"
#include "pdfcore/PDFReal.h"
#include "pdfcore/PDFReferenceObj.h"
#include "pdfcore/PDFTokenizer.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sstream>

using namespace QelPDFCoreLib;

namespace {

// The stream and the tokenizer are both locals, so the token is read and returned before either
// goes away. One call to Next yields one token, so the text should hold a single value.
PDFToken TokenOf(const std::string& text)
{
    std::istringstream in(text);
    PDFTokenizer tokenizer;
    tokenizer.SetStream(&in);
    return tokenizer.Next(true);
}

// Builds the real from a token, as when a file is read, so the number of decimals in the text is
// carried along. PDFReal(double) has no such text to go by. The token dies on return, so its
// address is good only during construction. The caller owns the result.
PDFReal* RealRead(const std::string& text)
{
    PDFToken token = TokenOf(text);
    return new PDFReal(0, 0, &token);
}

PDFBoolean* BooleanRead(const std::string& text)
{
    PDFToken token = TokenOf(text);
    return new PDFBoolean(0, 0, &token);
}

// Encodes from a given start and checks two rules on the way: the offset passed by reference grows
// by the bytes returned, and GetByteSize reports the same number. Both are non-fatal, so the text
// still comes back for the caller's own comparison.
std::string Encoded(PDFObj& obj, uint32_t start = 0)
{
    uint32_t offset = start;
    PDFBytes bytes = obj.Encode(offset);
    EXPECT_EQ(offset - start, bytes.size()) << "running offset must grow by the bytes written";
    EXPECT_EQ(obj.GetByteSize(), bytes.size());
    return std::string(bytes.begin(), bytes.end());
}

// One row of the table. It holds a function instead of an object, so each object is built when its
// test runs and not while the static table is set up.
struct EncodeCase {
    const char* name;
    std::function<PDFObj*()> make;
    std::string expected;
};

class EncodeTable : public ::testing::TestWithParam<EncodeCase> {};

TEST_P(EncodeTable, WritesExactBytes)
{
    std::unique_ptr<PDFObj> obj(GetParam().make());
    // The start of 17 is not zero, so an encoder that sets the offset instead of adding to it
    // fails the check in Encoded.
    EXPECT_EQ(Encoded(*obj, 17), GetParam().expected);
}

// The values are handed over as raw pointers and no test deletes them. Freeing the outermost
// object has to free the nested ones too.
PDFDictionary* Dict(std::initializer_list<std::pair<const wchar_t*, PDFObj*>> entries)
{
    auto* dict = new PDFDictionary();
    for (const auto& [key, value] : entries)
        dict->SetDictEntry(key, value, true);
    return dict;
}

PDFArray* Array(std::initializer_list<PDFObj*> items)
{
    auto* array = new PDFArray();
    for (PDFObj* item : items)
        array->Add(item);
    return array;
}

// Names write a byte as # and two lower-case hex digits when it is a delimiter, the number sign,
// or outside 0x22 to 0x7D, so ! and ~ are escaped but the quote and | are not. A NUL ends the
// name, and that case passes a length of 3 because the literal alone would stop at the NUL. Reals
// made from a double are written with up to 20 significant digits, without trailing zeros or an
// exponent: 0.1 gives 0.10000000000000000555.
const EncodeCase kEncodeCases[] = {
    {"DictionaryWithFilterAndLength",
     [] { return Dict({{L"Length", new PDFInteger(12)}, {L"Filter", new PDFName(L"FlateDecode")}}); },
     "<</Filter /FlateDecode/Length 12>>"},
    {"DictionaryKeysInOrder",
     [] {
         // The entries go in as Type, Filter, ByteRange and come out sorted by key, so the order
         // of insertion must not show in the bytes.
         return Dict({{L"Type", new PDFName(L"Sig")}, {L"Filter", new PDFName(L"Adobe.PPKLite")},
                      {L"ByteRange", Array({new PDFInteger(0), new PDFInteger(10)})}});
     },
     "<</ByteRange [0 10]/Filter /Adobe.PPKLite/Type /Sig>>"},
    {"EmptyDictionary", [] { return new PDFDictionary(); }, "<<>>"},
    {"DictionaryLeavesOutNullValues",
     [] {
         // The null goes in through a whole map given to SetDict, not through the Dict helper. Key
         // A then vanishes with its value, while a PDFNull object, as in the next case, is written
         // as null.
         PDFDictEntries entries;
         entries[L"A"] = nullptr;
         entries[L"B"] = new PDFInteger(1);
         auto* dict = new PDFDictionary();
         dict->SetDict(entries, true);
         return dict;
     },
     "<</B 1>>"},
    {"DictionaryEscapesKeys", [] { return Dict({{L"A B", new PDFNull()}}); }, "<</A#20B null>>"},
    {"NestedDictionary",
     [] { return Dict({{L"DR", Dict({{L"Font", Dict({{L"F1", new PDFReferenceObj(5, 0)}})}})}}); },
     "<</DR <</Font <</F1 5 0 R>>>>>>"},
    {"NamePlain", [] { return new PDFName(L"Type"); }, "/Type"},
    {"NameBlank", [] { return new PDFName(L"A B"); }, "/A#20B"},
    {"NameNumberSign", [] { return new PDFName(L"a#b"); }, "/a#23b"},
    {"NameParentheses", [] { return new PDFName(L"(x)"); }, "/#28x#29"},
    {"NameLineFeed", [] { return new PDFName(std::wstring(1, L'\x0A')); }, "/#0a"},
    {"NameHighByte", [] { return new PDFName(L"caf\xE9"); }, "/caf#e9"},
    {"NameBoundaries", [] { return new PDFName(L"!\"|~/%<>[]{}"); }, "/#21\"|#7e#2f#25#3c#3e#5b#5d#7b#7d"},
    {"NameEmpty", [] { return new PDFName(L""); }, "/"},
    {"NameStopsAtNul", [] { return new PDFName(std::wstring(L"a\0b", 3)); }, "/a"},
    {"Reference", [] { return new PDFReferenceObj(12, 0); }, "12 0 R"},
    {"ReferenceLargeNumbers", [] { return new PDFReferenceObj(4294967295u, 65535); }, "4294967295 65535 R"},
    {"ArrayWithReferencesAndReals",
     [] { return Array({new PDFReferenceObj(1, 0), new PDFInteger(595), new PDFReal(842.5)}); },
     "[1 0 R 595 842.5]"},
    {"EmptyArray", [] { return new PDFArray(); }, "[]"},
    {"ArrayEndingInNull",
     [] {
         // A null item inside an array writes nothing, but the blank that separates it from the
         // item before is still there, hence "[1 ]".
         auto* array = new PDFArray();
         array->SetValue({new PDFInteger(1), nullptr});
         return array;
     },
     "[1 ]"},
    {"ArrayOfArrays", [] { return Array({Array({}), Array({new PDFBoolean()})}); }, "[[] [false]]"},
    {"RealReadKeepsDecimals", [] { return RealRead("0.50"); }, "0.50"},
    {"RealReadWithoutLeadingZero", [] { return RealRead(".5"); }, "0.5"},
    {"RealReadWithTrailingPoint", [] { return RealRead("-3."); }, "-3"},
    {"RealReadThenSetKeepsDecimals",
     [] {
         // The text "1.25" sets two decimals, and SetValue changes the number but not that count,
         // so 2.5 is written as 2.50.
         PDFReal* real = RealRead("1.25");
         real->SetValue(2.5);
         return real;
     },
     "2.50"},
    {"RealReadRounds",
     [] {
         // One decimal was read, so 2.96 is rounded to it and gives 3.0. The zero stays, because
         // the count of decimals is fixed.
         PDFReal* real = RealRead("1.0");
         real->SetValue(2.96);
         return real;
     },
     "3.0"},
    {"RealFromProgramTenth", [] { return new PDFReal(0.1); }, "0.10000000000000000555"},
    {"RealFromProgramWhole", [] { return new PDFReal(100.0); }, "100"},
    {"RealFromProgramOne", [] { return new PDFReal(1.0); }, "1"},
    {"RealFromProgramHalf", [] { return new PDFReal(35.5); }, "35.5"},
    {"RealFromProgramNegative", [] { return new PDFReal(-0.25); }, "-0.25"},
    {"RealFromProgramTinyHasNoExponent", [] { return new PDFReal(0.00001); }, "0.000010000000000000000818"},
    {"RealFromProgramHugeHasNoExponent", [] { return new PDFReal(1e21); }, "1000000000000000000000"},
    {"IntegerNegative", [] { return new PDFInteger(-5); }, "-5"},
    {"BooleanTrue", [] { return BooleanRead("true"); }, "true"},
    {"BooleanFalse", [] { return BooleanRead("false"); }, "false"},
    {"Null", [] { return new PDFNull(); }, "null"},
};

// The case name becomes the last part of the test name, as in
// Objects/EncodeTable.WritesExactBytes/NamePlain. GoogleTest accepts only letters, digits and
// underscores there, and each name must be unique.
INSTANTIATE_TEST_SUITE_P(Objects, EncodeTable, ::testing::ValuesIn(kEncodeCases),
                         [](const ::testing::TestParamInfo<EncodeCase>& info) { return std::string(info.param.name); });

// The base class returns four bytes but neither moves the offset nor records a size. The Encoded
// helper can't be used here, since its checks would compare 0 with 4.
TEST(Encode, PlainObjectLeavesOffsetsAlone)
{
    PDFObj obj;
    uint32_t offset = 40;
    EXPECT_EQ(obj.Encode(offset).size(), 4u);
    EXPECT_EQ(offset, 40u);
    EXPECT_EQ(obj.GetByteSize(), 0u);
}

TEST(Encode, IndirectObjectWrapsTheBody)
{
    PDFNull null;
    null.SetObjectNumber(12);
    null.SetIsDirect(false);
    uint32_t offset = 100;
    PDFBytes bytes = null.EncodeIndirect(offset, false);
    // The header "12 0 obj\n" takes 9 bytes, the body 4 and "\nendobj" 7, which makes 20. The
    // recorded offset is that of the header, 100, and not that of the body at 109.
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "12 0 obj\nnull\nendobj");
    EXPECT_EQ(bytes.size(), 20u);
    EXPECT_EQ(offset, 120u);
    EXPECT_EQ(null.GetByteOffset(), 100u);
    EXPECT_EQ(null.GetByteSize(), 20u);
}

TEST(Encode, IndirectDictionaryRecordsWhereEveryPieceLies)
{
    std::unique_ptr<PDFDictionary> dict(
        Dict({{L"Length", new PDFInteger(12)}, {L"Filter", new PDFName(L"FlateDecode")}}));
    dict->SetObjectNumber(7);
    dict->SetGenerationNumber(1);
    dict->SetIsDirect(false);
    uint32_t offset = 1000;
    PDFBytes bytes = dict->EncodeIndirect(offset, true);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "7 1 obj\n<</Filter /FlateDecode/Length 12>>\nendobj");
    EXPECT_EQ(offset, 1000u + bytes.size());
    EXPECT_EQ(dict->GetByteOffset(), 1000u);
    EXPECT_EQ(dict->GetByteSize(), bytes.size());
    // "7 1 obj\n" is 8 bytes, "<</Filter " 10 more.
    EXPECT_EQ(dict->GetEntry(L"Filter")->GetByteOffset(), 1018u);
    // Before the value of Length come "<</Filter " with 10 bytes, "/FlateDecode" with 12 and
    // "/Length " with 8, which makes the 30.
    EXPECT_EQ(dict->GetEntry(L"Length")->GetByteOffset(), 1000u + 8 + 30);
    EXPECT_EQ(dict->GetEntry(L"Length")->GetByteSize(), 2u);
}

// The text is "[1 2.5]": the bracket lies at 50, the 1 at 51, the blank at 52 and the real at 53
// to 55. The closing bracket at 56 leaves the offset at 57.
TEST(Encode, DirectObjectRecordsTheRunningOffset)
{
    std::unique_ptr<PDFArray> array(Array({new PDFInteger(1), new PDFReal(2.5)}));
    uint32_t offset = 50;
    array->Encode(offset);
    EXPECT_EQ(array->GetByteOffset(), 50u);
    EXPECT_EQ(array->GetValue()[1]->GetByteOffset(), 53u);
    EXPECT_EQ(offset, 57u);
}

// An indirect object's offset is where its "n g obj" header starts. Encoding only the body must
// therefore leave the recorded 9 alone, although the running offset still moves by one byte.
TEST(Encode, IndirectBodyOfAnIndirectItemKeepsItsOwnOffset)
{
    PDFInteger integer(3);
    integer.SetIsDirect(false);
    integer.SetByteOffset(9);
    uint32_t offset = 70;
    integer.Encode(offset);
    EXPECT_EQ(integer.GetByteOffset(), 9u);
    EXPECT_EQ(offset, 71u);
}

TEST(Encode, CreateDirectRefersToAnIndirectObject)
{
    test::TestDoc doc;
    PDFObj* target = doc.Put(7, new PDFDictionary());
    target->GetRevision();
    PDFDictionary copy(*static_cast<PDFDictionary*>(target));
    // The copy gets another generation than the target, so "7 2 R" proves that the numbers come
    // from the object passed in.
    copy.SetGenerationNumber(2);
    std::unique_ptr<PDFReferenceObj> reference(CreateDirect(&copy));
    EXPECT_EQ(Encoded(*reference), "7 2 R");
    EXPECT_TRUE(reference->IsDirty());

    // Both returns must have the same pair type, since the lambda's return type is deduced. A call
    // that does not throw frees its reference and yields 0 with an empty text, which matches
    // neither expected pair.
    auto code = [](const PDFObj* obj) {
        try {
            delete CreateDirect(obj);
        } catch (const PDFException& e) {
            return std::make_pair(e.GetErrCode(), e.GetText());
        }
        return std::make_pair(0, std::wstring());
    };
    PDFInteger direct(1);
    EXPECT_EQ(code(nullptr), std::make_pair(22, std::wstring(L"CreateDirect: obj is null")));
    EXPECT_EQ(code(&direct),
              std::make_pair(37, std::wstring(L"CreateDirect: can't create PDFReferenceObj for direct object")));
}

} // namespace
