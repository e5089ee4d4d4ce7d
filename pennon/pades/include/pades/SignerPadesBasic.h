// PAdES-Basic: a CMS SignedData in Contents, with SubFilter
// adbe.pkcs7.detached (a detached signature over the hash of the signed
// bytes) or adbe.pkcs7.sha1 (the SHA-1 digest carried inside the CMS).
#pragma once

#include "pades/SignerPades.h"

namespace QelCrypt2Lib {
class SignerCms;
}
namespace QelPDFCoreLib {
class PDFSignerSig;
}

namespace QelPades2Lib {

class SignerPadesBasic : public SignerPades {
public:
    SignerPadesBasic();
    ~SignerPadesBasic() override;

    // `result` stays unchanged.
    void CreateSignature(QelPDFCoreLib::PDFDoc* doc, SigningResult* result) override;

    // Set by the owner before CreateSignature; nothing is owned.
    bool useTimeStamp = false;
    QelCrypt2Lib::SignerCms* signerCades = nullptr;
    QelPDFCoreLib::PDFSignerSig* pdfSigner = nullptr;

private:
    Logger m_log{L"SignerPadesBasic"};
};

} // namespace QelPades2Lib
