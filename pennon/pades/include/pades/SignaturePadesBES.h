// A PAdES-BES or PAdES-EPES signature (SubFilter ETSI.CAdES.detached): a
// detached CAdES signature in Contents with one signer, and the PAdES level
// (0 to 4) with its profile list that the type detector gives it.
#pragma once

#include "pades/PadesLogging.h"
#include "pades/Signature.h"

#include <cms/SignedCades.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace QelPades2Lib {

class SignaturePadesBESBase : public Signature {
public:
    // Decodes the CAdES; 100 without a signature info or dictionary.
    explicit SignaturePadesBESBase(QelPDFCoreLib::PDFSignatureInfo* signatureInfo);
    ~SignaturePadesBESBase() override;

    std::wstring GetProfileName() const override { return L"PadesBES"; }

    QelCrypt2Lib::SignedCades* GetSignedCades() const { return m_signedCades.get(); }
    int32_t GetLevel() const { return m_level; }
    const std::vector<int32_t>& GetProfiles() const { return m_profiles; }
    void SetLevel(int32_t level, const std::vector<int32_t>& profiles)
    {
        m_level = level;
        m_profiles = profiles;
    }

protected:
    void CollectOwnItem(QelCrypt2Lib::ValidationDataStore& store, QelCrypt2Lib::CryptTime time) override;

    std::unique_ptr<QelCrypt2Lib::SignedCades> m_signedCades;
    std::vector<int32_t> m_profiles;
    int32_t m_level = 0;
    Logger m_baseLog{L"SignaturePadesBESBase"};
};

class SignaturePadesBES : public SignaturePadesBESBase {
public:
    explicit SignaturePadesBES(QelPDFCoreLib::PDFSignatureInfo* signatureInfo);
    ~SignaturePadesBES() override;

    // Not supported: 140.
    void Verify(const PadesVerifier& verifier, QelCrypt2Lib::ValidationDataStore* store,
                QelCrypt2Lib::CryptTime& time) override;
    // Out: the genTime of a verified signature time stamp, else unchanged.
    void Verify(const PadesVerifier& verifier, QelCrypt2Lib::CryptTime& time) override;

private:
    Logger m_log{L"SignaturePadesBES"};
};

} // namespace QelPades2Lib
