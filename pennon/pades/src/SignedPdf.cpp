/*
 * Keeps the loaded signatures, the validation data added after the last of them, and the latest
 * signing result. The getters load on first use and then answer from the stored copy until a flag
 * is reset.
 */
#include "pades/SignedPdf.h"

namespace QelPades2Lib {

SignedPdf::SignedPdf() = default;

SignedPdf::~SignedPdf() = default;

const std::vector<std::unique_ptr<Signature>>& SignedPdf::GetSignatures()
{
    LoadSignatures();
    return m_signatures;
}

const ValidationDataCollection& SignedPdf::GetValidationDataAddedAfterLastSignature()
{
    if (!m_afterLastSignatureLoaded) {
        LoadValidationDataAddedAfterLastSignature();
        // Set only after the load returns, so a load that throws is tried again at the next call.
        m_afterLastSignatureLoaded = true;
    }
    return m_validationDataAfterLastSignature;
}

// List and flag are reset together, since an empty list with the flag still set would pass for a
// document without signatures. The flag for the data after the last signature is not touched here;
// Load and Sign reset it themselves.
void SignedPdf::ClearSignatures()
{
    m_signatures.clear();
    m_signaturesLoaded = false;
}

void SignedPdf::ResetSigningResult()
{
    m_signingResult = std::make_unique<SigningResult>();
}

} // namespace QelPades2Lib
