#include "NewObjects.h"

#include "pdfcore/PDFDoc.h"
#include "pdfcore/PDFException.h"
#include "pdfcore/PDFName.h"
#include "pdfcore/PDFReferenceObj.h"
#include "pdfcore/PDFResolve.h"
#include "pdfcore/XRefTable.h"

namespace QelPDFCoreLib {

PDFStreamContent* StoreFlateStream(PDFDictionary& owner, const std::wstring& key, const PDFBytes& bytes, bool reuse,
                                   const wchar_t* refusal, const wchar_t* className, const wchar_t* method)
{
    PDFDoc* doc = owner.GetDoc();
    PDFStreamContent* stream = nullptr;
    if (reuse && owner.GetEntry(key) != nullptr && IsTypeof<PDFStreamContent>(owner.GetEntry(key), doc))
        stream = ResolvePDFObj<PDFStreamContent>(owner.GetEntry(key), doc);
    if (stream == nullptr)
        stream = RegisterNewObject(doc, std::make_unique<PDFStreamContent>());
    if (stream->GetEntry(L"DecodeParms") != nullptr)
        stream->Delete(L"DecodeParms");
    stream->SetDictEntry(L"Filter", new PDFName(L"FlateDecode"), true);
    stream->SetDecodedData(bytes, doc);
    try {
        owner.SetDictEntry(key, CreateDirect(stream), true);
    } catch (const PDFException& e) {
        throw PDFException(refusal, PDFErr::InvalidArgument, className, method, &e);
    }
    return stream;
}

} // namespace QelPDFCoreLib
