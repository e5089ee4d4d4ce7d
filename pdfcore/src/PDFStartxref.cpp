/*
 * Represents the startxref part of a PDF file as an object holding one number. Changing and
 * encoding it both require the object to be editable.
 */
#include "pdfcore/PDFStartxref.h"

namespace QelPDFCoreLib {

// The token is ignored; the number arrives through SetValue.
PDFStartxref::PDFStartxref(const PDFToken*) : PDFObj(PDF_STARTXREF) {}

void PDFStartxref::FillInstanceViaToken(const PDFToken*) {}

std::wstring PDFStartxref::DebugText(int indent, bool continuation) const
{
    return Indent(indent, continuation) + L"<startxref " + std::to_wstring(m_nValue) + L">";
}

PDFStartxref* PDFStartxref::Clone() const
{
    return new PDFStartxref(*this);
}

void PDFStartxref::SetValue(int32_t value)
{
    CheckEditable(L"PDFStartxref::SetValue() : Object is not editable");
    m_nValue = value;
}

PDFBytes PDFStartxref::Encode(uint32_t& offset)
{
    CheckEditable(L"PDFStartxref::Encode() : Object is not editable");
    // A value of 1234 is written as startxref and 1234 on two lines, each ended by a newline.
    std::string text = "startxref\n" + std::to_string(m_nValue) + "\n";
    return FinishEncode(offset, PDFBytes(text.begin(), text.end()));
}

} // namespace QelPDFCoreLib
