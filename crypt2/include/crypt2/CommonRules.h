// The common rules of a signature policy and its commitment rules.
#pragma once

#include "crypt2/SignaturePolicyRules.h"

#include <optional>
#include <string>
#include <vector>

namespace QelCrypt2Lib {

struct VerifierRules {
    std::vector<std::string> mandatedUnsignedAttr;
    std::vector<PolicyExtension> signPolExtensions;
};

struct AlgorithmConstraintSet {
    std::vector<AlgAndLength> signerAlgorithmConstraints;
    std::vector<AlgAndLength> eeCertAlgorithmConstraints;
    std::vector<AlgAndLength> caCertAlgorithmConstraints;
    std::vector<AlgAndLength> aaCertAlgorithmConstraints;
    std::vector<AlgAndLength> tsaCertAlgorithmConstraints;
};

// Every part is optional; copies are deep (the policy's
// attributeTrustCondition is not kept).
class CommonRules {
public:
    virtual ~CommonRules() = default;

    std::optional<SignerRules> signerRules;
    std::optional<VerifierRules> verifierRules;
    std::optional<SigningCertTrustCondition> signingCertTrustCondition;
    std::optional<TimeStampTrustCondition> timeStampTrustCondition;
    std::optional<AlgorithmConstraintSet> algorithmConstraintSet;
    std::vector<PolicyExtension> signPolExtensions;
};

struct SelectedCommitmentType {
    bool empty = false; // the empty choice
    std::string identifier;
    std::wstring fieldOfApplication;
    std::wstring semantics;
};

class CommitmentRule : public CommonRules {
public:
    std::vector<SelectedCommitmentType> selCommitmentTypes;
};

} // namespace QelCrypt2Lib
