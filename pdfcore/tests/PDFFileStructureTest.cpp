// The objects that close a revision: cross-reference section, trailer,
// startxref and the end-of-file marker.
#include "PDFFailure.h"
#include "TestBytes.h"
#include "TestDoc.h"
#include "XorSecurityHandler.h"

#include "pdfcore/PDFArray.h"
#include "pdfcore/PDFEOFFooter.h"
#include "pdfcore/PDFInteger.h"
#include "pdfcore/PDFReferenceObj.h"
#include "pdfcore/PDFStartxref.h"
#include "pdfcore/PDFString.h"
#include "pdfcore/PDFTrailer.h"
#include "pdfcore/PDFXRefSection.h"

#include <gtest/gtest.h>

#include <memory>

using namespace QelPDFCoreLib;
using namespace QelPDFCoreLib::test;

namespace {

// An exception from Encode leaves before the two checks run, so tests can wrap this call in
// FailureOf to look at a refusal.
std::string Encoded(PDFObj& obj, uint32_t start = 0)
{
    uint32_t offset = start;
    std::string text = Text(obj.Encode(offset));
    EXPECT_EQ(offset - start, text.size()) << "the running offset grows by the bytes written";
    EXPECT_EQ(obj.GetByteSize(), text.size());
    return text;
}

// One set of records with its three encodings: the classic table, the Index array and the binary
// rows of a cross-reference stream.
struct SectionCase {
    const char* name;
    std::vector<std::pair<uint32_t, XRefEntry>> records;
    std::string text;
    std::string index;
    std::vector<int> streamData;
};

TEST(XRefSection, ClassicTextStreamDataAndIndex)
{
    // A classic record has ten digits for the offset, five for the generation, then f or n. A
    // binary row has 9 bytes: one for the type, 0 if free and 1 if in use, then four each for
    // offset and generation, high byte first, so 258 becomes 0, 0, 1, 2. A gap in the numbers
    // starts a new run: 0, 5 and 6 give "0 1" and "5 2". The generation 999999 is written with all
    // six digits, not cut to five.
    const SectionCase cases[] = {
        {"one run",
         {{0, {0, 65535, true}}, {1, {17, 0, false}}, {2, {81, 0, false}}},
         "xref\n0 3\n0000000000 65535 f \n0000000017 00000 n \n0000000081 00000 n \n",
         "[0 3]",
         {0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 1, 0, 0, 0, 17, 0, 0, 0, 0, 1, 0, 0, 0, 81, 0, 0, 0, 0}},
        {"two runs",
         {{0, {0, 65535, true}}, {5, {10, 0, false}}, {6, {20, 2, false}}},
         "xref\n0 1\n0000000000 65535 f \n5 2\n0000000010 00000 n \n0000000020 00002 n \n",
         "[0 1 5 2]",
         {0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 1, 0, 0, 0, 10, 0, 0, 0, 0, 1, 0, 0, 0, 20, 0, 0, 0, 2}},
        {"empty", {}, "xref\n0 0\n", "[0 0]", {}},
        {"stream record", {{7, {258, 1, false}}}, "xref\n7 1\n0000000258 00001 n \n", "[7 1]",
         {1, 0, 0, 1, 2, 0, 0, 0, 1}},
        {"wider than the field", {{1, {2147483647, 999999, false}}}, "xref\n1 1\n2147483647 999999 n \n", "[1 1]",
         {1, 0x7F, 0xFF, 0xFF, 0xFF, 0, 0x0F, 0x42, 0x3F}},
    };
    for (const SectionCase& c : cases) {
        PDFXRefSection section;
        for (const auto& [number, entry] : c.records)
            section.Add(number, entry);
        // The same section is encoded as text first and then as an index and as stream data, so
        // encoding must not use up or change its records.
        EXPECT_EQ(Encoded(section, 1000), c.text) << c.name;
        EXPECT_EQ(section.GetByteOffset(), 1000u) << c.name;
        std::unique_ptr<PDFArray> index(section.GetIndexArray());
        EXPECT_EQ(Encoded(*index), c.index) << c.name;
        PDFBytes data = section.EncodeAsStreamData();
        EXPECT_EQ(std::vector<int>(data.begin(), data.end()), c.streamData) << c.name;
    }
}

TEST(XRefSection, RecordsDebugTextAndEditability)
{
    PDFXRefSection section;
    section.Add(3, {40, 0, false});
    section.Add(3, {50, 1, false});
    section.AddUnchecked(1, {0, 65535, true});
    EXPECT_EQ(section.GetRecords().size(), 2u);
    EXPECT_EQ(section.GetRecords().at(3).offset, 50) << "a later record replaces an earlier one";
    // Record 1 was added last but is listed first, as records are kept by object number. The 1
    // passed as the first argument indents each line by one tab.
    EXPECT_EQ(section.DebugText(1, false), L"\t<XRefSection\n\t1 0 65535 f\n\t3 50 1 n\n\t>");
    std::unique_ptr<PDFXRefSection> copy(section.Clone());
    EXPECT_EQ(copy->GetRecords().size(), 2u);

    TestDoc doc(2);
    // The object is put into revision 0 of a document made with 2, and this makes it refuse
    // changes. The other tests below use the same arrangement.
    auto* old = static_cast<PDFXRefSection*>(doc.Put(9, new PDFXRefSection(), 0));
    PDFFailure add = FailureOf([&] { old->Add(1, {1, 0, false}); });
    EXPECT_EQ(add.code, 21);
    EXPECT_EQ(add.text, L"PDFXRefSection::Add() : Object is not editable");
    // The refusal has to come before the record is stored, or the section would be left changed by
    // a failed call.
    EXPECT_TRUE(old->GetRecords().empty());
    EXPECT_EQ(FailureOf([&] { Encoded(*old); }).text, L"PDFXRefSection::Encode() : Object is not editable");
}

TEST(Trailer, EncodesEntriesInKeyOrder)
{
    PDFTrailer empty;
    EXPECT_EQ(Encoded(empty), "trailer\n<<>>");
    PDFTrailer trailer;
    trailer.Add(L"Size", new PDFInteger(7));
    trailer.Add(L"Root", new PDFReferenceObj(1, 0));
    std::string text = Encoded(trailer, 500);
    EXPECT_EQ(text, "trailer\n<</Root 1 0 R/Size 7>>");
    EXPECT_EQ(text.size(), 30u);
    EXPECT_EQ(trailer.GetByteOffset(), 500u);
    // "trailer\n<<" is 10 bytes and "/Root " another 6, so the value starts at 516. Size was added
    // first but is written after Root.
    EXPECT_EQ(trailer.GetEntry(L"Root")->GetByteOffset(), 500u + 10 + 6) << "values record where they are written";
}

// Both strings hold the same byte 01, so only the key they stand under can explain the difference:
// the one inside the ID array stays 01, while the one under Info goes through the handler and even
// grows to two bytes.
TEST(Trailer, IdIsNeverEncrypted)
{
    TestDoc doc(1);
    XorSecurityHandler handler;
    doc.SetSecurityHandler(&handler);
    PDFTrailer trailer;
    auto* ids = new PDFArray();
    ids->Add(new PDFHexString(PDFBytes{0x01}));
    trailer.Add(L"ID", ids);
    trailer.Add(L"Info", new PDFHexString(PDFBytes{0x01}));
    // Called after the entries are in place, since SetDoc also hands the document down to the
    // values the trailer holds.
    trailer.SetDoc(&doc);
    EXPECT_EQ(Encoded(trailer), "trailer\n<</ID [<01>]/Info <5B5A>>>");
}

// SetDoc, ClearDirty and Encode each go through all entries and must step over the null one.
// DebugText is different and shows the key with NULL.
TEST(Trailer, NullEntriesAreSkippedEverywhere)
{
    TestDoc doc(1);
    PDFTrailer trailer;
    PDFDictEntries entries;
    entries[L"Nothing"] = nullptr;
    entries[L"Size"] = new PDFInteger(3);
    trailer.SetEntries(entries);
    trailer.SetDoc(&doc);
    trailer.ClearDirty();
    EXPECT_EQ(trailer.GetEntry(L"Size")->GetDoc(), &doc);
    EXPECT_FALSE(trailer.GetEntry(L"Size")->IsDirty());
    EXPECT_EQ(Encoded(trailer), "trailer\n<</Size 3>>");
    EXPECT_EQ(trailer.DebugText(1, false), L"\t<TRAILER>-<<\n\t/Nothing\tNULL\n\t/Size\t3\n\t>>");
}

TEST(Trailer, AddRemoveAndSetEntriesFreeWhatTheyGiveUp)
{
    // Run under the address sanitizer, a leak here fails the test.
    PDFTrailer trailer;
    auto* kept = new PDFInteger(1);
    trailer.Add(L"A", new PDFInteger(9));
    trailer.Add(L"A", kept);
    EXPECT_EQ(trailer.GetEntry(L"A"), kept);
    EXPECT_EQ(kept->GetParent(), &trailer);
    // Replacing a value frees the old one, as happened to the 9 above. Here old and new are the
    // same pointer, so freeing it would leave the trailer with a dead object.
    trailer.Add(L"A", kept);
    EXPECT_EQ(trailer.GetEntry(L"A"), kept) << "adding the same value again keeps it";
    trailer.Remove(L"Missing");
    trailer.Add(L"B", new PDFInteger(2));
    trailer.Remove(L"B");
    EXPECT_EQ(trailer.GetEntry(L"B"), nullptr);
    PDFDictEntries entries;
    entries[L"A"] = kept;
    entries[L"C"] = new PDFInteger(3);
    // The same pointer is in the old entries and the new ones, so SetEntries may free only values
    // that the new map no longer holds.
    trailer.SetEntries(entries);
    EXPECT_EQ(Encoded(trailer), "trailer\n<</A 1/C 3>>");
    EXPECT_EQ(FailureOf([&] { trailer.Add(L"D", nullptr); }).code, 22);
}

TEST(Trailer, ReplaceChildAndClone)
{
    TestDoc doc(2);
    auto* trailer = new PDFTrailer();
    auto* root = new PDFReferenceObj(1, 0);
    // Both entries must be added before the trailer is put into the document, because Add is
    // refused from then on.
    trailer->Add(L"Root", root);
    trailer->Add(L"Info", root->Clone());
    PDFDictEntries withNull = trailer->GetEntries();
    doc.Put(0, trailer, 0);

    // This object lives on the stack, so a refused call must not take ownership of it.
    PDFReferenceObj other(2, 0);
    struct {
        std::function<void()> action;
        const wchar_t* text;
    } refused[] = {
        {[&] { trailer->Add(L"X", &other); }, L"PDFTrailer::Add() : Object is not editable"},
        {[&] { trailer->Remove(L"Root"); }, L"PDFTrailer::Remove() : Object is not editable"},
        {[&] { trailer->ReplaceChildObj(root, &other); }, L"PDFTrailer::ReplaceChildObj() : Object is not editable"},
        {[&] { trailer->SetDoc(nullptr); }, L"PDFTrailer::SetDoc() : Object is not editable"},
        {[&] { trailer->ClearDirty(); }, L"PDFTrailer::ClearDirty() : Object is not editable"},
        {[&] { Encoded(*trailer); }, L"PDFTrailer::Encode() : Object is not editable"},
    };
    for (const auto& c : refused) {
        PDFFailure failure = FailureOf(c.action);
        EXPECT_EQ(failure.code, 21) << std::string(c.text, c.text + wcslen(c.text));
        EXPECT_EQ(failure.text, c.text);
    }
    // None of the refused calls may have changed anything on the way, and Root is still the very
    // same object.
    EXPECT_EQ(trailer->GetEntry(L"Root"), root);

    // The clone can be edited although its source can't. It has its own copies of the values, and
    // their parent is the clone.
    std::unique_ptr<PDFTrailer> copy(trailer->Clone());
    EXPECT_TRUE(copy->isEditable());
    EXPECT_NE(copy->GetEntry(L"Root"), root);
    EXPECT_EQ(copy->GetEntry(L"Root")->GetParent(), copy.get());
    PDFObj* copiedRoot = copy->GetEntry(L"Root");
    auto* replacement = new PDFReferenceObj(5, 0);
    EXPECT_TRUE(copy->ReplaceChildObj(copiedRoot, replacement));
    // The old child is no longer in the trailer, so the second call finds nothing to replace and
    // returns false. ReplaceChildObj gives the old child up without freeing it, so the test
    // deletes it, after the last call that uses its pointer.
    EXPECT_FALSE(copy->ReplaceChildObj(copiedRoot, replacement));
    delete copiedRoot;
    EXPECT_EQ(Encoded(*copy), "trailer\n<</Info 1 0 R/Root 5 0 R>>");
}

TEST(Startxref, AndEndOfFileMarker)
{
    PDFStartxref zero;
    EXPECT_EQ(Encoded(zero), "startxref\n0\n");
    PDFStartxref value;
    value.SetValue(1234);
    // "startxref\n" has 10 bytes, the digits 4 and the line feed 1, which makes the 15 checked
    // below. The end-of-file marker is written without a line feed.
    EXPECT_EQ(Encoded(value, 40), "startxref\n1234\n");
    EXPECT_EQ(value.GetByteSize(), 15u);
    EXPECT_EQ(value.DebugText(1, false), L"\t<startxref 1234>");
    PDFEOFFooter footer;
    EXPECT_EQ(Encoded(footer, 3), "%%EOF");
    EXPECT_EQ(footer.DebugText(0, false), L"%%EOF");

    TestDoc doc(2);
    auto* old = static_cast<PDFStartxref*>(doc.Put(0, new PDFStartxref(), 0));
    EXPECT_EQ(FailureOf([&] { old->SetValue(5); }).text, L"PDFStartxref::SetValue() : Object is not editable");
    // The refused SetValue leaves the initial 0 in place.
    EXPECT_EQ(old->GetValue(), 0);
    auto* oldFooter = doc.Put(1, new PDFEOFFooter(), 0);
    EXPECT_EQ(FailureOf([&] { Encoded(*oldFooter); }).text, L"PDFEOFFooter::Encode() : Object is not editable.");
}

} // namespace
