#include "ProcSet.h"

namespace QelPDFCoreLib {

PDFNameArray* NewProcSet()
{
    auto* procSet = new PDFNameArray();
    procSet->Add(L"PDF").Add(L"Text").Add(L"ImageB").Add(L"ImageC").Add(L"ImageI");
    return procSet;
}

} // namespace QelPDFCoreLib
