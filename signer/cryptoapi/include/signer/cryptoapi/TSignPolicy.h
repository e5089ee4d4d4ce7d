// An ETSI signature-policy file (SignaturePolicy in DER: signPolicyHashAlg,
// signPolicyInfo, signPolicyHash) read into the policy record the engine
// signs under.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/CryptoApiTypes.h"
#include "signer/TCertInfo.h"

struct TSignPolicy {
    std::string policyOid;
    std::string policyHashAlgorithmOid;
    // Upper-case hexadecimal in groups of 2 bytes separated by spaces.
    std::string policyHashHex;
    std::string policyIssuerDN;
    std::string policyUri;
    std::string fieldOfApplication;
    qelwin::FILETIME dateOfIssue{};
    qelwin::FILETIME signingNotBefore{};
    // Unchanged when the file gives no end of the signing period.
    qelwin::FILETIME signingNotAfter{};
    std::vector<uint8_t> policyHashAlgorithmDer;
    std::vector<uint8_t> policyHashDer;
    std::vector<uint8_t> policyOidDer;
    std::vector<uint8_t> fieldOfApplicationDer;
    std::vector<TRDNAttr> policyIssuerAttrs;
};

// False when the file is no signature policy; the fields read before the
// failing step stay filled. A file without signPolicyHash parses, with
// policyHashDer left empty.
bool ParseSignPolicy(const std::vector<uint8_t>& file, TSignPolicy& policy);
