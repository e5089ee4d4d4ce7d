// An X.509 certificate parsed from DER: its public key, subject common name
// and expiry id, and the few questions the card profiles ask of it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/CoreObject.h"
#include "core/Key.h"

struct x509_st;

namespace Tarnel {
namespace Core {

class Certificate : public CoreObject {
public:
    Certificate();
    ~Certificate() override;

    // Result codes: 101 bad arguments, 100 memory or DER that does not
    // parse, 108 trailing bytes or an unsupported certificate, 104 a common
    // name over 255 bytes, 106 a name that does not convert.
    int Parse(const uint8_t* der, uint32_t length);
    // Parses the certificate bytes of a card record and takes the record's
    // object id.
    int LoadFromCardRecord(uint32_t recordObjectId, const uint8_t* der, uint32_t length);

    const uint8_t* GetDer() const { return der_.data(); }
    uint32_t GetDerLength() const { return static_cast<uint32_t>(der_.size()); }
    // The parsed certificate (owned by this object), null before a
    // successful parse.
    x509_st* GetX509() const { return x509_; }
    // RsaPublicKey or EccPublicKey, owned by the certificate.
    AsymPublicKey* GetPublicKey() const { return publicKey_.get(); }
    // The first subject commonName as UTF-8.
    const std::string& GetSubjectCN() const { return subjectCN_; }
    // notAfter as a FILETIME in 16 upper-case hexadecimal digits (high part
    // first); empty when notAfter has another form.
    const std::string& GetExpiryId() const { return expiryId_; }

    // basicConstraints with cA true.
    bool IsCA() const;
    // A qcStatements statement 0.4.0.1862.1.4 (QcSSCD).
    bool HasQcSscdStatement() const;
    // Issuer equals the other's subject and the authority key id equals the
    // other's subject key id (both present).
    bool IsIssuedBy(const Certificate& other) const;

private:
    void Reset();

    std::vector<uint8_t> der_;
    x509_st* x509_;
    std::unique_ptr<AsymPublicKey> publicKey_;
    std::string subjectCN_;
    std::string expiryId_;
};

} // namespace Core
} // namespace Tarnel
