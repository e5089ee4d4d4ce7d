// The Filter chain, the Flate filter and the predictors: decoding, encoding,
// every error and the output limit of inflate.
#include "AllocationMeter.h"
#include "PDFFailure.h"
#include "TestBytes.h"
#include "TestDoc.h"
#include "ZlibData.h"

#include "common/QelException.h"
#include "pdfcore/FlateDecodeFilter.h"
#include "pdfcore/PDFArray.h"
#include "pdfcore/PDFInteger.h"
#include "pdfcore/PDFName.h"
#include "pdfcore/PDFReferenceObj.h"
#include "pdfcore/PDFStreamContent.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <climits>
#include <memory>

using namespace QelPDFCoreLib;
using namespace QelPDFCoreLib::test;

namespace {

// Feeds hand-made row bytes and zlib streams through decoding and encoding, and compares either
// the resulting bytes or the captured failure. Predictor tests call the codec functions directly.
// Filter tests build a stream whose dictionary names the filters and whose data is already
// encoded, so the path runs from dictionary to inflate to predictor. Errors are compared on two
// levels, the chain's own and the one a filter raised inside it. The inflate limit is static state
// shared by the whole process, so tests that change it run in a fixture that puts the default
// back.
PDFDictionary* Parms(std::initializer_list<std::pair<const wchar_t*, int>> entries)
{
    auto* dict = new PDFDictionary();
    for (const auto& [key, value] : entries)
        dict->SetDictEntry(key, new PDFInteger(value), true);
    return dict;
}

// A stream whose Filter is the value and whose DecodeParms (when given) the
// dictionary, holding the data as raw bytes.
std::unique_ptr<PDFStreamContent> Stream(PDFObj* filter, PDFObj* parms, const PDFBytes& data)
{
    auto stream = std::make_unique<PDFStreamContent>();
    // A null filter or parms leaves the key out of the dictionary altogether, so absence itself
    // can be tested.
    if (filter)
        stream->SetDictEntry(L"Filter", filter, true);
    if (parms)
        stream->SetDictEntry(L"DecodeParms", parms, true);
    // SetData stores the bytes as they stand, without running the filters; SetDecodedData, used
    // further down, is the call that encodes.
    stream->SetData(data);
    return stream;
}

// A stream that takes any Filter value, as a damaged file would bring it.
class AnyEntryStream : public PDFStreamContent {
public:
    // Accepting any key and value lets the failure table install an integer as Filter, so that the
    // error under test comes from decoding and not from setting the entry.
    bool IsValidEntry(const std::wstring&, const PDFObj*) const override { return true; }
};

// The defaults of one colour and 8 bits make a column one byte, so Params(12, 4) means rows of 4
// bytes, each 5 bytes long once the PNG type byte stands in front.
DecodeParams Params(int predictor, int columns, int colors = 1, int bits = 8)
{
    DecodeParams params;
    params.Predictor = predictor;
    params.Columns = columns;
    params.Colors = colors;
    params.BitsPerComponent = bits;
    return params;
}

// The input is the encoded form, which for PNG carries a type byte before each row; the output is
// the rows without those bytes.
struct PredictorCase {
    const char* name;
    DecodeParams params;
    PDFBytes input;
    PDFBytes output;
};

// The type byte of each PNG row selects its algorithm, not the Predictor value: the Sub then Up
// case passes 10 and still mixes types 1 and 2. Incomplete rows are treated differently by the two
// families: PNG drops them, TIFF keeps their bytes unchanged.
TEST(Predictors, DecodeRowsAndPixels)
{
    // Paeth traced: row 4|5 1 has nothing above, so it gives 5 and 1+5=6. In row 4|1 1 the first
    // byte adds the 5 above and gives 6; the second has left 6, above 6 and upper left 5, picks 6
    // and gives 7. Average likewise: 3|4 6 gives 4 and 6+4/2=8, then 3|2 2 gives 2+4/2=4 and
    // 2+(4+8)/2=8. Below 8 bits per pixel the left neighbour is still one whole byte away.
    const PredictorCase cases[] = {
        {"PNG Up on both rows", Params(12, 4), B({2, 1, 2, 3, 4, 2, 1, 1, 1, 1}), B({1, 2, 3, 4, 2, 3, 4, 5})},
        {"PNG Sub then Up", Params(10, 3), B({1, 1, 1, 1, 2, 1, 1, 1}), B({1, 2, 3, 2, 3, 4})},
        {"PNG Average", Params(13, 2), B({3, 4, 6, 3, 2, 2}), B({4, 8, 4, 8})},
        {"PNG Paeth", Params(14, 2), B({4, 5, 1, 4, 1, 1}), B({5, 6, 6, 7})},
        {"PNG None", Params(15, 2), B({0, 9, 8}), B({9, 8})},
        {"PNG one byte per pixel below 8 bits", Params(11, 16, 1, 1), B({1, 5, 1}), B({5, 6})},
        {"PNG two colours per pixel", Params(11, 2, 2), B({1, 1, 2, 3, 4}), B({1, 2, 4, 6})},
        {"PNG short last row is dropped", Params(12, 3), B({0, 1, 2, 3, 2, 1, 1}), B({1, 2, 3})},
        {"PNG ends after a type byte", Params(12, 2), B({0, 1, 2, 0}), B({1, 2})},
        {"PNG row longer than the data", Params(12, 1 << 30), B({0, 1, 2}), B({})},
        {"TIFF 8 bits", Params(2, 2, 3), B({1, 2, 3, 1, 1, 1}), B({1, 2, 3, 2, 3, 4})},
        {"TIFF partial row stays", Params(2, 2), B({1, 1, 1, 1, 7}), B({1, 2, 1, 2, 7})},
        {"TIFF 16 bits unchanged", Params(2, 2, 3, 16), B({1, 2, 3, 1, 1, 1}), B({1, 2, 3, 1, 1, 1})},
        {"TIFF negative columns unchanged", Params(2, -4), B({1, 2}), B({1, 2})},
        {"no predictor", Params(0, 2), B({1, 2}), B({1, 2})},
    };
    for (const PredictorCase& c : cases)
        EXPECT_EQ(DecodePredictor(c.input, c.params), c.output) << c.name;
}

TEST(Predictors, EncodingIsUndoneByDecoding)
{
    PDFBytes image;
    // The step of 37 modulo 251 gives neighbouring bytes that differ and wrap (0, 37, ... 222, 8),
    // so sums and differences between neighbours are not trivially zero.
    for (int i = 0; i < 60; ++i)
        image.push_back(static_cast<unsigned char>(i * 37 % 251));
    for (int predictor : {2, 10, 11, 12, 13, 14, 15}) {
        for (const DecodeParams& params : {Params(predictor, 5, 3), Params(predictor, 20), Params(predictor, 4, 3, 4)}) {
            // Adding 7 rounds the row's bits up to whole bytes. The three shapes give rows of 15,
            // 20 and 6 bytes (4 columns of 3 colours at 4 bits are 48 bits), and each divides the
            // 60 bytes. A shape that did not would make the PNG encoder throw, as the check after
            // the loop shows.
            if (static_cast<int64_t>(image.size()) % ((params.Colors * params.BitsPerComponent * params.Columns + 7) / 8))
                continue;
            PDFBytes encoded = EncodePredictor(image, params);
            EXPECT_EQ(DecodePredictor(encoded, params), image) << "predictor " << predictor;
        }
    }
    // Three bytes in rows of two leave one over. PNG encoding refuses that, although decoding
    // silently drops a short last row.
    PDFFailure partial = FailureOf([&] { EncodePredictor(B({1, 2, 3}), Params(12, 2)); });
    EXPECT_EQ(partial.code, 6);
    EXPECT_EQ(partial.sourceMethod, L"EncodePredictor");
}

// The row size is a product of three ints taken from the file, so it can exceed 64 bits: INT_MAX *
// INT_MAX * 32 is about 2^67. Such a size has to act as a row longer than the data, neither
// wrapping round to a small row nor failing the decode.
TEST(Predictors, RowSizesBeyondAnyDataMakeNoRows)
{
    const PDFBytes data = B({0, 1, 2, 3, 4, 5, 6, 7, 8});
    const struct {
        const char* name;
        DecodeParams params;
        PDFBytes decoded;
    } cases[] = {
        {"PNG, row bits over 64 bits", Params(12, INT_MAX, INT_MAX, 32), {}},
        {"PNG, row bits under -2^63", Params(12, INT_MIN, INT_MAX, 32), {}},
        {"PNG, columns times bits over 64 bits", Params(10, INT_MAX, INT_MIN, INT_MIN), {}},
        {"TIFF, row bits over 64 bits", Params(2, INT_MAX, INT_MAX, 8), data},
        {"TIFF, a row longer than the data", Params(2, 1, INT_MAX, 8), data},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DecodePredictor(data, c.params), c.decoded) << c.name;
        // A row that never fills makes TIFF encoding a pass-through, just as decoding is, while
        // PNG encoding throws because nine bytes are no whole number of such rows.
        if (c.params.Predictor == 2)
            EXPECT_EQ(EncodePredictor(data, c.params), data) << c.name;
        else
            EXPECT_EQ(FailureOf([&] { EncodePredictor(data, c.params); }).text, L"Data is not a whole number of rows")
                << c.name;
    }
    // The same extreme values arriving through a stream's dictionary: inflate succeeds, then the
    // predictor finds no complete row and the result is empty, not an error.
    auto stream = Stream(new PDFName(L"FlateDecode"),
                         Parms({{L"Predictor", 12}, {L"Columns", INT_MAX}, {L"Colors", INT_MAX}, {L"BitsPerComponent", 32}}),
                         Deflate(data));
    EXPECT_EQ(stream->GetDecodedData(nullptr), PDFBytes());
}

