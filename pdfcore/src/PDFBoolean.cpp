#include "pdfcore/PDFBoolean.h"

#include "pdfcore/PDFException.h"
#include "pdfcore/PDFToken.h"

namespace QelPDFCoreLib {

PDFBoolean::PDFBoolean(uint32_t byteOffset, uint32_t byteSize, const PDFToken* token)
    : PDFObj(PDF_BOOLEAN, byteOffset, byteSize)
{
    if (token)
        FillInstanceViaToken(token);
}

void PDFBoolean::FillInstanceViaToken(const PDFToken* token)
{
    if (token == nullptr)
        throw PDFException(L"token is NULL", PDFErr::NullToken, L"Unknown", L"Unknown");
    if (token->Is(PDFTokenKind::TRUE_KEYWORD))
        m_bValue = true;
    else if (token->Is(PDFTokenKind::FALSE_KEYWORD))
        m_bValue = false;
    else
        throw PDFException(L"Not valid boolean token", PDFErr::BadBooleanToken, L"Unknown", L"Unknown");
}

std::wstring PDFBoolean::DebugText(int indent, bool continuation) const
{
    return Indent(indent, continuation) + (m_bValue ? L"true" : L"false");
}

PDFBoolean* PDFBoolean::Clone() const
{
    return new PDFBoolean(*this);
}

bool PDFBoolean::IsEqual(const PDFObj* other) const
{
    auto* boolean = dynamic_cast<const PDFBoolean*>(other);
    return boolean != nullptr && boolean->m_bValue == m_bValue;
}

PDFBytes PDFBoolean::Encode(uint32_t& offset)
{
    CheckEditable(L"PDFBoolean::Encode() : Object is not editable.");
    return FinishEncode(offset, WideToByteString(m_bValue ? L"true" : L"false"));
}

} // namespace QelPDFCoreLib
