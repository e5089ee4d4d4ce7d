// A signature of a SubFilter the library does not verify.
#pragma once

#include "pades/Signature.h"

namespace QelPades2Lib {

class SignatureUnsupported : public Signature {
public:
    using Signature::Signature;

    // Both raise 104; the one with a time keeps it first (0: now).
    void Verify(const PadesVerifier& verifier, QelCrypt2Lib::ValidationDataStore* store,
                QelCrypt2Lib::CryptTime& time) override;
    void Verify(const PadesVerifier& verifier, QelCrypt2Lib::CryptTime& time) override;
    std::wstring GetProfileName() const override { return L"Unsupported"; }
};

} // namespace QelPades2Lib
