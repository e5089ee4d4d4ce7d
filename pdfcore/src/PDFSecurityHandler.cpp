/*
 * Resolves the encryption entry as a standard encryption dictionary and then ends in an
 * InvalidArgument exception on both paths; the message tells whether the entry was such a
 * dictionary.
 */
#include "pdfcore/PDFSecurityHandler.h"

#include "pdfcore/PDFDoc.h"
#include "pdfcore/PDFException.h"
#include "pdfcore/PDFResolve.h"
#include "pdfcore/PDFStandardEncryptionDictionary.h"

namespace QelPDFCoreLib {

PDFSecurityHandler* PDFSecurityHandler::Load(PDFObj* encryption, PDFDoc* doc)
{
    auto* dict = ResolvePDFObj<PDFStandardEncryptionDictionary>(encryption, doc, 0, false);
    if (dict == nullptr)
        throw PDFException(L"Unsupported security handler", PDFErr::InvalidArgument, L"PDFSecurityHandler", L"Load");
    throw PDFException(L"Unsupported revision of standard security handler", PDFErr::InvalidArgument,
                       L"PDFSecurityHandler", L"Load");
}

} // namespace QelPDFCoreLib
