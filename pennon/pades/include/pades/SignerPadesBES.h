// PAdES-BES (PAdES-EPES with a signature policy in the signer settings): a
// detached CAdES signature over the hash of the signed bytes, SubFilter
// ETSI.CAdES.detached; optionally with a signature time stamp.
#pragma once

#include "pades/SignerPades.h"

#include <crypt2/CryptTypes.h>

#include <vector>

namespace QelCrypt2Lib {
class SignerCades;
}
namespace QelPDFCoreLib {
class PDFSignerSig;
}

namespace QelPades2Lib {

class SignerPadesBES : public SignerPades {
public:
    SignerPadesBES();
    ~SignerPadesBES() override;

    // With `result`: the signing time (the token's genTime with a time
    // stamp, else the dictionary's M), the token and the hash type.
    void CreateSignature(QelPDFCoreLib::PDFDoc* doc, SigningResult* result) override;

    // Set by the owner before CreateSignature; nothing is owned.
    bool useTimeStamp = false;
    QelCrypt2Lib::SignerCades* signerCades = nullptr;
    QelPDFCoreLib::PDFSignerSig* pdfSigner = nullptr;

private:
    // The signature as written decodes and verifies over the digest before
    // it goes into the document (the certificate is the host's business).
    void CheckSignature(const QelCrypt2Lib::ByteArray& der, const std::vector<unsigned char>& digest) const;

    Logger m_log{L"SignerPadesBES"};
};

} // namespace QelPades2Lib
