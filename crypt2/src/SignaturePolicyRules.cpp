/*
 * Copies the trust points of a signature policy and looks up the policy's entry for an algorithm.
 */
#include "crypt2/SignaturePolicyRules.h"

#include "crypt2/CryptException.h"

#include <common/QelLog.h>

namespace QelCrypt2Lib {

// Copying is spelled out because the certificate goes through a two-argument constructor; a new
// member must be added here and in operator=.
CertificateTrustPoint::CertificateTrustPoint(const CertificateTrustPoint& other)
    : trustpoint(other.trustpoint, true), pathLenConstraint(other.pathLenConstraint),
      acceptablePolicySet(other.acceptablePolicySet), requireExplicitPolicy(other.requireExplicitPolicy),
      inhibitPolicyMapping(other.inhibitPolicyMapping)
{
}

CertificateTrustPoint& CertificateTrustPoint::operator=(const CertificateTrustPoint& other)
{
    if (this == &other)
        return *this;
    trustpoint = X509Certificate(other.trustpoint, true);
    pathLenConstraint = other.pathLenConstraint;
    acceptablePolicySet = other.acceptablePolicySet;
    requireExplicitPolicy = other.requireExplicitPolicy;
    inhibitPolicyMapping = other.inhibitPolicyMapping;
    return *this;
}

// The result refers into the list and is valid only as long as the list is unchanged. With two
// entries for one OID the first wins. An empty OID throws 101, one that is not listed 172.
const AlgAndLength& MatchAlgorithm(const std::vector<AlgAndLength>& list, const std::string& oid)
{
    if (oid.empty())
        ThrowCryptException(101, L"hashOID is empty");
    for (const AlgAndLength& entry : list)
        if (entry.algID == oid)
            return entry;
    QelLog::LogError() << "MatchAlgorithm: Algorithm " << oid << " is not allowed by the signature policy.";
    ThrowCryptException(172, L"");
}

} // namespace QelCrypt2Lib