TEST(Predictors, UnknownRowTypeFails)
{
    // Two columns make 5, 1, 2 one complete row, so its type byte is really examined; rows of
    // types 0 to 4 decode in the table above. Called directly, the predictor's failure arrives
    // unwrapped.
    PDFFailure failure = FailureOf([] { DecodePredictor(B({5, 1, 2}), Params(12, 2)); });
    EXPECT_EQ(failure.code, 6);
    EXPECT_EQ(failure.text, L"Unkown predictor type");
    EXPECT_EQ(failure.sourceClass, L"Predictor");
    EXPECT_EQ(failure.sourceMethod, L"DecodePredictor");
}

TEST(DecodeParms, ReadFromTheDictionary)
{
    TestDoc doc(1);
    // Object 6 generation 0 holds the integer 4, the target of the Columns reference below.
    doc.Put(6, new PDFInteger(4), 0);
    std::unique_ptr<PDFDictionary> full(Parms({{L"Predictor", 12}, {L"Columns", 5}, {L"Colors", 3}, {L"BitsPerComponent", 16}}));
    DecodeParams params = DecodeFromDict(full.get(), &doc);
    EXPECT_EQ(params.Predictor, 12);
    EXPECT_EQ(params.Columns, 5);
    EXPECT_EQ(params.Colors, 3);
    EXPECT_EQ(params.BitsPerComponent, 16);
    // Colors and BitsPerComponent are left out here, so the checks also pin their defaults of 1
    // and 8.
    std::unique_ptr<PDFDictionary> referenced(Parms({{L"Predictor", 2}}));
    referenced->SetDictEntry(L"Columns", new PDFReferenceObj(6, 0), true);
    params = DecodeFromDict(referenced.get(), &doc);
    EXPECT_EQ(params.Columns, 4) << "entries follow references";
    EXPECT_EQ(params.Colors, 1);
    EXPECT_EQ(params.BitsPerComponent, 8);
    // No dictionary at all is no error: Predictor 0 is the value with which DecodePredictor
    // returns its input unchanged.
    EXPECT_EQ(DecodeFromDict(nullptr, &doc).Predictor, 0);

    // A dictionary that is present must carry a valid Predictor, so Columns alone is refused.
    // References are followed for entries but object 6 is an integer, so the reference in place of
    // the dictionary is refused as well, as are streams and arrays.
    struct {
        const char* name;
        PDFObj* value;
        const wchar_t* text;
    } refused[] = {
        {"Predictor 1", Parms({{L"Predictor", 1}}), L"Invalid predictor value"},
        {"Predictor 9", Parms({{L"Predictor", 9}}), L"Invalid predictor value"},
        {"only Columns", Parms({{L"Columns", 4}}), L"Predictor is not a integer"},
        {"a reference", new PDFReferenceObj(6, 0), L"DecodeParms dictionary is not a dictionary"},
        {"a stream", new PDFStreamContent(), L"DecodeParms dictionary is not a dictionary"},
        {"an array", new PDFArray(), L"DecodeParms dictionary is not a dictionary"},
    };
    for (const auto& c : refused) {
        // The table holds raw pointers; each is taken over in its own turn and freed at the end of
        // the iteration.
        std::unique_ptr<PDFObj> owned(c.value);
        PDFFailure failure = FailureOf([&] { DecodeFromDict(c.value, &doc); });
        EXPECT_EQ(failure.code, 6) << c.name;
        EXPECT_EQ(failure.text, c.text) << c.name;
        EXPECT_EQ(failure.sourceClass, L"DecodeParms") << c.name;
        EXPECT_EQ(failure.sourceMethod, L"DecodeFromDict") << c.name;
    }
}

