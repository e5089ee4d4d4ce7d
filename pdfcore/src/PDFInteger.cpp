#include "pdfcore/PDFInteger.h"

#include "pdfcore/PDFException.h"
#include "pdfcore/PDFReal.h"
#include "pdfcore/PDFToken.h"

namespace QelPDFCoreLib {

PDFInteger::PDFInteger(int32_t value) : PDFObj(PDF_INTEGER), m_nValue(value)
{
    MarkDirty();
}

PDFInteger::PDFInteger(const PDFToken* token) : PDFObj(PDF_INTEGER)
{
    if (token)
        FillInstanceViaToken(token);
}

void PDFInteger::FillInstanceViaToken(const PDFToken* token)
{
    if (token == nullptr)
        throw PDFException(L"token is NULL", PDFErr::NullToken, L"Unknown", L"Unknown");
    if (!token->Is(PDFTokenKind::INTEGER))
        throw PDFException(L"Not valid Integer token", PDFErr::BadIntegerToken, L"Unknown", L"Unknown");
    m_nValue = token->GetIntValue();
}

std::wstring PDFInteger::DebugText(int indent, bool continuation) const
{
    return Indent(indent, continuation) + std::to_wstring(m_nValue);
}

PDFInteger* PDFInteger::Clone() const
{
    return new PDFInteger(*this);
}

bool PDFInteger::IsEqual(const PDFObj* other) const
{
    if (auto* integer = dynamic_cast<const PDFInteger*>(other))
        return integer->m_nValue == m_nValue;
    if (auto* real = dynamic_cast<const PDFReal*>(other))
        return real->GetValue() == static_cast<double>(m_nValue);
    return false;
}

void PDFInteger::SetValue(int32_t value)
{
    CheckEditable(L"PDFInteger::SetValue() : Object is not editable.");
    m_nValue = value;
    MarkDirty();
}

PDFBytes PDFInteger::Encode(uint32_t& offset)
{
    CheckEditable(L"PDFInteger::Encode() : Object is not editable.");
    std::string text = std::to_string(m_nValue);
    return FinishEncode(offset, PDFBytes(text.begin(), text.end()));
}

} // namespace QelPDFCoreLib
