/*
 * Holds what a verification worked with: its time, the certificate chain and the signature policy,
 * and for time-stamps also the token and an inner exception. Each pointer field owns a deep copy
 * of what its setter was given, and null means not set.
 */
#include "cms/VerificationData.h"

#include "crypt2/SignaturePolicy.h"
#include "crypt2/X509Chain.h"

#include <tsp/TspTimeStamp.h>

namespace QelCrypt2Lib {

VerificationData::VerificationData() = default;

VerificationData::VerificationData(const VerificationData& other)
{
    CopyFrom(other);
}

VerificationData::~VerificationData() = default;

void VerificationData::CopyFrom(const VerificationData& other)
{
    // Without this check the reset below would destroy the very values about to be copied.
    if (this == &other)
        return;
    // Qualified so that just the three base fields are cleared, even when the object is a derived
    // one.
    VerificationData::Reset();
    SetVerificationTime(other.GetVerificationTime());
    SetChain(other.GetChain());
    SetSignaturePolicy(other.GetSignaturePolicy());
}

VerificationData* VerificationData::Clone() const
{
    // The caller owns the result; if copying throws, the half-filled object is deleted before the
    // exception goes on.
    auto* copy = new VerificationData();
    try {
        copy->CopyFrom(*this);
    } catch (...) {
        delete copy;
        throw;
    }
    return copy;
}

void VerificationData::Reset()
{
    m_pChain.reset();
    m_pVerificationTime.reset();
    m_pSignaturePolicy.reset();
}

void VerificationData::SetVerificationTime(const CryptTime* time)
{
    // Cleared first, so null leaves the field unset.
    m_pVerificationTime.reset();
    if (time)
        m_pVerificationTime.reset(new CryptTime(*time));
}

void VerificationData::SetChain(const X509Chain* chain)
{
    m_pChain.reset();
    if (chain)
        m_pChain.reset(chain->Clone());
}

void VerificationData::SetSignaturePolicy(const SignaturePolicy* policy)
{
    m_pSignaturePolicy.reset();
    if (policy)
        m_pSignaturePolicy.reset(new SignaturePolicy(*policy));
}

TimeStampVerificationData::TimeStampVerificationData() = default;

TimeStampVerificationData::TimeStampVerificationData(const TimeStampVerificationData& other)
    : VerificationData(other), m_innerException(other.m_innerException)
{
    // The base constructor has copied the three common fields; the token needs its own deep copy.
    SetTimeStamp(other.GetTimeStamp());
}

TimeStampVerificationData::~TimeStampVerificationData() = default;

void TimeStampVerificationData::Reset()
{
    VerificationData::Reset();
    m_pTimeStamp.reset();
    m_innerException.Clear();
}

void TimeStampVerificationData::SetTimeStamp(const QelTsp2Lib::TspTimeStamp* timeStamp)
{
    m_pTimeStamp.reset();
    if (timeStamp)
        m_pTimeStamp.reset(new QelTsp2Lib::TspTimeStamp(*timeStamp));
}

} // namespace QelCrypt2Lib
