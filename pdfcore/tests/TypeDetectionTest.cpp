// Which typed dictionary class an entry map belongs to, the default entries
// of the typed classes, and the detector registry.
#include "PDFFailure.h"
#include "TestBytes.h"
#include "TestDoc.h"

#include "pdfcore/PDFArray.h"
#include "pdfcore/PDFDictionaryTypeDetector.h"
#include "pdfcore/PDFEncryptionDictionary.h"
#include "pdfcore/PDFFontDescriptor.h"
#include "pdfcore/PDFInteger.h"
#include "pdfcore/PDFLinearizationParameterDictionary.h"
#include "pdfcore/PDFName.h"
#include "pdfcore/PDFReal.h"
#include "pdfcore/PDFReferenceObj.h"
#include "pdfcore/PDFStandardEncryptionDictionary.h"
#include "pdfcore/PDFStreamContent.h"
#include "pdfcore/PDFString.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <thread>

using namespace QelPDFCoreLib;
using namespace QelPDFCoreLib::test;

namespace {

// Entries that own their values for the length of a test.
class Entries {
public:
    // Takes over the values, which must come from new. Keys must differ within one list, because a
    // repeated key would overwrite the earlier pointer and that value would never be deleted; for
    // the same reason one value must not stand under two keys.
    Entries(std::initializer_list<std::pair<const wchar_t*, PDFObj*>> entries)
    {
        for (const auto& [key, value] : entries)
            m_entries[key] = value;
    }
    ~Entries()
    {
        for (auto& entry : m_entries)
            delete entry.second;
    }
    // The map lends the pointers out; they are valid only as long as this object lives.
    const PDFDictEntries& Map() const { return m_entries; }

private:
    PDFDictEntries m_entries;
};

// The array is new and belongs to the caller, who passes it on to an Entries or to a TestDoc.
PDFArray* Numbers(std::initializer_list<double> values)
{
    auto* array = new PDFArray();
    for (double value : values)
        array->Add(new PDFReal(value));
    return array;
}

// For entries where only the kind of value counts and not its bytes.
PDFHexString* Str()
{
    return new PDFHexString(B({1, 2}));
}

// The detector registry must exist before this is called, even for the plain PDFDictionary.
// Without a document, entries that are references cannot be followed.
template <typename T>
bool Is(const Entries& entries, PDFDoc* doc = nullptr)
{
    return PDFDictionaryTypeDetector<T>::IsOfType(entries.Map(), doc);
}

// Encode takes the offset by reference, hence the named variable; starting at 0 treats the object
// as the beginning of the output.
std::string Encoded(PDFObj& obj)
{
    uint32_t offset = 0;
    return Text(obj.Encode(offset));
}

// Creates the registry for each test and destroys it afterwards, so that a test of detection
// depends on no other test having started it.
class TypeDetection : public ::testing::Test {
protected:
    void SetUp() override { AbstractPDFDictionaryTypeDetector::CreateRegistry(); }
    void TearDown() override { AbstractPDFDictionaryTypeDetector::DestroyRegistry(); }
};

TEST_F(TypeDetection, EncryptionDictionaries)
{
    // O and U come as one hex and one literal string to show that both kinds pass. Length is an
    // optional extra and does not disturb the match.
    Entries standard{{L"Filter", new PDFName(L"Standard")},
                     {L"R", new PDFInteger(3)},
                     {L"O", Str()},
                     {L"U", new PDFLiteralString(L"u", ASCIIString)},
                     {L"P", new PDFInteger(-4)},
                     {L"Length", new PDFInteger(128)}};
    EXPECT_TRUE(Is<PDFStandardEncryptionDictionary>(standard));
    Entries withoutP{{L"Filter", new PDFName(L"Standard")}, {L"R", new PDFInteger(3)}, {L"O", Str()}, {L"U", Str()}};
    EXPECT_FALSE(Is<PDFStandardEncryptionDictionary>(withoutP));
    EXPECT_TRUE(Is<PDFDictionary>(withoutP)) << "the plain dictionary takes any entries";
    // Every required key is present with a fitting type, so only the value of Filter can turn this
    // one down.
    Entries pubSec{{L"Filter", new PDFName(L"Adobe.PubSec")}, {L"R", new PDFInteger(3)}, {L"O", Str()},
                   {L"U", Str()},                               {L"P", new PDFInteger(-4)}};
    EXPECT_FALSE(Is<PDFStandardEncryptionDictionary>(pubSec));

    // IsValidEntry judges one key and value at a time, without looking at the rest of the
    // dictionary. The integers for Length follow a multiple-of-8 rule: 127 leaves 7 over and
    // fails, 128 = 16 * 8 passes, and so does -8, as the sign plays no part. Equal value is not
    // enough, since the real 128.0 is refused. A stream passes for CF, and a key without a rule of
    // its own takes any value.
    PDFEncryptionDictionary rules;
    struct {
        const char* name;
        const wchar_t* key;
        PDFObj* value;
        bool valid;
    } cases[] = {
        {"Length 127", L"Length", new PDFInteger(127), false},
        {"Length 128", L"Length", new PDFInteger(128), true},
        {"Length -8", L"Length", new PDFInteger(-8), true},
        {"Length real", L"Length", new PDFReal(128.0), false},
        {"V name", L"V", new PDFName(L"V"), false},
        {"CF stream", L"CF", new PDFStreamContent(), true},
        {"StmF integer", L"StmF", new PDFInteger(1), false},
        {"other key", L"Whatever", new PDFInteger(1), true},
    };
    for (const auto& c : cases) {
        // IsValidEntry only looks at the value, so the table's pointer has to be freed here, once
        // per round.
        std::unique_ptr<PDFObj> owned(c.value);
        EXPECT_EQ(rules.IsValidEntry(c.key, c.value), c.valid) << c.name;
    }
}

TEST_F(TypeDetection, FontDescriptors)
{
    TestDoc doc(1);
    // A well-formed box as object 8, for the descriptor that holds its box by reference.
    doc.Put(8, Numbers({0, -200, 1000, 900}), 0);
    // All entries but the box are fixed and valid, so each result below turns on the box alone.
    auto descriptor = [](PDFObj* bbox) {
        return std::make_unique<Entries>(std::initializer_list<std::pair<const wchar_t*, PDFObj*>>{
            {L"Type", new PDFName(L"FontDescriptor")},
            {L"FontName", new PDFName(L"Tarnel")},
            {L"Flags", new PDFInteger(32)},
            {L"ItalicAngle", new PDFReal(-12.5)},
            {L"FontBBox", bbox}});
    };
    // Four items in all, so the count is right and the refusal must come from the name among the
    // numbers.
    auto nameItem = Numbers({0, 0, 1});
    nameItem->Add(new PDFName(L"x"));
    EXPECT_TRUE(Is<PDFFontDescriptor>(*descriptor(Numbers({0, 0, 1, 1}))));
    EXPECT_FALSE(Is<PDFFontDescriptor>(*descriptor(Numbers({0, 0, 1}))));
    EXPECT_FALSE(Is<PDFFontDescriptor>(*descriptor(nameItem)));
    EXPECT_TRUE(Is<PDFFontDescriptor>(*descriptor(new PDFReferenceObj(8, 0)), &doc));
    EXPECT_FALSE(Is<PDFFontDescriptor>(*descriptor(new PDFReferenceObj(8, 0)), nullptr))
        << "without a document a reference cannot be resolved";
    // Type is present and is a name, but its value is Font; the other keys have fitting values.
    Entries wrongType{{L"Type", new PDFName(L"Font")},
                      {L"FontName", new PDFName(L"F")},
                      {L"Flags", new PDFInteger(0)},
                      {L"ItalicAngle", new PDFInteger(0)}};
    EXPECT_FALSE(Is<PDFFontDescriptor>(wrongType));
}

TEST_F(TypeDetection, LinearizationParameters)
{
    // With withH false the key H is still there but holds an integer, which tests the type of the
    // value and not its presence. The cast is needed because the two arms of the conditional have
    // unrelated pointer types and must meet in PDFObj*.
    auto make = [](bool withH) {
        auto entries = std::make_unique<Entries>(std::initializer_list<std::pair<const wchar_t*, PDFObj*>>{
            {L"Linearized", new PDFReal(1.0)},
            {L"L", new PDFInteger(5000)},
            {L"O", new PDFInteger(4)},
            {L"E", new PDFInteger(900)},
            {L"N", new PDFInteger(1)},
            {L"T", new PDFInteger(4800)},
            {L"H", withH ? static_cast<PDFObj*>(new PDFArray()) : new PDFInteger(0)}});
        return entries;
    };
    EXPECT_TRUE(Is<PDFLinearizationParameterDictionary>(*make(true)));
    // The same entries without the key H at all. They still make a plain dictionary, as the last
    // check shows.
    Entries withoutH{{L"Linearized", new PDFReal(1.0)}, {L"L", new PDFInteger(5000)}, {L"O", new PDFInteger(4)},
                     {L"E", new PDFInteger(900)},        {L"N", new PDFInteger(1)},     {L"T", new PDFInteger(4800)}};
    EXPECT_FALSE(Is<PDFLinearizationParameterDictionary>(withoutH));
    EXPECT_FALSE(Is<PDFLinearizationParameterDictionary>(*make(false)));
    EXPECT_TRUE(Is<PDFDictionary>(withoutH));
}

TEST_F(TypeDetection, StreamsAcceptOnlyNameFilters)
{
    Entries good{{L"Filter", new PDFName(L"FlateDecode")}, {L"Length", new PDFInteger(3)}};
    Entries bad{{L"Filter", new PDFInteger(5)}};
    EXPECT_TRUE(Is<PDFStreamContent>(good));
    EXPECT_FALSE(Is<PDFStreamContent>(bad));
    // Filter is optional: an empty map passes, and only a Filter of the wrong type rules a stream
    // out.
    EXPECT_TRUE(Is<PDFStreamContent>(Entries{}));
}

TEST_F(TypeDetection, ReferenceChainsTooLongFail)
{
    TestDoc doc(1);
    // Objects 1 and 2 refer to each other, so following Type never reaches a value. The lookup has
    // to give up with a failure instead of looping for ever.
    doc.Put(1, new PDFReferenceObj(2, 0), 0);
    doc.Put(2, new PDFReferenceObj(1, 0), 0);
    Entries circular{{L"Type", new PDFReferenceObj(1, 0)}};
    PDFFailure failure = FailureOf([&] { Is<PDFFontDescriptor>(circular, &doc); });
    EXPECT_EQ(failure.code, 2);
    // The failure left the earlier call through an exception. This call shows that it left nothing
    // behind, such as a held lock, that would stop the next one; the answer is false because the
    // other required entries are missing.
    EXPECT_EQ(Is<PDFFontDescriptor>(Entries{{L"Flags", new PDFInteger(1)}}), false) << "the detector is usable again";
}

TEST_F(TypeDetection, DetectorsAreMadeOnceAndServeEveryThread)
{
    // Tests before this one in the same process may have made detectors.
    AbstractPDFDictionaryTypeDetector::DeleteDetectors();
    EXPECT_EQ(AbstractPDFDictionaryTypeDetector::DetectorCount(), 0u);
    // Holds all seven required keys, while the next map has just one of them, so the two must get
    // opposite answers from the same detector.
    Entries linearized{{L"Linearized", new PDFInteger(1)}, {L"L", new PDFInteger(1)}, {L"H", new PDFArray()},
                       {L"O", new PDFInteger(1)},          {L"E", new PDFInteger(1)}, {L"N", new PDFInteger(1)},
                       {L"T", new PDFInteger(1)}};
    Entries other{{L"Linearized", new PDFInteger(1)}};
    // Each thread writes only its own element, so the array needs no lock. The entry maps are only
    // read and outlive the threads.
    bool answers[8] = {};
    std::vector<std::thread> threads;
    // The index is captured by value, because the loop changes it while the threads already run.
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&, i] {
            // The first round may race to make the detector; the later ones exercise its shared
            // use.
            for (int round = 0; round < 50; ++round)
                answers[i] = Is<PDFLinearizationParameterDictionary>(i % 2 ? linearized : other);
        });
    // Joining must come before the answers are read, and before the vector goes away, since
    // destroying a joinable std::thread ends the process.
    for (std::thread& thread : threads)
        thread.join();
    // Odd threads asked about the full map and expect true, even ones about the short map and
    // expect false.
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(answers[i], i % 2 == 1) << i;
    // The exact number depends on timing, so the count is kept and the later check compares with
    // it and not with 1.
    const size_t count = AbstractPDFDictionaryTypeDetector::DetectorCount();
    EXPECT_GE(count, 1u);
    EXPECT_LE(count, 8u) << "at most one per thread that raced for it";
    // The answer is dropped on purpose; the call is made only to see whether it adds a detector.
    Is<PDFLinearizationParameterDictionary>(other);
    EXPECT_EQ(AbstractPDFDictionaryTypeDetector::DetectorCount(), count) << "later calls reuse it";
    AbstractPDFDictionaryTypeDetector::DeleteDetectors();
    EXPECT_EQ(AbstractPDFDictionaryTypeDetector::DetectorCount(), 0u);
}