TEST(FilterChain, DecodesWhatStandardDeflatersWrite)
{
    const std::string content = "BT /F1 24 Tf 72 720 Td (Hello) Tj ET";
    auto stream = Stream(new PDFName(L"FlateDecode"), nullptr, Deflate(Bytes(content), 1));
    EXPECT_EQ(stream->GetDecodedData(nullptr), Bytes(content));

    PDFBytes rows = B({2, 1, 2, 3, 4, 2, 1, 1, 1, 1});
    auto predicted = Stream(new PDFName(L"FlateDecode"), Parms({{L"Predictor", 12}, {L"Columns", 4}}), Deflate(rows));
    EXPECT_EQ(predicted->GetDecodedData(nullptr), B({1, 2, 3, 4, 2, 3, 4, 5}));
    EXPECT_EQ(predicted->GetDecodeParams().Predictor, 12) << "decoding keeps the parameters it read";

    auto* twice = new PDFArray();
    twice->Add(new PDFName(L"FlateDecode"));
    twice->Add(new PDFName(L"FlateDecode"));
    // The first filter in the array undoes the outermost compression, so data deflated twice needs
    // two entries. SetDecodedData then has to encode through both for the read back to give abc.
    auto chained = Stream(twice, nullptr, Deflate(Deflate(Bytes(content))));
    EXPECT_EQ(chained->GetDecodedData(nullptr), Bytes(content));
    chained->SetDecodedData(Bytes("abc"), nullptr);
    EXPECT_EQ(chained->GetDecodedData(nullptr), Bytes("abc"));
    // A zlib stream spends 6 bytes on its header and checksum alone, so a longer result shows that
    // the stored data is encoded and not the plain three bytes.
    EXPECT_EQ(chained->GetData().size() > 6, true);

    auto trailing = Deflate(Bytes(content));
    trailing.push_back('\n');
    trailing.push_back('x');
    EXPECT_EQ(Stream(new PDFName(L"FlateDecode"), nullptr, trailing)->GetDecodedData(nullptr), Bytes(content))
        << "bytes after the zlib stream are ignored";
}

