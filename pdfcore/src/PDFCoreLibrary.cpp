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

const char* PDFCoreVersion()
{
    return "v3.15.1.0";
}

} // namespace QelPDFCoreLib