// A plain TEST, because the fixture would create the registry whose absence is tested here.
TEST(TypeDetectionRegistry, AbsentBeforeTheEngineStarts)
{
    // Tests before this one in the same process may have started it.
    AbstractPDFDictionaryTypeDetector::DestroyRegistry();
    Entries none{};
    // Even the plain dictionary, which takes any entries, fails without the registry.
    PDFFailure failure = FailureOf([&] { Is<PDFDictionary>(none); });
    EXPECT_EQ(failure.code, 54);
    EXPECT_EQ(failure.text, L"LibraryNotInitialized - s_childs = NULL");
    EXPECT_EQ(failure.sourceClass, L"AbstractPDFDictionaryTypeDetector");
    EXPECT_EQ(failure.sourceMethod, L"GetChilds");
}

// A default-constructed typed dictionary already holds its mandatory entries with placeholder
// values: 0, an empty string, an empty array or a name. Keys are written in sorted order, which is
// why H stands between E and L.
TEST(TypedDictionaries, DefaultEntries)
{
    PDFStandardEncryptionDictionary standard;
    EXPECT_EQ(Encoded(standard), "<</Filter /Standard/O <>/P 0/R 0/U <>>>");
    PDFEncryptionDictionary encryption;
    EXPECT_EQ(Encoded(encryption), "<</Filter />>");
    PDFFontDescriptor font;
    EXPECT_EQ(Encoded(font), "<</Flags 0/FontName /name/ItalicAngle 0/Type /FontDescriptor>>");
    PDFLinearizationParameterDictionary linearized;
    EXPECT_EQ(Encoded(linearized), "<</E 0/H []/L 0/Linearized 0/N 0/O 0/T 0>>");
    for (const wchar_t* key : {L"Filter", L"R", L"O", L"U", L"P"})
        EXPECT_TRUE(standard.IsMandatoryEntry(key));
    EXPECT_FALSE(standard.IsMandatoryEntry(L"Length"));
    // Removing a mandatory entry is refused with a failure, not silently ignored.
    EXPECT_EQ(FailureOf([&] { standard.Remove(L"P"); }).code, 3) << "mandatory entries stay";
    // A name on the stack will do, because the refused value must not end up in the dictionary.
    PDFName other(L"Other");
    EXPECT_EQ(FailureOf([&] { standard.SetDictEntry(L"Filter", &other, true); }).text,
              L"Not allowed value for this key");
}

