#include "pdfcore/PDFName.h"

#include "pdfcore/PDFException.h"
#include "pdfcore/PDFToken.h"
#include "pdfcore/PDFTokenizer.h"

namespace QelPDFCoreLib {

PDFName::PDFName(const std::wstring& value) : PDFObj(PDF_NAME), m_wszValue(value)
{
    MarkDirty();
}

PDFName::PDFName(const PDFToken* token) : PDFObj(PDF_NAME)
{
    if (token)
        FillInstanceViaToken(token);
}

void PDFName::FillInstanceViaToken(const PDFToken* token)
{
    if (token == nullptr)
        throw PDFException(L"token is NULL", PDFErr::NullToken, L"Unknown", L"Unknown");
    if (!token->Is(PDFTokenKind::NAME))
        throw PDFException(L"Not valid Name token", PDFErr::BadNameToken, L"Unknown", L"Unknown");
    const std::wstring& text = token->GetText();
    m_wszValue = text.substr(0, text.find(L'\0'));
}

std::wstring PDFName::DebugText(int indent, bool continuation) const
{
    return Indent(indent, continuation) + L"/" + m_wszValue;
}

PDFName* PDFName::Clone() const
{
    return new PDFName(*this);
}

bool PDFName::IsEqual(const PDFObj* other) const
{
    auto* name = dynamic_cast<const PDFName*>(other);
    return name != nullptr && name->m_wszValue == m_wszValue;
}

void PDFName::SetValue(const std::wstring& value)
{
    CheckEditable(L"PDFName::SetValue() : Object is not editable.");
    m_wszValue = value;
    MarkDirty();
}

PDFBytes PDFName::Encode(uint32_t& offset)
{
    CheckEditable(L"PDFName::Encode() : Object is not editable.");
    static const char kHex[] = "0123456789abcdef";
    PDFBytes bytes{'/'};
    for (wchar_t ch : m_wszValue) {
        if (ch == L'\0')
            break;
        unsigned char b = static_cast<unsigned char>(static_cast<uint32_t>(ch) & 0xFF);
        if (b != '#' && IsRegular(b) && b >= 0x22 && b <= 0x7D) {
            bytes.push_back(b);
        } else {
            bytes.push_back('#');
            bytes.push_back(static_cast<unsigned char>(kHex[b >> 4]));
            bytes.push_back(static_cast<unsigned char>(kHex[b & 0x0F]));
        }
    }
    return FinishEncode(offset, std::move(bytes));
}

} // namespace QelPDFCoreLib
