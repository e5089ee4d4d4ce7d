// Decodes stream data whose Filter, DecodeParms and bytes come from the
// input: every input must decode or end in the engine's own exceptions, with
// memory bounded by the inflate limit.
#include "common/QelException.h"
#include "pdfcore/FlateDecodeFilter.h"
#include "pdfcore/PDFArray.h"
#include "pdfcore/PDFInteger.h"
#include "pdfcore/PDFName.h"
#include "pdfcore/PDFStreamContent.h"

#include <cstddef>
#include <cstdint>

using namespace QelPDFCoreLib;

namespace {

// Any Filter value, past the entry rule, as a damaged file would bring it.
class AnyEntryStream : public PDFStreamContent {
public:
    bool IsValidEntry(const std::wstring&, const PDFObj*) const override { return true; }
};

// Header byte 0 picks the Filter value, byte 1 the length of an array.
PDFObj* FilterOf(uint8_t selector, uint8_t length)
{
    switch (selector % 5) {
    case 0: return nullptr;
    case 1: return new PDFName(L"FlateDecode");
    case 2: {
        auto* array = new PDFArray();
        for (int i = 0; i < length; ++i)
            array->Add(new PDFName(L"FlateDecode"));
        if (selector & 0x10)
            array->Add(new PDFInteger(1));
        if (selector & 0x20)
            array->Add(new PDFName(L"LZWDecode"));
        return array;
    }
    case 3: return new PDFName(L"LZWDecode");
    default: return new PDFInteger(selector);
    }
}

int32_t Int32At(const uint8_t* data)
{
    return static_cast<int32_t>(uint32_t{data[0]} << 24 | uint32_t{data[1]} << 16 | uint32_t{data[2]} << 8 | data[3]);
}

constexpr size_t kHeader = 19;

} // namespace

// Header: filter, array length, which DecodeParms entries exist, then
// Predictor, Columns, Colors and BitsPerComponent as any 32-bit values. The
// inflate limit stays the product's.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < kHeader)
        return 0;
    AnyEntryStream stream;
    if (PDFObj* filter = FilterOf(data[0], data[1]))
        stream.SetDictEntry(L"Filter", filter, true);
    if (data[2] != 0xFF) {
        auto* parms = new PDFDictionary();
        if (data[2] != 0xFE)
            parms->SetDictEntry(L"Predictor", new PDFInteger(Int32At(data + 3)), true);
        parms->SetDictEntry(L"Columns", new PDFInteger(Int32At(data + 7)), true);
        parms->SetDictEntry(L"Colors", new PDFInteger(Int32At(data + 11)), true);
        parms->SetDictEntry(L"BitsPerComponent", new PDFInteger(Int32At(data + 15)), true);
        stream.SetDictEntry(L"DecodeParms", parms, true);
    }
    stream.SetData(PDFBytes(data + kHeader, data + size));
    try {
        PDFBytes decoded = stream.GetDecodedData(nullptr);
        if (decoded.size() > FlateDecodeFilter::GetMaxDecodedSize() && stream.GetEntry(L"Filter") != nullptr)
            __builtin_trap();
        // The predictors once more on their own, on outputs of a size that
        // keeps the run quick.
        if (decoded.size() <= (size_t{1} << 20)) {
            DecodeParams params = stream.GetDecodeParams();
            PDFBytes again = EncodePredictor(DecodePredictor(decoded, params), params);
            (void)again;
        }
    } catch (const qelstd::QelException&) {
    }
    return 0;
}
