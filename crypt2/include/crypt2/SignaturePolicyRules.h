// Parts of a parsed signature policy (RFC 3125 / ETSI TR 102 272): signer
// rules, trust conditions and algorithm constraints. Value holders: an
// absent optional element stays different from one present with value 0.
#pragma once

#include "crypt2/CryptTypes.h"
#include "crypt2/X509Certificate.h"

#include <optional>
#include <string>
#include <vector>

namespace QelCrypt2Lib {

struct PolicyExtension {
    std::string extnID;
    ByteArray extnValue;
};

// enuRevReq: 0 clrCheck, 1 ocspCheck, 2 bothCheck, 3 eitherCheck, 4 noCheck,
// 5 other.
struct RevReq {
    enum { clrCheck = 0, ocspCheck = 1, bothCheck = 2, eitherCheck = 3, noCheck = 4, other = 5 };
    int32_t enuRevReq = noCheck;
    std::vector<PolicyExtension> exRevReq;
};

struct CertRevReq {
    RevReq endCertRevReq;
    RevReq caCerts;
};

// In the order of the chain policy's caution period.
struct DeltaTime {
    int32_t deltaSeconds = 0;
    int32_t deltaMinutes = 0;
    int32_t deltaHours = 0;
    int32_t deltaDays = 0;
};

class SignerRules {
public:
    enum CertRefs { signerOnly = 1, fullPath = 2 };
    virtual ~SignerRules() = default;

    std::optional<bool> externalSignedData;
    std::vector<std::string> mandatedSignedAttr;
    std::vector<std::string> mandatedUnsignedAttr;
    int32_t mandatedCertificateRef = signerOnly;
    int32_t mandatedCertificateInfo = 0; // 0 none, 1 signerOnly, 2 fullPath
    std::vector<PolicyExtension> signPolExtensions;
};

// One trusted certificate with its path constraints (its name constraints
// are not kept).
class CertificateTrustPoint {
public:
    CertificateTrustPoint() = default;
    CertificateTrustPoint(const CertificateTrustPoint& other);
    CertificateTrustPoint& operator=(const CertificateTrustPoint& other);
    virtual ~CertificateTrustPoint() = default;

    X509Certificate trustpoint;
    std::optional<int32_t> pathLenConstraint;
    std::vector<std::string> acceptablePolicySet;
    std::optional<int32_t> requireExplicitPolicy;
    std::optional<int32_t> inhibitPolicyMapping;
};

class TrustCondition {
public:
    virtual ~TrustCondition() = default;

    std::vector<CertificateTrustPoint> trustTrees;
    std::optional<CertRevReq> revReq;
};

// signerTrustTrees and signerRevReq of the policy.
class SigningCertTrustCondition : public TrustCondition {
};

// ttsCertificateTrustTrees and ttsRevReq, with the time-stamp delays (the
// TSA name constraints are not kept).
class TimeStampTrustCondition : public TrustCondition {
public:
    std::optional<DeltaTime> cautionPeriod;
    std::optional<DeltaTime> signatureTimestampDelay;
};

// One acceptable algorithm. Only algID is compared by the library;
// minKeyLength and other are kept for the caller.
class AlgAndLength {
public:
    virtual ~AlgAndLength() = default;
    // Whether the entry holds constraints that the library does not check.
    bool HasUncheckedConstraints() const { return minKeyLength.has_value() || !other.empty(); }

    std::string algID;
    std::optional<int32_t> minKeyLength;
    std::vector<PolicyExtension> other;
};

// The entry of `list` whose algID is `oid`; 101 "hashOID is empty" for an
// empty OID, 172 when none matches. Its minKeyLength and other constraints
// are not checked (HasUncheckedConstraints tells whether it has any).
const AlgAndLength& MatchAlgorithm(const std::vector<AlgAndLength>& list, const std::string& oid);

} // namespace QelCrypt2Lib