TEST(FilterChain, FailuresKeepTheFiltersOwnErrorInside)
{
    const PDFBytes content = Bytes("q 1 0 0 1 0 0 cm Q");
    PDFBytes truncated = Deflate(content);
    // The last 4 bytes of a zlib stream are its checksum, so cutting 6 also takes the end of the
    // compressed data itself.
    truncated.resize(truncated.size() - 6);
    // A valid name followed by an integer: the data is sound for the first filter, so the bad item
    // is what makes the chain fail.
    auto* badItem = new PDFArray();
    badItem->Add(new PDFName(L"FlateDecode"));
    badItem->Add(new PDFInteger(5));
    auto* unknownInArray = new PDFArray();
    unknownInArray->Add(new PDFName(L"ASCIIHexDecode"));
    // The outer failure is the same in each case; the inner code and text tell the causes apart,
    // 34 for inflate and 3 for a filter value that is unknown or of the wrong type.
    struct {
        const char* name;
        PDFObj* filter;
        PDFBytes data;
        int32_t innerCode;
        const wchar_t* innerText;
    } cases[] = {
        {"raw deflate body", new PDFName(L"FlateDecode"), Deflate(content, 6, true), 34,
         L"FlateDecodeFilter: inflate failed."},
        {"truncated", new PDFName(L"FlateDecode"), truncated, 34, L"FlateDecodeFilter: inflate failed."},
        {"not deflate at all", new PDFName(L"FlateDecode"), Bytes("plain text"), 34,
         L"FlateDecodeFilter: inflate failed."},
        {"unknown single filter", new PDFName(L"Fl"), content, 3, L"Unknown filter"},
        {"unknown filter in an array", unknownInArray, content, 3, L"Unknown filter"},
        {"item that is no name", badItem, Deflate(content), 3, L"obj has bad data type"},
        {"filter that is no name or array", new PDFInteger(1), content, 3, L"obj has bad data type"},
    };
    for (const auto& c : cases) {
        auto stream = std::make_unique<AnyEntryStream>();
        stream->SetDictEntry(L"Filter", c.filter, true);
        stream->SetData(c.data);
        PDFFailure failure;
        // An exception that FailureOf lets through is recorded under the case's name here, so the
        // remaining cases still run.
        try {
            failure = FailureOf([&] { stream->GetDecodedData(nullptr); });
        } catch (...) {
            ADD_FAILURE() << c.name;
        }
        EXPECT_EQ(failure.code, 6) << c.name;
        EXPECT_EQ(failure.text, L"Bad PDFObj type in Filter value") << c.name;
        EXPECT_EQ(failure.sourceMethod, L"DecodeData") << c.name;
        EXPECT_EQ(failure.innerCode, c.innerCode) << c.name;
        EXPECT_EQ(failure.innerText, c.innerText) << c.name;
        EXPECT_EQ(stream->GetData(), c.data) << "the bytes stay: " << c.name;
    }

    // On the encoding side the unknown filter is found before the new data is stored, so the old
    // bytes survive the failed call.
    auto encoding = Stream(new PDFName(L"RunLengthDecode"), nullptr, Bytes("x"));
    PDFFailure encode = FailureOf([&] { encoding->SetDecodedData(Bytes("y"), nullptr); });
    EXPECT_EQ(encode.code, 6);
    EXPECT_EQ(encode.sourceMethod, L"GetEncodedData");
    EXPECT_EQ(encode.innerText, L"Unknown filter");
    EXPECT_EQ(encoding->GetData(), Bytes("x"));
}

