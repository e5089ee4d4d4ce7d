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

PDFObj* FilterOf(uint8_t selector)
{
    switch (selector % 5) {
    case 0: return nullptr;
    case 1: return new PDFName(L"FlateDecode");
    case 2: {
        auto* array = new PDFArray();
        array->Add(new PDFName(L"FlateDecode"));
        if (selector & 0x10)
            array->Add(new PDFName(L"FlateDecode"));
        if (selector & 0x20)
            array->Add(new PDFInteger(1));
        return array;
    }
    case 3: return new PDFName(L"LZWDecode");
    default: return new PDFInteger(selector);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 6)
        return 0;
    // Header: filter, predictor, columns (two bytes), colours, bits per component.
    FlateDecodeFilter::SetMaxDecodedSize(size_t{8} << 20);
    AnyEntryStream stream;
    if (PDFObj* filter = FilterOf(data[0]))
        stream.SetDictEntry(L"Filter", filter, true);
    if (data[1] != 0xFF) {
        auto* parms = new PDFDictionary();
        if (data[1] != 0xFE)
            parms->SetDictEntry(L"Predictor", new PDFInteger(data[1] % 17), true);
        parms->SetDictEntry(L"Columns", new PDFInteger(static_cast<int16_t>(data[2] << 8 | data[3])), true);
        parms->SetDictEntry(L"Colors", new PDFInteger(static_cast<int8_t>(data[4])), true);
        parms->SetDictEntry(L"BitsPerComponent", new PDFInteger(data[5] % 33), true);
        stream.SetDictEntry(L"DecodeParms", parms, true);
    }
    stream.SetData(PDFBytes(data + 6, data + size));
    try {
        PDFBytes decoded = stream.GetDecodedData(nullptr);
        if (decoded.size() > FlateDecodeFilter::GetMaxDecodedSize() && stream.GetEntry(L"Filter") != nullptr)
            __builtin_trap();
        DecodeParams params = stream.GetDecodeParams();
        PDFBytes again = EncodePredictor(DecodePredictor(decoded, params), params);
        (void)again;
    } catch (const qelstd::QelException&) {
    }
    return 0;
}