TEST(TypedDictionaries, CloneAndConversionCopyEntriesOnly)
{
    PDFDictionary plain;
    plain.SetDictEntry(L"Filter", new PDFName(L"Standard"), true);
    plain.SetDictEntry(L"R", new PDFInteger(4), true);
    // Converting takes over the entries as they are: no defaults are filled in, so O, U and P stay
    // absent although they are mandatory for this class. The default constructor would have added
    // them.
    PDFStandardEncryptionDictionary converted(plain);
    EXPECT_EQ(Encoded(converted), "<</Filter /Standard/R 4>>");
    EXPECT_EQ(converted.GetR(), 4);
    // Clone returns a new object that the caller must delete.
    std::unique_ptr<PDFStandardEncryptionDictionary> clone(converted.Clone());
    EXPECT_EQ(Encoded(*clone), "<</Filter /Standard/R 4>>");
    // The values are copied too. If both dictionaries held the same pointer, a change through one
    // would show in the other.
    EXPECT_NE(clone->GetEntry(L"R"), converted.GetEntry(L"R"));
    // The conversion does not check whether the entries suit the class: a font descriptor made
    // from Filter and R has just these 2 entries. The temporary is gone after this statement, and
    // the clone lives on without it.
    std::unique_ptr<PDFFontDescriptor> font(PDFFontDescriptor(plain).Clone());
    EXPECT_EQ(font->GetEntries().size(), 2u);
    std::unique_ptr<PDFLinearizationParameterDictionary> lin(PDFLinearizationParameterDictionary(plain).Clone());
    EXPECT_EQ(lin->GetEntries().size(), 2u);

    PDFDictionary empty;
    // Converted from an empty dictionary because a default-constructed one would hold R 0. A
    // missing R makes GetR fail with code 6; it does not return 0.
    PDFStandardEncryptionDictionary noR(empty);
    PDFFailure failure = FailureOf([&] { noR.GetR(); });
    EXPECT_EQ(failure.code, 6);
    EXPECT_EQ(failure.text, L"R entry not present");
    EXPECT_EQ(failure.sourceMethod, L"GetR");
}

} // namespace
