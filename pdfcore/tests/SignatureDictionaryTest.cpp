// Signature dictionaries (approval signatures and document time stamps):
// default entries, encoding, entry rules and type detection, setters and
// getters; byte ranges and their inversion, against pdfsig on a signed file.
#include "ParsedTestDoc.h"
#include "PDFFailure.h"
#include "PDFTestFile.h"
#include "TestBytes.h"
#include "TestDoc.h"
#include "XorSecurityHandler.h"

#include "pdfcore/PDFArray.h"
#include "pdfcore/PDFByteRange.h"
#include "pdfcore/PDFDictionaryTypeDetector.h"
#include "pdfcore/PDFDocTSSignatureDictionary.h"
#include "pdfcore/PDFInteger.h"
#include "pdfcore/PDFName.h"
#include "pdfcore/PDFReferenceObj.h"
#include "pdfcore/PDFSingleTypeArray.h"
#include "pdfcore/PDFStandardSignatureDictionary.h"
#include "pdfcore/PDFString.h"

#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <typeinfo>

using namespace QelPDFCoreLib;
using namespace QelPDFCoreLib::test;

namespace {

PDFArray* Integers(std::initializer_list<int32_t> values)
{
    auto* array = new PDFArray();
    for (int32_t value : values)
        array->Add(new PDFInteger(value));
    return array;
}

// Encode moves offset on by the number of bytes written, so a caller that encodes again has to set
// it back first.
std::string Encoded(PDFObj& obj, bool encrypt, uint32_t& offset)
{
    PDFBytes bytes = obj.Encode(offset, encrypt);
    return Text(bytes);
}

class SignatureDictionaryTest : public ::testing::Test {
protected:
    void SetUp() override { AbstractPDFDictionaryTypeDetector::CreateRegistry(); }
    void TearDown() override { AbstractPDFDictionaryTypeDetector::DestroyRegistry(); }
};

TEST_F(SignatureDictionaryTest, DefaultEntriesAndTheirEncoding)
{
    PDFStandardSignatureDictionary standard;
    EXPECT_EQ(static_cast<PDFName*>(standard.GetEntry(L"Type"))->GetValue(), L"Sig");
    EXPECT_EQ(static_cast<PDFName*>(standard.GetEntry(L"Filter"))->GetValue(), L"");
    EXPECT_TRUE(standard.GetContentsValue().empty());
    // Four entries and an empty SubFilter: a standard dictionary starts without that entry, and
    // the getter answers with an empty string instead of failing. The time stamp below has it from
    // the start, hence five.
    EXPECT_EQ(standard.GetEntries().size(), 4u);
    EXPECT_EQ(standard.GetSubFilter(), L"");

    PDFDocTSSignatureDictionary stamp;
    EXPECT_EQ(stamp.GetEntries().size(), 5u);
    EXPECT_EQ(stamp.GetSubFilter(), L"ETSI.RFC3161");
    uint32_t offset = 100;
    const std::string text = Encoded(stamp, false, offset);
    // The keys come out sorted here. An empty name is a lone slash, which is why two slashes meet
    // before SubFilter, and empty Contents is <>.
    EXPECT_EQ(text, "<</ByteRange [0 0]/Contents <>/Filter //SubFilter /ETSI.RFC3161/Type /DocTimeStamp>>");
    // Encoding started at 100, so offset ends at 100 plus the length, and the object remembers
    // both its start and its size.
    EXPECT_EQ(offset, 100 + text.size());
    EXPECT_EQ(stamp.GetByteSize(), text.size());
    EXPECT_EQ(stamp.GetByteOffset(), 100u);

    // M comes last although it sorts before Type.
    standard.SetM(L"D:20260101120000Z");
    offset = 0;
    const std::string withM = Encoded(standard, false, offset);
    // The searched text is 24 characters long, so finding it at size - 24 means that nothing
    // follows it.
    EXPECT_EQ(withM.rfind("/M (D:20260101120000Z)>>"), withM.size() - 24) << withM;
    // Noon UTC on 1 January 2026 in seconds since 1970: 1767225600 for midnight plus 43200.
    EXPECT_EQ(standard.GetM(), 1767268800);
}

TEST_F(SignatureDictionaryTest, ContentsIsNeverEncrypted)
{
    TestDoc doc;
    XorSecurityHandler handler;
    doc.SetSecurityHandler(&handler);
    PDFStandardSignatureDictionary dict;
    // The dictionary reaches the security handler through its document, so without this link there
    // would be nothing to encrypt with.
    dict.SetDoc(&doc);
    dict.SetContents(Bytes("AB"));
    dict.SetReason(L"ok");
    uint32_t offset = 0;
    const std::string text = Encoded(dict, true, offset);
    // The bytes of "AB" are 41 and 42 in hex and stay readable although encryption was asked for.
    // Contents has to be found and read as written.
    EXPECT_NE(text.find("/Contents <4142>"), std::string::npos) << text;
    // The plain form of "ok" is UTF-16 with a byte order mark: 376 377 in octal, then a zero byte
    // before each letter. Its absence shows that encryption was really on.
    EXPECT_EQ(text.find("/Reason (\\376\\377\\000o\\000k)"), std::string::npos) << "Reason is encrypted: " << text;
    offset = 0;
    // Encoding again without encryption proves that the searched Reason text is the right one, so
    // the check for its absence above means something.
    const std::string plain = Encoded(dict, false, offset);
    EXPECT_NE(plain.find("/Reason (\\376\\377\\000o\\000k)"), std::string::npos) << plain;
}

TEST_F(SignatureDictionaryTest, TypeDetection)
{
    const auto detect = ParsedClassName;
    // Names from typeid differ between compilers, so the expected values are taken from typeid too
    // and not written out.
    const std::string standard = typeid(PDFStandardSignatureDictionary).name();
    const std::string stamp = typeid(PDFDocTSSignatureDictionary).name();
    const std::string plain = typeid(PDFDictionary).name();
    // Type may be left out of a signature dictionary; Filter, Contents and ByteRange are enough to
    // recognise it.
    EXPECT_EQ(detect("<< /Filter /F /Contents <00> /ByteRange [0 1 2 3] >>"), standard);
    EXPECT_EQ(detect("<< /Type /Sig /Filter /F /Contents <00> /ByteRange [0 1 2 3] /M (D:2020) >>"), standard);
    EXPECT_EQ(detect("<< /Type /DocTimeStamp /SubFilter /ETSI.RFC3161 /Filter /F /Contents <00> /ByteRange [0 1] >>"),
              stamp);
    // Without SubFilter the time stamp is not recognised, and the text falls back to a plain
    // dictionary instead of failing.
    EXPECT_EQ(detect("<< /Type /DocTimeStamp /Filter /F /Contents <00> /ByteRange [0 1] >>"), plain);
    // From here each case breaks one rule: Contents as a literal string, no ByteRange, an odd
    // number of integers, an item that is no integer, and a Reason that is a name. One bad
    // optional entry is enough to refuse the type.
    EXPECT_EQ(detect("<< /Filter /F /Contents (00) /ByteRange [0 1 2 3] >>"), plain);
    EXPECT_EQ(detect("<< /Type /Sig /Filter /F /Contents <00> >>"), plain);
    EXPECT_EQ(detect("<< /Filter /F /Contents <00> /ByteRange [0 1 2] >>"), plain);
    EXPECT_EQ(detect("<< /Filter /F /Contents <00> /ByteRange [0 1 2 /X] >>"), plain);
    EXPECT_EQ(detect("<< /Filter /F /Contents <00> /ByteRange [0 1] /Reason /R >>"), plain);
}

TEST_F(SignatureDictionaryTest, GettersOnOddValues)
{
    PDFStandardSignatureDictionary dict;
    EXPECT_EQ(FailureOf([&] { dict.GetM(); }).text, L"M entry doesn't exist");
    // Values the entry rules would refuse, as a copied dictionary holds them.
    PDFDictionary odd;
    // A plain PDFDictionary has no rules for these keys, so it can carry wrong types into the copy
    // below.
    odd.SetDictEntry(L"M", new PDFName(L"D:2020"), true);
    odd.SetDictEntry(L"SubFilter", new PDFLiteralString(L"adbe.pkcs7.detached", ASCIIString), true);
    PDFStandardSignatureDictionary copied(odd);
    // An M of the wrong type gives -1, while a missing M, as above, is an exception. A SubFilter
    // of the wrong type reads like a missing one.
    EXPECT_EQ(copied.GetM(), -1);
    EXPECT_EQ(copied.GetSubFilter(), L"");
    // The copy holds just what the source had. The empty Contents and the ByteRange that a fresh
    // dictionary starts with are not filled in, so both getters fail.
    PDFFailure contents = FailureOf([&] { copied.GetContentsValue(); });
    EXPECT_EQ(contents.text, L"Contents entry doesn't exist");
    EXPECT_EQ(contents.sourceMethod, L"GetContentsValue");
    EXPECT_EQ(FailureOf([&] { copied.GetByteRangeValue(); }).text, L"ByteRange entry doesn't exist");

    // Three integers do not form offset and length pairs. The setter reports code 6 and keeps the
    // reason from the entry rule as the inner code 3.
    PDFFailure refused = FailureOf([&] { dict.SetByteRange(Integers({0, 1, 2})); });
    EXPECT_EQ(refused.text, L"Can't set ByteRange");
    EXPECT_EQ(refused.code, 6);
    EXPECT_EQ(refused.innerCode, 3);
}

TEST_F(SignatureDictionaryTest, SettersRefuseADictionaryThatIsNotEditable)
{
    TestDoc doc;
    auto* dict = new PDFStandardSignatureDictionary();
    // Put takes ownership, so dict is a bare pointer. It also clears the dirty flag and places the
    // object in revision 0 of the file, which is what makes it not editable.
    doc.Put(7, dict, 0);
    // Each setter is paired with the method name that its failure should report. SetByteRange gets
    // an even number of items, so that the refusal comes from the state of the dictionary and not
    // from the value.
    const std::vector<std::pair<const wchar_t*, std::function<void()>>> setters = {
        {L"SetFilter", [&] { dict->SetFilter(L"F"); }},
        {L"SetSubFilter", [&] { dict->SetSubFilter(L"S"); }},
        {L"SetByteRange", [&] { dict->SetByteRange(Integers({0, 1})); }},
        {L"SetContents", [&] { dict->SetContents(Bytes("x")); }},
        {L"SetM", [&] { dict->SetM(L"D:2020"); }},
        {L"SetName", [&] { dict->SetName(L"n"); }},
        {L"SetReason", [&] { dict->SetReason(L"r"); }},
        {L"SetLocation", [&] { dict->SetLocation(L"l"); }},
        {L"SetContactInfo", [&] { dict->SetContactInfo(L"c"); }},
    };
    for (const auto& [method, action] : setters) {
        PDFFailure failure = FailureOf(action);
        EXPECT_EQ(failure.code, 6) << method;
        EXPECT_EQ(failure.text, L"Object is not editable");
        EXPECT_EQ(failure.sourceClass, L"PDFSignatureDictionary");
        EXPECT_EQ(failure.sourceMethod, method);
    }
    // The four default entries are still all there is: a refused setter adds nothing.
    EXPECT_EQ(dict->GetEntries().size(), 4u);
    // Encode refuses the same dictionary, with a code of its own, 21 instead of 6.
    PDFFailure encode = FailureOf([&] {
        uint32_t offset = 0;
        dict->Encode(offset, false);
    });
    EXPECT_EQ(encode.code, 21);
    EXPECT_EQ(encode.sourceClass, L"PDFSignatureDictionary");
    EXPECT_EQ(encode.sourceMethod, L"Encode");
}

struct RangeCase {
    // Offsets and lengths alternate: {0, 100, 200, 50} covers bytes 0 to 99 and 200 to 249.
    std::vector<int32_t> items;
    int32_t fileSize;
    // The gaps expected from Invert, also as offset and length. Compared only when code is 0,
    // which stands for no failure.
    std::vector<PDFByteRange::Range> inverted;
    int32_t code;
};

TEST_F(SignatureDictionaryTest, ByteRangeInversion)
{
    // In 300 bytes the first case leaves 100 to 199 and 250 to 299, and the order of the pairs
    // does not matter. A range ending exactly at the file's end adds no empty gap; one byte less
    // gives 40. No ranges at all leave the whole file. Overlaps, negative numbers and ends beyond
    // int32_t, such as 2147483647 + 1, give 41, and a negative file size gives 39.
    const RangeCase cases[] = {
        {{0, 100, 200, 50}, 300, {{100, 100}, {250, 50}}, 0},
        {{200, 50, 0, 100}, 300, {{100, 100}, {250, 50}}, 0},
        {{0, 100, 200, 50}, 250, {{100, 100}}, 0},
        {{0, 100, 200, 50}, 249, {}, 40},
        {{10, 20}, 40, {{0, 10}, {30, 10}}, 0},
        {{}, 40, {{0, 40}}, 0},
        {{0, 100, 50, 100}, 300, {}, 41},
        {{0, 100, 200, -1}, 300, {}, 41},
        {{-5, 10}, 300, {}, 41},
        {{0, 100, 2000000000, 2000000000}, 2147483647, {}, 41},
        {{0, 100, 2147483647, 1}, 2147483647, {}, 41},
        {{0, 10}, -1, {}, 39},
    };
    for (const RangeCase& c : cases) {
        auto* array = new PDFArray();
        for (int32_t item : c.items)
            array->Add(new PDFInteger(item));
        std::unique_ptr<PDFArray> owned(array);
        // Built outside FailureOf, so the constructor has to accept overlapping and negative
        // ranges, and the failure has to come from Invert. No document is needed for a direct
        // array of integers.
        PDFByteRange range(array, nullptr);
        PDFByteRange inverted;
        PDFFailure failure = FailureOf([&] { inverted = range.Invert(c.fileSize); });
        const std::string label = ::testing::PrintToString(c.items) + " at " + std::to_string(c.fileSize);
        EXPECT_EQ(failure.code, c.code) << label;
        if (c.code == 0) {
            EXPECT_EQ(inverted.GetRanges(), c.inverted) << label;
        } else if (c.code == 41) {
            EXPECT_EQ(failure.text, L"ByteRange inconsistent") << label;
        }
    }
    std::unique_ptr<PDFArray> sorted(Integers({200, 50, 0, 100}));
    PDFByteRange range(sorted.get(), nullptr);
    // The end is the highest one, 200 + 50, and not that of the last pair in the array, which
    // would be 100.
    EXPECT_EQ(range.GetEndOffset(), 250);
}

TEST_F(SignatureDictionaryTest, ByteRangeFormat)
{
    TestDoc doc;
    std::unique_ptr<PDFArray> odd(Integers({0, 1, 2}));
    EXPECT_EQ(FailureOf([&] { PDFByteRange(odd.get(), &doc); }).code, 43);
    PDFReferenceObj reference(5, 0);
    doc.Put(5, Integers({0, 1}));
    // Object 5 is a valid array, yet the reference is refused: the constructor does not follow
    // references, so callers have to resolve them first.
    EXPECT_EQ(FailureOf([&] { PDFByteRange(&reference, &doc); }).code, 42);
    PDFStandardSignatureDictionary dict;
    PDFFailure single = FailureOf([&] { dict.GetByteRangeValue(); });
    // A fresh dictionary has a ByteRange entry, so this is a format failure and not the "doesn't
    // exist" failure of a dictionary without one.
    EXPECT_EQ(single.code, 42);
    EXPECT_EQ(single.text, L"Byte range format violation, byte range object is not array");
    PDFName name(L"X");
    EXPECT_EQ(FailureOf([&] { PDFByteRange(&name, &doc); }).code, 42);
}

// A one-page file whose signature field's dictionary reserves a Contents
// hole and names the bytes around it; written twice so that the ByteRange
// it holds is the one that fits its own length.
std::string SignedFileLayout(int32_t& holeStart, int32_t& holeEnd)
{
    std::vector<int32_t> byteRange = {0, 0, 0, 0};
    // New digits in ByteRange move everything behind them, the hole included, so the values are
    // measured again until they repeat. Say the first pass finds the hole at 700: writing [0 700
    // 17086 500] for [0 0 0 0] adds 8 bytes, the second pass finds 708, and the third writes 708
    // with the same number of digits and matches.
    for (int pass = 0; pass < 4; ++pass) {
        PDFTestFile file;
        auto* kids = new PDFArray();
        // Objects are numbered in the order they are added: 1 pages, 2 page, 3 field, 4 signature,
        // 5 catalog. References to later ones are written ahead, so the order has to stay.
        kids->Add(new PDFReferenceObj(2, 0));
        auto* pages = new PDFDictionary();
        pages->SetDictEntry(L"Type", new PDFName(L"Pages"), true);
        pages->SetDictEntry(L"Kids", kids, true);
        pages->SetDictEntry(L"Count", new PDFInteger(1), true);
        file.Add(pages);
        auto* page = new PDFDictionary();
        page->SetDictEntry(L"Type", new PDFName(L"Page"), true);
        page->SetDictEntry(L"Parent", new PDFReferenceObj(1, 0), true);
        page->SetDictEntry(L"MediaBox", Integers({0, 0, 200, 200}), true);
        auto* annots = new PDFArray();
        annots->Add(new PDFReferenceObj(3, 0));
        page->SetDictEntry(L"Annots", annots, true);
        file.Add(page);
        // Field and widget annotation are one object, which is why object 3 is listed both in the
        // page's Annots and in the form's Fields.
        auto* field = new PDFDictionary();
        field->SetDictEntry(L"FT", new PDFName(L"Sig"), true);
        field->SetDictEntry(L"T", new PDFLiteralString(L"Signature1", ASCIIString), true);
        field->SetDictEntry(L"V", new PDFReferenceObj(4, 0), true);
        field->SetDictEntry(L"Type", new PDFName(L"Annot"), true);
        field->SetDictEntry(L"Subtype", new PDFName(L"Widget"), true);
        field->SetDictEntry(L"Rect", Integers({0, 0, 0, 0}), true);
        field->SetDictEntry(L"P", new PDFReferenceObj(2, 0), true);
        field->SetDictEntry(L"F", new PDFInteger(132), true);
        file.Add(field);
        auto* signature = new PDFStandardSignatureDictionary();
        signature->SetFilter(L"Adobe.PPKLite");
        signature->SetSubFilter(L"adbe.pkcs7.detached");
        // 8192 zero bytes reserve 16384 hex digits, to be overwritten later without changing the
        // length of the file.
        signature->SetContents(PDFBytes(8192, 0));
        auto* array = new PDFArray();
        for (int32_t item : byteRange)
            array->Add(new PDFInteger(item));
        signature->SetByteRange(array);
        file.Add(signature);
        auto* fields = new PDFArray();
        fields->Add(new PDFReferenceObj(3, 0));
        auto* form = new PDFDictionary();
        form->SetDictEntry(L"Fields", fields, true);
        form->SetDictEntry(L"SigFlags", new PDFInteger(3), true);
        auto* catalog = new PDFDictionary();
        catalog->SetDictEntry(L"Type", new PDFName(L"Catalog"), true);
        catalog->SetDictEntry(L"Pages", new PDFReferenceObj(1, 0), true);
        catalog->SetDictEntry(L"AcroForm", form, true);
        const std::string bytes = file.FinishClassic(file.Add(catalog));
        // The searched text has 11 characters, so + 10 lands on the opening bracket. holeEnd is
        // one past the closing bracket, so the hole includes both. The page has no Contents entry,
        // so the first match is the signature's.
        holeStart = static_cast<int32_t>(bytes.find("/Contents <") + 10);
        holeEnd = static_cast<int32_t>(bytes.find('>', static_cast<size_t>(holeStart)) + 1);
        const std::vector<int32_t> fits = {0, holeStart, holeEnd, static_cast<int32_t>(bytes.size()) - holeEnd};
        // Equal means that the bytes just written already name their own layout. The first pass
        // never matches, since the hole cannot start at 0.
        if (fits == byteRange)
            return bytes;
        byteRange = fits;
    }
    // The empty string stops the caller at its ASSERT_FALSE.
    ADD_FAILURE() << "the ByteRange does not settle";
    return std::string();
}

TEST_F(SignatureDictionaryTest, ByteRangeIsWhatPdfsigSigns)
{
    int32_t holeStart = 0;
    int32_t holeEnd = 0;
    std::string bytes = SignedFileLayout(holeStart, holeEnd);
    ASSERT_FALSE(bytes.empty());

    // A real CMS signature over the ranges, written into the hole.
    ScratchDir dir;
    ToolRun cert = RunTool({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=Range Test",
                            "-days", "2", "-keyout", dir.File("key.pem"), "-out", dir.File("cert.pem")});
    ASSERT_EQ(cert.status, 0) << cert.output;
    // Just the bytes outside the hole, joined: the content that the two ranges describe.
    WriteBytes(dir.File("signed.bin"), bytes.substr(0, static_cast<size_t>(holeStart)) + bytes.substr(holeEnd));
    // The -binary option keeps openssl from converting line ends, which would change the signed
    // bytes. The content itself is left out of the output, as the detached SubFilter says.
    ToolRun sign = RunTool({"openssl", "cms", "-sign", "-binary", "-outform", "DER", "-in", dir.File("signed.bin"),
                            "-signer", dir.File("cert.pem"), "-inkey", dir.File("key.pem"), "-out",
                            dir.File("sig.der")});
    ASSERT_EQ(sign.status, 0) << sign.output;
    const std::string der = ReadBytes(dir.File("sig.der"));
    // The 2 stands for the brackets. Each DER byte needs two digits, and the digits left over stay
    // 0.
    ASSERT_LT(der.size() * 2, static_cast<size_t>(holeEnd - holeStart - 2));
    static const char kHex[] = "0123456789abcdef";
    for (size_t i = 0; i < der.size(); ++i) {
        // The + 1 steps over the opening bracket, and byte i takes the two places from 2 * i on:
        // 0x3a becomes "3" and "a". The cast keeps bytes above 127 from giving a negative index.
        bytes[static_cast<size_t>(holeStart) + 1 + 2 * i] = kHex[static_cast<unsigned char>(der[i]) >> 4];
        bytes[static_cast<size_t>(holeStart) + 2 + 2 * i] = kHex[static_cast<unsigned char>(der[i]) & 15];
    }
    const std::string path = dir.File("signed.pdf");
    WriteBytes(path, bytes);

    ToolRun pdfsig = RunTool({"pdfsig", path});
    ASSERT_EQ(pdfsig.status, 0) << pdfsig.output;
    std::smatch line;
    ASSERT_TRUE(std::regex_search(pdfsig.output, line, std::regex("Signed Ranges: (.*)"))) << pdfsig.output;
    std::vector<PDFByteRange::Range> signedRanges;
    const std::string ranges = line[1];
    static const std::regex kRange(R"(\[(\d+) - (\d+)\])");
    for (std::sregex_iterator it(ranges.begin(), ranges.end(), kRange), end; it != end; ++it) {
        const int32_t from = std::stoi((*it)[1]);
        // pdfsig prints start and end, while a Range holds start and length: [17094 - 17594]
        // becomes 17094 and 500.
        signedRanges.emplace_back(from, std::stoi((*it)[2]) - from);
    }

    ParsedTestDoc doc(bytes);
    // No offsets are registered in this test, so the objects have to be located in the bytes
    // before GetObject is asked for number 4.
    doc.FindObjects();
    auto* signature = dynamic_cast<PDFStandardSignatureDictionary*>(doc.GetObject(4, 0, false));
    ASSERT_NE(signature, nullptr);
    PDFByteRange range = signature->GetByteRangeValue();
    EXPECT_EQ(range.GetRanges(), signedRanges);
    // The ranges start at 0 and end at the file's end, so the one gap left is the hole with its
    // brackets.
    EXPECT_EQ(range.Invert(static_cast<int32_t>(bytes.size())).GetRanges(),
              (std::vector<PDFByteRange::Range>{{holeStart, holeEnd - holeStart}}));
    // The full reserved size comes back, the zero padding after the DER data included.
    EXPECT_EQ(signature->GetContentsValue().size(), 8192u);
    EXPECT_EQ(signature->GetSubFilter(), L"adbe.pkcs7.detached");
}

} // namespace
