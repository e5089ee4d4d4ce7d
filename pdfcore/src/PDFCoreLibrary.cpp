#include "pdfcore/PDFCoreLibrary.h"

#include "pdfcore/PDFDictionaryTypeDetector.h"

namespace QelPDFCoreLib {

bool PDFCoreInitialize()
{
    AbstractPDFDictionaryTypeDetector::CreateRegistry();
    return true;
}

bool PDFCoreFinalize()
{
    AbstractPDFDictionaryTypeDetector::DestroyRegistry();
    return true;
}

} // namespace QelPDFCoreLib
