// The signer of document time stamps: SubFilter ETSI.RFC3161, an invisible
// appearance, PDF 1.7 with the ESIC extension.
#pragma once

#include "pdfcore/PDFSigner.h"

namespace QelPDFCoreLib {

class PDFSignerDocTS : public PDFSigner {
public:
    PDFSignerDocTS();
    ~PDFSignerDocTS() override;

    void AddExtensions(PDFDoc* doc) override;
    std::wstring GetFieldNamePrefix() override { return L"DocTimeStamp_"; }
    PDFSignatureDictionary* CreateSignatureDictionary() override;
    void LogSettings() override;
};

} // namespace QelPDFCoreLib