TEST(FilterChain, EmptyInputToFlateIsTheStandardLibraryError)
{
    PDFStreamContent stream;
    stream.SetDictEntry(L"Filter", new PDFName(L"FlateDecode"), true);
    // Both directions must raise the same library exception. It is no PDFException, so code that
    // catches just that type around the chain does not see this failure.
    for (bool decode : {true, false}) {
        try {
            if (decode)
                stream.DecodeData(PDFBytes(), nullptr);
            else
                stream.SetDecodedData(PDFBytes(), nullptr);
            ADD_FAILURE() << "no exception";
        } catch (const PDFException&) {
            ADD_FAILURE() << "must not be wrapped by the chain";
        } catch (const qelstd::StdLibException& e) {
            EXPECT_EQ(e.GetErrorNumber(), 100);
        }
    }
}

TEST(FilterChain, BadDecodeParmsLeavesTheBytes)
{
    const PDFBytes data = Deflate(Bytes("abcd"));
    auto stream = Stream(new PDFName(L"FlateDecode"), Parms({{L"Predictor", 1}}), data);
    // Parameters are read outside the filter's own work, so their error stands at the top level.
    // The bad row type below is raised while the filter runs and is therefore found as the inner
    // error.
    PDFFailure failure = FailureOf([&] { stream->GetDecodedData(nullptr); });
    EXPECT_EQ(failure.code, 6);
    EXPECT_EQ(failure.text, L"Invalid predictor value");
    EXPECT_EQ(stream->GetData(), data);
    auto badRow = Stream(new PDFName(L"FlateDecode"), Parms({{L"Predictor", 15}, {L"Columns", 2}}), Deflate(B({5, 1, 2})));
    PDFFailure row = FailureOf([&] { badRow->GetDecodedData(nullptr); });
    EXPECT_EQ(row.code, 6);
    EXPECT_EQ(row.innerText, L"Unkown predictor type");
}

