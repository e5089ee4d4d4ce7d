/*
 * Turns a DecodeParms object into a DecodeParams value, starting from the struct's defaults and
 * overwriting the fields the dictionary supplies. A null object gives the defaults unchanged.
 */
#include "pdfcore/DecodeParams.h"

#include "pdfcore/PDFDictionary.h"
#include "pdfcore/PDFException.h"
#include "pdfcore/PDFInteger.h"
#include "pdfcore/PDFResolve.h"

#include <typeinfo>

namespace QelPDFCoreLib {
namespace {

[[noreturn]] void Fail(const wchar_t* text)
{
    throw PDFException(text, PDFErr::Wrapped, L"DecodeParms", L"DecodeFromDict");
}

// A missing entry, or one that resolves to no integer, leaves the default in the field.
void ReadOptional(PDFDictionary& dict, PDFDoc* doc, const wchar_t* key, int32_t& field)
{
    if (PDFObj* entry = dict.GetEntry(key))
        if (PDFInteger* value = ResolvePDFObj<PDFInteger>(entry, doc))
            field = value->GetValue();
}

} // namespace

DecodeParams DecodeFromDict(PDFObj* value, PDFDoc* doc)
{
    DecodeParams params;
    if (value == nullptr)
        return params;
    // The exact type is required, so a reference or a class derived from PDFDictionary is refused
    // here; this also makes the static_cast below valid.
    if (typeid(*value) != typeid(PDFDictionary))
        Fail(L"DecodeParms dictionary is not a dictionary");
    auto& dict = static_cast<PDFDictionary&>(*value);
    PDFInteger* predictor = ResolvePDFObj<PDFInteger>(dict.GetEntry(L"Predictor"), doc);
    if (predictor == nullptr)
        Fail(L"Predictor is not a integer");
    if (predictor->GetValue() != 2 && predictor->GetValue() < 10)
        Fail(L"Invalid predictor value");
    params.Predictor = predictor->GetValue();
    ReadOptional(dict, doc, L"Columns", params.Columns);
    ReadOptional(dict, doc, L"Colors", params.Colors);
    ReadOptional(dict, doc, L"BitsPerComponent", params.BitsPerComponent);
    return params;
}

} // namespace QelPDFCoreLib
