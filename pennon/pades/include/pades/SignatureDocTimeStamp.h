// A document time stamp (SubFilter ETSI.RFC3161): the RFC 3161 token in
// Contents, verified over the signed bytes.
#pragma once

#include "pades/PadesLogging.h"
#include "pades/Signature.h"

#include <crypt2/X509Chain.h>
#include <tsp/TspTimeStamp.h>

#include <memory>

namespace QelPades2Lib {

class SignatureDocTimeStamp : public Signature {
public:
    // Decodes the token; 100 without a signature info or dictionary.
    explicit SignatureDocTimeStamp(QelPDFCoreLib::PDFSignatureInfo* signatureInfo);
    ~SignatureDocTimeStamp() override;

    // `time` in: the store's proof-of-existence time of the token replaces
    // it (139 when the store does not hold the token); out: genTime.
    void Verify(const PadesVerifier& verifier, QelCrypt2Lib::ValidationDataStore* store,
                QelCrypt2Lib::CryptTime& time) override;
    // Out: the token's genTime.
    void Verify(const PadesVerifier& verifier, QelCrypt2Lib::CryptTime& time) override;
    std::wstring GetProfileName() const override { return L"DocTimeStamp"; }

    const QelTsp2Lib::TspTimeStamp* GetTimeStamp() const { return m_timeStamp.get(); }
    // The authority's chain of the last verification; null before one.
    const QelCrypt2Lib::X509Chain* GetVerificationData() const { return m_verificationData.get(); }

protected:
    void CollectOwnItem(QelCrypt2Lib::ValidationDataStore& store, QelCrypt2Lib::CryptTime time) override;

private:
    QelCrypt2Lib::ByteArray TokenDer() const;
    void VerifyToken(const PadesVerifier& verifier, QelCrypt2Lib::ValidationDataStore* store,
                     QelCrypt2Lib::CryptTime time);

    std::unique_ptr<QelTsp2Lib::TspTimeStamp> m_timeStamp;
    std::unique_ptr<QelCrypt2Lib::X509Chain> m_verificationData;
    Logger m_log{L"SignatureDocTimeStamp"};
};

} // namespace QelPades2Lib