// Filters decode one after the other: the first failure wins, an inflate
// failure before the predictor's of the same filter.
TEST(FilterChain, TheFirstFailureWins)
{
    PDFBytes badRow = Deflate(B({5, 1, 2}));
    PDFBytes truncatedBadRow = badRow;
    // Two bytes less cuts into the checksum alone: all row data can still be inflated, yet the
    // expected code is inflate's 34. A predictor that ran on the output before the stream's end
    // was verified would report 6 instead.
    truncatedBadRow.resize(truncatedBadRow.size() - 2);
    PDFBytes truncatedOuter = Deflate(badRow);
    // Here the inner stream is intact and the outer one lacks its last two checksum bytes, so the
    // first filter has to fail before the second one's bad row is reported.
    truncatedOuter.resize(truncatedOuter.size() - 2);
    auto* twice = new PDFArray();
    twice->Add(new PDFName(L"FlateDecode"));
    twice->Add(new PDFName(L"FlateDecode"));
    // The clone of the array is made while the table is built, before the loop hands the original
    // to a stream.
    struct {
        const char* name;
        PDFObj* filter;
        PDFBytes data;
        int32_t innerCode;
    } cases[] = {
        {"bad row type alone", new PDFName(L"FlateDecode"), badRow, 6},
        {"bad row type in a truncated stream", new PDFName(L"FlateDecode"), truncatedBadRow, 34},
        {"bad row type in the second filter, first one truncated", twice, truncatedOuter, 34},
        {"bad row type in the second filter", twice->Clone(), Deflate(badRow), 6},
    };
    for (const auto& c : cases) {
        auto stream = Stream(c.filter, Parms({{L"Predictor", 15}, {L"Columns", 2}}), c.data);
        EXPECT_EQ(FailureOf([&] { stream->GetDecodedData(nullptr); }).innerCode, c.innerCode) << c.name;
    }
}

class InflateLimit : public ::testing::Test {
protected:
    // Runs after a failed assertion too, so a lowered limit cannot leak into later tests.
    void TearDown() override { FlateDecodeFilter::SetMaxDecodedSize(FlateDecodeFilter::kDefaultMaxDecodedSize); }
};

