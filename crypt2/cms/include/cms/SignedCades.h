// What the crypto library's verifiers need of a decoded CMS / CAdES signed
// message: its signer infos, their certificates and signature time stamps,
// and the verification that builds each signer's chain. The message classes
// of the CMS part implement these views.
#pragma once

#include "crypt2/CryptTypes.h"
#include "crypt2/X509Certificate.h"

#include <cstddef>
#include <vector>

namespace QelCrypt2Lib {

class TimeStampAttribute;
class ValidationDataStore;
class VerifierCades;
class X509Chain;

class SignedCadesSignerInfo {
public:
    virtual ~SignedCadesSignerInfo() = default;
    virtual std::vector<const TimeStampAttribute*> GetSignatureTimeStamps() const = 0;
    // Empty when the signer's certificate was not found.
    virtual const X509Certificate& GetCertificate() const = 0;
    // The chain built for the signer's certificate; null when none.
    virtual const X509Chain* GetVerificationChain() const = 0;
};

// Decoding and the signer infos, common to both message forms.
class SignedCadesBase {
public:
    using SignerInfo = SignedCadesSignerInfo;
    virtual ~SignedCadesBase() = default;
    virtual void Decode(const unsigned char* data, size_t size) = 0;
    virtual size_t GetSignerInfoCount() const = 0;
    // Null past the end.
    virtual SignerInfo* GetSignerInfo(size_t index) = 0;
};

class SignedCades : public virtual SignedCadesBase {
public:
    virtual void Verify(const VerifierCades& verifier, int flags) = 0;
};

// The form that verifies with proof-of-existence data.
class SignedCades2 : public virtual SignedCadesBase {
public:
    virtual void Verify(const VerifierCades& verifier, ValidationDataStore* store, int flags) = 0;
};

// A time-stamp token as the verifiers read it.
class VerifiableTimeStamp {
public:
    virtual ~VerifiableTimeStamp() = default;
    virtual CryptTime GetGenTime() const = 0;
    // The message imprint: its CryptHash type and the hashed message.
    virtual int GetImprintHashType() const = 0;
    virtual ByteArray GetImprint() const = 0;
    // The token's DER, without attribute certificates when asked.
    virtual ByteArray Export(bool withoutAttributeCertificates) const = 0;
};

} // namespace QelCrypt2Lib
