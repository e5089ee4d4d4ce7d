#include "pdfcore/Logger.h"

namespace QelPDFCoreLib {

QelCrypt2Lib::LogDomain& PdfLogDomain()
{
    static QelCrypt2Lib::LogDomain domain;
    return domain;
}

void SetLogCallbacks(const LogCallbacks* table)
{
    PdfLogDomain().SetLogCallbacks(table);
}

void SetLogRootName(const wchar_t* name)
{
    PdfLogDomain().SetLogRootName(name);
}

bool PDFCoreInitializeLogging(const LogCallbacks* table, const wchar_t* rootName)
{
    SetLogCallbacks(table);
    if (rootName != nullptr && rootName[0] != L'\0')
        SetLogRootName(rootName);
    return true;
}

} // namespace QelPDFCoreLib