TEST_F(InflateLimit, ABombStopsAtTheLimitWithBoundedMemory)
{
    EXPECT_EQ(FlateDecodeFilter::GetMaxDecodedSize(), size_t{256} << 20) << "the default";
    // Proves on a small scale that the bomb inflates properly, to 1 + 258 * 1000 zeros. Otherwise
    // the failure below could come from malformed input and say nothing about the limit.
    FlateDecodeFilter small(ZeroBomb(1000), DecodeParams());
    ASSERT_EQ(small.Decode(), PDFBytes(1 + 258 * 1000, 0)) << "the bomb is a sound zlib stream";
    // 2^30 / 258 is 4161790 repeats, which inflate to 1073741821 bytes, just under 1 GiB and 64
    // times the limit set below.
    const PDFBytes bomb = ZeroBomb((size_t{1} << 30) / 258);
    ASSERT_LT(bomb.size(), size_t{8} << 20);
    FlateDecodeFilter::SetMaxDecodedSize(size_t{16} << 20);
    // The growth of the peak, not the peak itself: what the program holds
    // before (its code, the sanitizers' shadow) is not the decoder's.
    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    FlateDecodeFilter filter(bomb, DecodeParams());
    PDFFailure failure = FailureOf([&] { filter.Decode(); });
    EXPECT_EQ(failure.code, 34);
    EXPECT_EQ(failure.text, L"FlateDecodeFilter: inflate failed.");
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    // Linux gives ru_maxrss in kilobytes, so the bound is 128 MiB: ample room above the 16 MiB
    // limit, but far less than the full output would need.
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 128L * 1024) << "growth of the peak resident kilobytes";

    // The limit is inclusive: 1000 bytes under a limit of 1000 must decode.
    FlateDecodeFilter::SetMaxDecodedSize(1000);
    FlateDecodeFilter exact(Deflate(PDFBytes(1000, 'x')), DecodeParams());
    EXPECT_EQ(exact.Decode().size(), 1000u) << "output up to the limit is fine";
}

// Every filter of a chain may produce the limit; decoding holds the last
// one's output (grown by doubling up to the limit) and little else.
TEST_F(InflateLimit, AFilterChainHoldsLittleMoreThanOneLimit)
{
    if (!AllocationMeter::Counting())
        GTEST_SKIP() << "the sanitizer's allocator is not counted";
    const size_t limit = size_t{16} << 20;
    FlateDecodeFilter::SetMaxDecodedSize(limit);
    // 15 MiB of content leaves 1 MiB below the limit, room for the block headers that storing
    // without compression adds at each level. The intermediate outputs thus stay within the limit
    // too.
    const PDFBytes content(limit - (size_t{1} << 20), 'z');
    const PDFBytes stored = Deflate(content, 0); // as long as its content
    auto* twice = new PDFArray();
    twice->Add(new PDFName(L"FlateDecode"));
    twice->Add(new PDFName(L"FlateDecode"));
    auto* thrice = twice->Clone();
    thrice->Add(new PDFName(L"FlateDecode"));
    struct {
        const char* name;
        PDFObj* filter;
        PDFBytes data;
    } cases[] = {
        {"one filter", new PDFName(L"FlateDecode"), stored},
        {"two filters", twice, Deflate(stored, 9)},
        {"three filters", thrice, Deflate(Deflate(stored, 0), 9)},
    };
    for (auto& c : cases) {
        auto stream = Stream(c.filter, nullptr, c.data);
        // Frees the table's copy before measuring, so the encoded bytes remain just in the stream.
        c.data = PDFBytes();
        AllocationMeter::Reset();
        const PDFBytes decoded = stream->GetDecodedData(nullptr);
        const size_t peak = AllocationMeter::PeakSinceReset();
        EXPECT_TRUE(decoded == content) << c.name;
        // The bound is 16 + 8 + 1 = 25 MiB. Two complete outputs of 15 MiB held together would
        // make 30 and fail, so each filter's input has to be released as it is used up.
        EXPECT_LE(peak, limit + limit / 2 + (size_t{1} << 20)) << c.name << ": " << (peak >> 20) << " MiB";
    }
}

} // namespace
