/*
 * Keeps the settings for a chain build, with one set of defaults and a lookup of caution periods
 * by key.
 */
#include "crypt2/X509ChainPolicy.h"

namespace QelCrypt2Lib {

X509ChainPolicy::X509ChainPolicy()
{
    Reset();
}

X509ChainPolicy::~X509ChainPolicy() = default;

// The constructor relies on this for its values, so a new setting needs its default here too.
void X509ChainPolicy::Reset()
{
    m_nRevocationOption = 2;
    m_nRevocationMode = revCrl;
    m_nChainBuildMode = 5;
    m_bCheckRevocationThisUpdate = false;
    m_bForceGetCrlAfterTimeUsage = false;
    m_bPreferCrl = false;
    m_pTrustStore = nullptr;
    m_pExtraStore = nullptr;
    m_pCrlClient = nullptr;
    m_pOcspClient = nullptr;
    m_defaultCautionPeriod = CautionPeriod();
    m_cautionPeriods.clear();
    m_nPurpose = 4;
    m_acceptablePolicies.clear();
    m_nMaxPathLength = -1;
    m_nMaxOcspResponseAge = -1;
    m_bPolicyCheck = false;
    m_bRequireExplicitPolicy = false;
    m_bInhibitPolicyMapping = false;
    m_bInhibitAnyPolicy = false;
    m_pCrlVerifyCallback = nullptr;
    m_pOcspVerifyCallback = nullptr;
}

// The first entry with an equal key wins; later duplicates have no effect.
CautionPeriod X509ChainPolicy::GetCautionPeriod(const std::string& key) const
{
    for (const CautionPeriodIssuer& entry : m_cautionPeriods)
        if (entry.key == key)
            return entry.period;
    return m_defaultCautionPeriod;
}

void X509ChainPolicy::SetPurpose(int32_t value)
{
    // The cast turns negative values into large ones, so -1 fails the test and the old purpose
    // stays.
    if (static_cast<uint32_t>(value) <= 9)
        m_nPurpose = value;
}

} // namespace QelCrypt2Lib
