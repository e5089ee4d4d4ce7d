// The signature-policy identifier signed attribute
// (1.2.840.113549.1.9.16.2.15), always naming an explicit policy.
#pragma once

#include "crypt2/SignaturePolicy.h"
#include "crypt2/X509Attribute.h"

#include <string>
#include <vector>

namespace QelCrypt2Lib {

struct SignaturePolicyQualifier {
    std::string qualifierId;
    // SPuri (1.2.840.113549.1.9.16.5.1).
    std::string uri;
    // User notice (1.2.840.113549.1.9.16.5.2).
    std::wstring organization;
    std::wstring explicitText;
};

class SignaturePolicyAttribute : public X509Attribute {
public:
    SignaturePolicyAttribute() = default;
    // The policy's OID, hash and value, its URI as SPuri and its field of
    // application as the user notice's explicit text.
    explicit SignaturePolicyAttribute(const SignaturePolicy& policy);
    explicit SignaturePolicyAttribute(X509_ATTRIBUTE* attribute);
    SignaturePolicyAttribute(const SignaturePolicyAttribute& other);
    SignaturePolicyAttribute& operator=(const SignaturePolicyAttribute& other);

    void Clear() override;
    void Import(const ByteArray& der) override;
    bool IsSignedAttribute() const override { return true; }
    // 109 for a value that is no SignaturePolicyId (the implied form too).
    void Parse(X509_ATTRIBUTE* attribute);

    // A new attribute owned by the caller. The hash value must hold at
    // least the digest's size (102 otherwise); only that many bytes are
    // written. Empty uri and userNotice leave out their qualifier.
    static X509_ATTRIBUTE* CreateSignaturePolicy(const std::string& policyId, int hashType,
                                                 const ByteArray& hashValue, const std::string& uri,
                                                 const std::wstring& userNotice);

    const std::string& GetPolicyId() const { return m_policyId; }
    // OpenSSL NID of the hash algorithm; 0 when OpenSSL has none.
    int GetHashAlgorithm() const { return m_hashAlgorithm; }
    const ByteArray& GetHashValue() const { return m_hashValue; }
    const std::vector<SignaturePolicyQualifier>& GetQualifiers() const { return m_qualifiers; }

private:
    std::string m_policyId;
    int m_hashAlgorithm = 0;
    ByteArray m_hashValue;
    std::vector<SignaturePolicyQualifier> m_qualifiers;
};

} // namespace QelCrypt2Lib
