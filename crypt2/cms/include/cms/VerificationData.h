// What one verification established: the time it was made at, the chain
// built for the certificate and the signature policy that applied; for a
// time stamp also the token and a failure carried with the result.
#pragma once

#include "crypt2/CryptTypes.h"
#include "crypt2/InnerException.h"

#include <memory>

namespace QelTsp2Lib {
class TspTimeStamp;
}

namespace QelCrypt2Lib {

class SignaturePolicy;
class X509Chain;

class VerificationData {
public:
    VerificationData();
    VerificationData(const VerificationData& other);
    VerificationData& operator=(const VerificationData&) = delete;
    virtual ~VerificationData();

    // The other's members copied (chain cloned, policy deep-copied); what
    // was held before is released first.
    void CopyFrom(const VerificationData& other);
    // A new object with this one's time, chain and policy only.
    VerificationData* Clone() const;
    virtual void Reset();

    // Null empties the member; the setters keep copies.
    void SetVerificationTime(const CryptTime* time);
    void SetChain(const X509Chain* chain);
    void SetSignaturePolicy(const SignaturePolicy* policy);

    const CryptTime* GetVerificationTime() const { return m_pVerificationTime.get(); }
    const X509Chain* GetChain() const { return m_pChain.get(); }
    const SignaturePolicy* GetSignaturePolicy() const { return m_pSignaturePolicy.get(); }

private:
    std::unique_ptr<CryptTime> m_pVerificationTime;
    std::unique_ptr<X509Chain> m_pChain;
    std::unique_ptr<SignaturePolicy> m_pSignaturePolicy;
};

class TimeStampVerificationData : public VerificationData {
public:
    TimeStampVerificationData();
    TimeStampVerificationData(const TimeStampVerificationData& other);
    ~TimeStampVerificationData() override;

    void Reset() override;
    void SetTimeStamp(const QelTsp2Lib::TspTimeStamp* timeStamp);
    const QelTsp2Lib::TspTimeStamp* GetTimeStamp() const { return m_pTimeStamp.get(); }
    InnerExceptionHolder& GetInnerException() { return m_innerException; }
    const InnerExceptionHolder& GetInnerException() const { return m_innerException; }

private:
    std::unique_ptr<QelTsp2Lib::TspTimeStamp> m_pTimeStamp;
    InnerExceptionHolder m_innerException;
};

} // namespace QelCrypt2Lib
