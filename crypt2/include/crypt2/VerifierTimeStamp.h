// Verifies one RFC 3161 time-stamp token against the data it stamps: the
// imprint, the generation time, a single time-stamping signer and the CMS
// signature with its certificate chain. The first failure is thrown only
// after the verification went as far as it can, so the chain built for the
// time-stamping authority is always handed out.
#pragma once

#include "crypt2/CryptTypes.h"

#include <common/Logger.h>

#include <memory>

namespace QelTsp2Lib {
class TspTimeStamp;
}

namespace QelCrypt2Lib {

class SignedCades2;
class ValidationDataStore;
class VerifiableTimeStamp;
class VerifierCades;
class X509Chain;

class VerifierTimeStamp {
public:
    // The time stamp is not owned.
    explicit VerifierTimeStamp(const VerifiableTimeStamp* timeStamp);
    // A token of the time-stamp library (not owned).
    explicit VerifierTimeStamp(const QelTsp2Lib::TspTimeStamp* timeStamp);
    VerifierTimeStamp(const VerifierTimeStamp&) = delete;
    VerifierTimeStamp& operator=(const VerifierTimeStamp&) = delete;
    virtual ~VerifierTimeStamp();

    virtual void Clear();
    // Store form: the authority's chain is built with the store's proof of
    // existence. VerifyTime 0 means now.
    virtual void Verify(const ByteArray& message, const VerifierCades& verifier, ValidationDataStore* store,
                        X509Chain** chainOut);
    // Time form: hands out the generation time.
    virtual void Verify(const ByteArray& message, const VerifierCades& verifier, CryptTime* genTimeOut,
                        X509Chain** chainOut);
    virtual void VerifyDigest(const ByteArray& digest, const VerifierCades& verifier, ValidationDataStore* store,
                              X509Chain** chainOut);
    virtual void VerifyDigest(const ByteArray& digest, const VerifierCades& verifier, CryptTime* genTimeOut,
                              X509Chain** chainOut);

protected:
    // The message of the store form, a new SignedCades2 (the caller owns it).
    virtual SignedCades2* CreateSignedCades2() const;

private:
    template <typename Message, typename VerifyMessage>
    void VerifyDigestWith(const ByteArray& digest, const VerifierCades& verifier, CryptTime* genTimeOut,
                          X509Chain** chainOut, Message& message, bool storeForm, VerifyMessage verifyMessage);
    ByteArray Digest(const ByteArray& message, class InnerExceptionHolder& held) const;
    void RequireTimeStamp(const char* function) const;

    std::unique_ptr<VerifiableTimeStamp> m_view; // over a TspTimeStamp
    const VerifiableTimeStamp* m_timeStamp;
    Logger m_logger;
};

} // namespace QelCrypt2Lib
