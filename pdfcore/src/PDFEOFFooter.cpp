/*
 * Stands for the closing marker of a PDF: the token passed in is ignored, and both the debug text
 * and the encoded bytes are the fixed characters %%EOF.
 */
#include "pdfcore/PDFEOFFooter.h"

namespace QelPDFCoreLib {

PDFEOFFooter::PDFEOFFooter(const PDFToken*) : PDFObj(PDF_EOF_FOOTER) {}

void PDFEOFFooter::FillInstanceViaToken(const PDFToken*) {}

std::wstring PDFEOFFooter::DebugText(int indent, bool continuation) const
{
    return Indent(indent, continuation) + L"%%EOF";
}

PDFEOFFooter* PDFEOFFooter::Clone() const
{
    return new PDFEOFFooter(*this);
}

PDFBytes PDFEOFFooter::Encode(uint32_t& offset)
{
    CheckEditable(L"PDFEOFFooter::Encode() : Object is not editable.");
    return FinishEncode(offset, PDFBytes{'%', '%', 'E', 'O', 'F'});
}

} // namespace QelPDFCoreLib
