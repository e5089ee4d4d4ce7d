// The signed document the interface functions use: the signature objects
// of this library, and the PAdES level of every PAdES-BES signature set
// whenever the signature list is loaded.
#pragma once

#include "pades/SignedPadesBase.h"

namespace QelPades2Lib {

class SignedPades : public SignedPadesBase {
public:
    void LoadSignatures() override;

    Signature* CreateSignaturePadesBES(QelPDFCoreLib::PDFSignatureInfo* info) override;
    Signature* CreateSignatureDocTimeStamp(QelPDFCoreLib::PDFSignatureInfo* info) override;
    Signature* CreateSignaturePadesBasic(QelPDFCoreLib::PDFSignatureInfo* info) override;
    Signature* CreateSignatureUnsupported(QelPDFCoreLib::PDFSignatureInfo* info) override;
};

} // namespace QelPades2Lib
