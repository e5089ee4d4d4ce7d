// A signed PDF document as the PAdES layer holds it: the document-
// independent state (its signature list, the result of the last signing,
// the validation data of its document security store). SignedPadesBase
// adds the file and the operations on it.
#pragma once

#include "pades/PadesLogging.h"
#include "pades/Signature.h"
#include "pades/SigningResult.h"
#include "pades/ValidationDataCollection.h"

#include <memory>
#include <string>
#include <vector>

namespace QelPades2Lib {

class SignedPdf {
public:
    SignedPdf();
    virtual ~SignedPdf();
    SignedPdf(const SignedPdf&) = delete;
    SignedPdf& operator=(const SignedPdf&) = delete;

    virtual void Load(const std::vector<unsigned char>& bytes) = 0;
    virtual void Load(const std::wstring& path) = 0;
    virtual void LoadSignatures() = 0;
    virtual void LoadValidationDataAddedAfterLastSignature() = 0;
    virtual void LoadAllValidationData() = 0;

    // The signatures in document order, loaded when needed.
    const std::vector<std::unique_ptr<Signature>>& GetSignatures();
    // Loaded on the first call only.
    const ValidationDataCollection& GetValidationDataAddedAfterLastSignature();
    // Filled by LoadAllValidationData.
    const ValidationDataCollection& GetAllValidationData() const { return m_allValidationData; }
    void ClearSignatures();
    void ResetSigningResult();
    // Null before the first signing.
    const SigningResult* GetSigningResult() const { return m_signingResult.get(); }

    // Copied into the file's repair flag at every load.
    bool repairXRef = false;

protected:
    bool m_signaturesLoaded = false;
    std::vector<std::unique_ptr<Signature>> m_signatures;
    std::unique_ptr<SigningResult> m_signingResult;
    bool m_afterLastSignatureLoaded = false;
    ValidationDataCollection m_validationDataAfterLastSignature;
    ValidationDataCollection m_allValidationData;
    Logger m_pdfLog{L"SignedPdf"};
};

} // namespace QelPades2Lib
