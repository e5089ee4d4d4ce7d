// Stream objects: raw and decoded bytes, writing with a matching Length,
// encryption hooks, the Filter entry rule and equality.
#include "PDFFailure.h"
#include "TestBytes.h"
#include "TestDoc.h"
#include "XorSecurityHandler.h"
#include "ZlibData.h"

#include "pdfcore/PDFArray.h"
#include "pdfcore/PDFInteger.h"
#include "pdfcore/PDFName.h"
#include "pdfcore/PDFReferenceObj.h"
#include "pdfcore/PDFStreamContent.h"
#include "pdfcore/PDFTokenizer.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>

using namespace QelPDFCoreLib;
using namespace QelPDFCoreLib::test;

namespace {

// Returns a heap object that the caller must own: tests wrap it in unique_ptr or hand it to
// TestDoc::Put. SetData receives bytes that are already deflated, so GetData gives zlib data and
// GetDecodedData gives content back. The level changes only the packed form, never the decoded
// text.
PDFStreamContent* FlateStream(const std::string& content, int level = 9)
{
    auto* stream = new PDFStreamContent();
    stream->SetDictEntry(L"Filter", new PDFName(L"FlateDecode"), true);
    stream->SetData(Deflate(Bytes(content), level));
    return stream;
}

TEST(StreamContent, EncodesWithTheLengthOfTheBytesWritten)
{
    PDFStreamContent stream;
    // The stale 99 is there to be overruled: the written Length must be the 10 bytes held,
    // whatever the entry said before.
    stream.SetDictEntry(L"Length", new PDFInteger(99), true);
    stream.SetData(Bytes("0123456789"));
    uint32_t offset = 100;
    std::string text = Text(stream.Encode(offset));
    EXPECT_EQ(text, "<</Length 10>>\nstream\n0123456789\nendstream");
    // Encode takes the offset by reference and moves it past what it wrote. The text is 42 bytes
    // long, so 100 becomes 142, while GetByteOffset keeps the starting 100.
    EXPECT_EQ(offset, 100 + text.size());
    EXPECT_EQ(stream.GetByteOffset(), 100u);
    EXPECT_EQ(stream.GetByteSize(), text.size());
    EXPECT_EQ(stream.GetType(), PDF_STREAM);
    // The dictionary held by the stream now shows 10 as well, so the 99 is gone from the object
    // and not only from the output.
    EXPECT_EQ(stream.DebugText(1, false), L"\t<STREAM|10-<<\n\t/Length\t10\n\t>>");
}

TEST(StreamContent, EncryptedDocumentsWriteTheEncryptedLength)
{
    TestDoc doc(1);
    XorSecurityHandler handler;
    doc.SetSecurityHandler(&handler);
    PDFStreamContent stream;
    stream.SetData(Bytes("AB"));
    stream.SetDoc(&doc);
    uint32_t offset = 0;
    // The handler XORs each byte with 0x5A and adds one more 0x5A: 'A' 0x41 becomes 0x1B and 'B'
    // 0x42 becomes 0x18. The result is one byte longer than the input, so a Length taken from the
    // plain bytes would read 2 and fail here.
    EXPECT_EQ(Text(stream.Encode(offset)), "<</Length 3>>\nstream\n\x1B\x18\x5A\nendstream");
    EXPECT_EQ(handler.LastOwner(), &stream);
    offset = 0;
    EXPECT_EQ(Text(stream.Encode(offset, false)), "<</Length 2>>\nstream\nAB\nendstream");
    EXPECT_EQ(stream.GetData(), Bytes("AB")) << "encoding never changes the bytes held";

    // The way back: SetData takes the encrypted bytes as they are, and they turn plain only on the
    // explicit Decrypt call, which reaches the handler through the document set before it.
    PDFStreamContent read;
    read.SetData(Bytes("\x1B\x18\x5A"));
    read.SetDoc(&doc);
    read.Decrypt();
    EXPECT_EQ(read.GetData(), Bytes("AB"));
}

TEST(StreamContent, WithoutASecurityHandlerNothingIsDecrypted)
{
    TestDoc doc(1);
    PDFStreamContent stream;
    stream.SetData(Bytes("AB"));
    // A missing document and a document without a handler must fail alike. The casts give both
    // list elements the type PDFDoc*, which the loop needs to deduce its list.
    for (PDFDoc* owner : {static_cast<PDFDoc*>(nullptr), static_cast<PDFDoc*>(&doc)}) {
        stream.SetDoc(owner);
        PDFFailure decrypt = FailureOf([&] { stream.Decrypt(); });
        EXPECT_EQ(decrypt.code, 48);
        EXPECT_EQ(decrypt.text, L"Security handler is not set");
        EXPECT_EQ(decrypt.sourceClass, L"PDFStreamContent");
        EXPECT_EQ(FailureOf([&] { stream.EncryptData(Bytes("x")); }).sourceMethod, L"EncryptData");
        // The failed calls must leave the held bytes as they were.
        EXPECT_EQ(stream.GetData(), Bytes("AB"));
    }
}

TEST(StreamContent, FilledFromStreamDataTokens)
{
    std::istringstream in("0123");
    PDFTokenizer tokenizer;
    tokenizer.SetStream(&in);
    // ReadStreamData takes four raw bytes, so the digits arrive as stream data and not as an
    // INTEGER token.
    PDFToken data = tokenizer.ReadStreamData(4);
    PDFStreamContent stream(&data);
    EXPECT_EQ(stream.GetData(), Bytes("0123"));
    PDFToken other(PDFTokenKind::INTEGER, 0, 1, 5);
    // A token of the wrong kind and a null token are both refused, each with its own text.
    PDFFailure wrong = FailureOf([&] { stream.FillInstanceViaToken(&other); });
    EXPECT_EQ(wrong.code, 3);
    EXPECT_EQ(wrong.text, L"Not valid StreamContent token");
    EXPECT_EQ(FailureOf([&] { stream.FillInstanceViaToken(nullptr); }).text, L"token is NULL");
}

TEST(StreamContent, OldRevisionsAreReadOnly)
{
    TestDoc doc(2);
    // The object is filled before Put, since once it sits in this two-revision document under 0
    // its setters throw.
    auto* stream = static_cast<PDFStreamContent*>(doc.Put(4, FlateStream("q Q"), 0));
    const PDFBytes before = stream->GetData();
    // Each row pairs a call with the method name its failure must carry. Encode belongs here
    // although it only seems to read: it also records the byte offset and size in the object.
    for (auto [method, action] : std::initializer_list<std::pair<const wchar_t*, std::function<void()>>>{
             {L"SetData", [&] { stream->SetData(Bytes("x")); }},
             {L"SetDecodedData", [&] { stream->SetDecodedData(Bytes("x"), &doc); }},
             {L"Encode", [&] { uint32_t offset = 0; stream->Encode(offset); }}}) {
        PDFFailure failure = FailureOf(action);
        EXPECT_EQ(failure.code, 21);
        EXPECT_EQ(failure.sourceMethod, method);
    }
    EXPECT_EQ(stream->GetData(), before);
    EXPECT_EQ(Text(stream->GetDecodedData(&doc)), "q Q") << "reading needs no edit rights";
}

TEST(StreamContent, FilterEntryRule)
{
    TestDoc doc(1);
    doc.Put(3, new PDFName(L"FlateDecode"), 0);
    doc.Put(4, new PDFInteger(5), 0);
    // One direct name and one reference to object 3, which is a name, so the array passes only if
    // its references are resolved too.
    auto names = [] {
        auto* array = new PDFArray();
        array->Add(new PDFName(L"FlateDecode"));
        array->Add(new PDFReferenceObj(3, 0));
        return array;
    };
    // A single element that is no name spoils the whole array, even after a valid one.
    auto mixed = [] {
        auto* array = new PDFArray();
        array->Add(new PDFName(L"FlateDecode"));
        array->Add(new PDFInteger(5));
        return array;
    };
    // Objects 3 and 4 give the references a valid and an invalid target. Object 9 is never put in
    // the document, so the last reference leads to no name and is refused.
    struct {
        const char* name;
        PDFObj* value;
        bool valid;
    } cases[] = {
        {"name", new PDFName(L"FlateDecode"), true},
        {"reference to a name", new PDFReferenceObj(3, 0), true},
        {"array of names", names(), true},
        {"integer", new PDFInteger(5), false},
        {"reference to an integer", new PDFReferenceObj(4, 0), false},
        {"array with an integer", mixed(), false},
        {"reference without a document", new PDFReferenceObj(9, 0), false},
    };
    PDFStreamContent stream;
    stream.SetDoc(&doc);
    for (const auto& c : cases) {
        std::unique_ptr<PDFObj> owned(c.value);
        // The references need the document to find their targets; the arrays get it the same way
        // for the reference inside them.
        c.value->SetDoc(&doc);
        EXPECT_EQ(stream.IsValidEntry(L"Filter", c.value), c.valid) << c.name;
        // The rule is tied to the Filter key: the same values, integers included, pass under
        // another key.
        EXPECT_TRUE(stream.IsValidEntry(L"DecodeParms", c.value)) << c.name;
    }
    PDFInteger five(5);
    // SetDictEntry applies the same rule and throws code 3 instead of answering false.
    EXPECT_EQ(FailureOf([&] { stream.SetDictEntry(L"Filter", &five, false); }).code, 3);
}

TEST(StreamContent, EqualityComparesEntriesAndDecodedContent)
{
    std::unique_ptr<PDFStreamContent> best(FlateStream("BT /F1 12 Tf (Hello) Tj ET", 9));
    // Same content packed at levels 9 and 1. Equality has to look at the decoded bytes, as the
    // packed ones may differ.
    std::unique_ptr<PDFStreamContent> fast(FlateStream("BT /F1 12 Tf (Hello) Tj ET", 1));
    std::unique_ptr<PDFStreamContent> other(FlateStream("BT ET"));
    EXPECT_TRUE(best->IsEqual(fast.get()));
    EXPECT_FALSE(best->IsEqual(other.get()));
    std::unique_ptr<PDFStreamContent> copy(best->Clone());
    EXPECT_TRUE(copy->IsEqual(best.get()));
    EXPECT_EQ(copy->GetData(), best->GetData());
    // One extra entry is enough to break equality while the data stays the same.
    copy->SetDictEntry(L"Extra", new PDFInteger(1), true);
    EXPECT_FALSE(copy->IsEqual(best.get()));
    // A plain dictionary with the same Filter entry is no stream. Both directions are asked
    // because each type has its own idea of what it compares.
    PDFDictionary plain;
    plain.SetDictEntry(L"Filter", new PDFName(L"FlateDecode"), true);
    EXPECT_FALSE(best->IsEqual(&plain));
    EXPECT_FALSE(plain.IsEqual(best.get()));
}

TEST(StreamContent, DecodedDataRoundTrip)
{
    PDFStreamContent plain;
    // With no Filter entry there is nothing to apply, so the decoded bytes are stored unchanged.
    plain.SetDecodedData(Bytes("no filter"), nullptr);
    EXPECT_EQ(plain.GetData(), Bytes("no filter"));

    PDFStreamContent unsupported;
    unsupported.SetDictEntry(L"Filter", new PDFName(L"LZWDecode"), true);
    EXPECT_TRUE(unsupported.GetDecodedData(nullptr).empty()) << "empty data is never decoded";

    std::unique_ptr<PDFStreamContent> stream(FlateStream("x"));
    // 700000 bytes are far more than the 32768-byte deflate window. Every seventh byte varies, for
    // example index 7 becomes 'h', so lost or swapped blocks would show in the comparison.
    std::string big(700000, 'a');
    for (size_t i = 0; i < big.size(); i += 7)
        big[i] = static_cast<char>('a' + i % 26);
    stream->SetDecodedData(Bytes(big), nullptr);
    EXPECT_LT(stream->GetData().size(), big.size());
    EXPECT_EQ(Text(stream->GetDecodedData(nullptr)), big) << "more than one window comes back whole";
    EXPECT_EQ(stream->GetData()[0], 0x78) << "a zlib header";
}

} // namespace
