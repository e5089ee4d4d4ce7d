// One signature of a loaded PDF document, as the signature's SubFilter
// makes it: its decoded value, its profile name, its verification (at a
// given time, or with proof-of-existence times from a validation-data
// store) and the proof-of-existence data it hands to such a store. The
// classes derived from it are made by the signed document.
#pragma once

#include "pades/ValidationDataCollection.h"

#include <crypt2/CryptTypes.h>

#include <cstdint>
#include <string>

namespace QelCrypt2Lib {
class ValidationDataStore;
class VerifierCades;
} // namespace QelCrypt2Lib
namespace QelPDFCoreLib {
class PDFSignatureInfo;
}

namespace QelPades2Lib {

// What a verification is told: the CAdES verifier (may be null) and, for
// PAdES-Basic, whether the signature is verified in full.
class PadesVerifier {
public:
    explicit PadesVerifier(QelCrypt2Lib::VerifierCades* verifierCades = nullptr,
                           bool fullBasicVerification = false)
        : m_verifierCades(verifierCades), fullBasicVerification(fullBasicVerification)
    {
    }
    QelCrypt2Lib::VerifierCades* GetVerifierCades() const { return m_verifierCades; }

private:
    QelCrypt2Lib::VerifierCades* m_verifierCades;

public:
    bool fullBasicVerification;
};

class Signature {
public:
    // The signature info stays the document's.
    explicit Signature(QelPDFCoreLib::PDFSignatureInfo* signatureInfo);
    virtual ~Signature();
    Signature(const Signature&) = delete;
    Signature& operator=(const Signature&) = delete;

    // Verification against a store; `time` in: the verification time, out:
    // as each class says.
    virtual void Verify(const PadesVerifier& verifier, QelCrypt2Lib::ValidationDataStore* store,
                        QelCrypt2Lib::CryptTime& time) = 0;
    // Verification at a time. The common part: the time is kept, and a
    // signature that does not cover its whole revision fails with 128.
    virtual void Verify(const PadesVerifier& verifier, QelCrypt2Lib::CryptTime& time);
    virtual std::wstring GetProfileName() const = 0;
    virtual QelPDFCoreLib::PDFSignatureInfo* GetSignatureInfo() const { return m_signatureInfo; }
    // Flags: 2 the collected validation data, 1 the signature's own
    // proof-of-existence item; `time` is their time.
    virtual void CollectValidationData(QelCrypt2Lib::ValidationDataStore* store, QelCrypt2Lib::CryptTime time,
                                       uint32_t flags);

    QelCrypt2Lib::CryptTime GetVerificationTime() const { return m_verificationTime; }
    ValidationDataCollection& GetValidationData() { return m_validationData; }

protected:
    // The signature's own item for flag 1; nothing in the base.
    virtual void CollectOwnItem(QelCrypt2Lib::ValidationDataStore& store, QelCrypt2Lib::CryptTime time);
    // The Contents value, trailing zero bytes of the hole included.
    static QelCrypt2Lib::ByteArray ContentsOf(QelPDFCoreLib::PDFSignatureInfo* info);

    QelPDFCoreLib::PDFSignatureInfo* m_signatureInfo;
    ValidationDataCollection m_validationData;
    QelCrypt2Lib::CryptTime m_verificationTime = 0;
};

// The class tests over a signature pointer (false for null).
bool IsSignatureDocTimeStamp(const Signature* signature);
bool IsSignaturePadesBES(const Signature* signature);
bool IsSignaturePadesBasic(const Signature* signature);
bool IsSignatureUnsupported(const Signature* signature);
// No signature class is an error signature: always false.
bool IsSignatureError(const Signature* signature);

} // namespace QelPades2Lib
