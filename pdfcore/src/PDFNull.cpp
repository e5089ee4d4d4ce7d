#include "pdfcore/PDFNull.h"

#include "pdfcore/PDFException.h"

namespace QelPDFCoreLib {

PDFNull::PDFNull(uint32_t byteOffset, uint32_t byteSize, const PDFToken* token)
    : PDFObj(PDF_NULL, byteOffset, byteSize)
{
    if (token)
        FillInstanceViaToken(token);
}

void PDFNull::FillInstanceViaToken(const PDFToken*) {}

std::wstring PDFNull::DebugText(int indent, bool continuation) const
{
    return Indent(indent, continuation) + L"null";
}

PDFNull* PDFNull::Clone() const
{
    return new PDFNull(*this);
}

bool PDFNull::IsEqual(const PDFObj* other) const
{
    return dynamic_cast<const PDFNull*>(other) != nullptr;
}

PDFBytes PDFNull::Encode(uint32_t& offset)
{
    CheckEditable(L"PDFNull::Encode() : Object is not editable.");
    return FinishEncode(offset, WideToByteString(L"null"));
}

} // namespace QelPDFCoreLib
