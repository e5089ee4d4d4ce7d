/*
 * Sets up a signer for document time-stamps. The constructor fixes the subfilter and an invisible
 * appearance, and the overrides supply the time-stamp dictionary, the PDF version with its
 * extension, and a debug dump of the settings.
 */
#include "pdfcore/PDFSignerDocTS.h"

#include "pdfcore/LogChannel.h"
#include "pdfcore/PDFDoc.h"
#include "pdfcore/PDFDocTSSignatureDictionary.h"
#include "pdfcore/PDFSigAppInvisible.h"

namespace QelPDFCoreLib {

PDFSignerDocTS::PDFSignerDocTS()
{
    m_subfilter = L"ETSI.RFC3161";
    m_appearance = std::make_unique<PDFSigAppInvisible>();
}

PDFSignerDocTS::~PDFSignerDocTS() = default;

void PDFSignerDocTS::AddExtensions(PDFDoc* doc)
{
    doc->ElevatePDFVersion(1, 7);
    doc->AddExtension(L"ESIC", L"1.7", 1);
}

PDFSignatureDictionary* PDFSignerDocTS::CreateSignatureDictionary()
{
    auto* dict = new PDFDocTSSignatureDictionary();
    // A plain new is not enough here: the entries are filled by this separate call before the
    // pointer is handed out.
    dict->InitEntries();
    return dict;
}

void PDFSignerDocTS::LogSettings()
{
    // Leaving early avoids building the text when nobody would read it.
    if (!Log().IsDebugEnabled())
        return;
    std::wstring text = L"Used signature settings (\n";
    text += L"cryptoProfile = PAdES Document Time-stamp\n";
    text += L"m_contentsByteSize = " + std::to_wstring(m_contentsByteSize) + L"\n";
    text += L"m_filter = " + m_filter + L"\n";
    text += L"m_subfilter = " + m_subfilter + L"\n)";
    Log().Debug(text);
}

} // namespace QelPDFCoreLib
