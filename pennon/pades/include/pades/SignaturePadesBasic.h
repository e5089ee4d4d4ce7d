// A PAdES-Basic signature (SubFilter adbe.pkcs7.detached or
// adbe.pkcs7.sha1): a CMS SignedData in Contents. Verified in full only
// when the verifier asks for it; otherwise its certificate is looked at and
// the signature type is reported as not supported.
#pragma once

#include "pades/PadesLogging.h"
#include "pades/Signature.h"

#include <cms/SignedCms.h>

#include <memory>

namespace QelPades2Lib {

class SignaturePadesBasic : public Signature {
public:
    // Decodes the CMS; 100 without a signature info or dictionary.
    explicit SignaturePadesBasic(QelPDFCoreLib::PDFSignatureInfo* signatureInfo);
    ~SignaturePadesBasic() override;

    // Always ends with 104.
    void Verify(const PadesVerifier& verifier, QelCrypt2Lib::ValidationDataStore* store,
                QelCrypt2Lib::CryptTime& time) override;
    // Time 0: now.
    void Verify(const PadesVerifier& verifier, QelCrypt2Lib::CryptTime& time) override;
    std::wstring GetProfileName() const override { return L"PadesBasic"; }

    const QelCrypt2Lib::SignedCms* GetSignedCms() const { return m_signedCms.get(); }

protected:
    void CollectOwnItem(QelCrypt2Lib::ValidationDataStore& store, QelCrypt2Lib::CryptTime time) override;

private:
    void CheckSigner();

    std::unique_ptr<QelCrypt2Lib::SignedCms> m_signedCms;
    Logger m_log{L"SignaturePadesBasic"};
};

} // namespace QelPades2Lib
