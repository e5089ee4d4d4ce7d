/*
 * Holds a length in user units and converts it to millimetres, through the page when one is given.
 */
#include "pdfcore/PDFSize.h"

#include "pdfcore/PDFPage.h"

namespace QelPDFCoreLib {

double PDFSizeUu::GetUserUnits(PDFPage*) const
{
    return m_dValue;
}

double PDFSizeUu::GetMillimeters(PDFPage* page) const
{
    // Without a page a unit is 1/72 inch, so 144 gives 50.8 mm.
    return page != nullptr ? page->ToMillimetres(m_dValue) : m_dValue / 72.0 * 25.4;
}

void PDFSizeUu::SetFrom(const PDFSize& size, PDFPage* page)
{
    m_dValue = size.GetUserUnits(page);
}

} // namespace QelPDFCoreLib
