// The attributes of one signer, as the sign options ask for them: signing
// time (0x02), ESS signing certificate (0x04) and signature-policy
// identifier (0x08), all signed, and the certificate values of the signer's
// chain (0x10, unsigned). Each value is DER encoded through CryptoAPI.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/CryptoApiCertContext.h"
#include "platform/CryptoApiMsg.h"

class TCryptoapi;
struct TSignPolicy;

class TCryptAttrEncoder {
public:
    // The chain of the signer is read through `api`.
    explicit TCryptAttrEncoder(TCryptoapi& api) : api_(api) {}
    virtual ~TCryptAttrEncoder() { Free(); }
    TCryptAttrEncoder(const TCryptAttrEncoder&) = delete;
    TCryptAttrEncoder& operator=(const TCryptAttrEncoder&) = delete;

    // In option order; stops at the first attribute that cannot be made.
    bool Build(qelwin::PCCERT_CONTEXT signer, uint32_t options, const TSignPolicy* policy);
    bool AddSigningTime();
    bool AddSigningCertificate(qelwin::PCCERT_CONTEXT signer);
    bool AddSignaturePolicy(const TSignPolicy& policy);
    bool AddCertificateValues(qelwin::PCCERT_CONTEXT signer);
    void Clear();
    void Free();

    uint32_t SignedCount() const { return signedCount_; }
    uint32_t UnsignedCount() const { return unsignedCount_; }
    qelwin::CRYPT_ATTRIBUTE* SignedAttributes() { return signedCount_ ? signedAttributes_ : nullptr; }
    qelwin::CRYPT_ATTRIBUTE* UnsignedAttributes() { return unsignedCount_ ? unsignedAttributes_ : nullptr; }

private:
    // Counts the attribute of the OID with its one value.
    bool Add(bool isSigned, const char* oid, std::vector<uint8_t> value);

    struct Value {
        std::vector<uint8_t> bytes;
        qelwin::CRYPT_ATTR_BLOB blob{};
    };
    TCryptoapi& api_;
    qelwin::CRYPT_ATTRIBUTE signedAttributes_[3]{};
    qelwin::CRYPT_ATTRIBUTE unsignedAttributes_[3]{};
    uint32_t signedCount_ = 0;
    uint32_t unsignedCount_ = 0;
    std::vector<std::unique_ptr<Value>> values_;
};
