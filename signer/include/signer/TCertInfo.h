// The signing module's certificate record: names, numbers, dates,
// extensions and encodings of one certificate in ready-to-use form, and
// what is known of the key behind it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One attribute of a name or one entry of a list extension: its OID (for
// alternative names the choice number or the other name's OID), the
// CryptoAPI value type, the value as text, and whether it is an other name.
struct TRDNAttr {
    TRDNAttr() = default;
    TRDNAttr(std::string oidText, std::string valueText, uint32_t type = 0)
        : oid(std::move(oidText)), valueType(type), value(std::move(valueText)) {}
    virtual ~TRDNAttr() = default;
    TRDNAttr(const TRDNAttr&) = default;
    TRDNAttr& operator=(const TRDNAttr&) = default;

    std::string oid;
    uint32_t valueType = 0;
    std::string value;
    uint32_t otherName = 0;
    bool operator==(const TRDNAttr& other) const { return oid == other.oid && value == other.value; }
};

// The authority's answer about one follow-up request, or a pending container.
struct TNextCertState {
    std::string requestId;
    uint32_t inProcess = 0;
    std::string serialNumber;
    uint32_t certIssued = 0;
    uint32_t issuedAndValid = 0;
    uint64_t notAfter = 0;
    std::string userId;
    uint32_t fromCard = 0;
    uint64_t containerTime = 0;
    std::string containerName;
};

struct TCertKeyInfo {
    std::vector<uint8_t> publicKey; // RSA modulus, least significant byte first
    std::string storeName;
    std::string providerName;
    uint32_t providerType = 1;
    std::string containerName;
    uint32_t keySpec = 0;
    uint32_t keyFlags = 0;
};

// The record's fields, each at its cleared value.
struct TCertInfoFields {
    std::u16string subjectNameW;
    std::u16string subjectDnW;
    std::string subjectName;
    std::string subjectDn;
    std::string issuerName;
    std::string issuerDn;
    std::vector<uint8_t> serialNumber; // least significant byte first
    std::string userId;
    std::string serialHex;
    std::string thumbprintHex;
    uint32_t keyUsage = 0;
    uint32_t version = 0;
    uint64_t notBefore = 0;
    uint64_t notAfter = 0;
    std::string pem;
    std::string base64;
    std::vector<uint8_t> der;
    std::string duoraRequestNumber;
    uint32_t hasQcStatements = 0;
    std::vector<std::string> qcStatementOids;
    std::vector<std::string> policyOids;
    std::string signatureAlgorithmOid;
    std::string hashAlgorithmOid;
    std::string readerName;
    std::string cardName;
    TCertKeyInfo key;
    uint32_t publicKeyBits = 0;
    std::vector<uint8_t> authorityKeyId;
    std::vector<uint8_t> subjectKeyId;
    std::vector<TRDNAttr> subjectRdns;
    std::vector<TRDNAttr> issuerRdns;
    std::vector<TRDNAttr> altNames;
    std::vector<TRDNAttr> enhancedKeyUsage;
    std::vector<TNextCertState> requestStates;
};

class TCertInfo : public TCertInfoFields {
public:
    TCertInfo() = default;

    void Clear() { static_cast<TCertInfoFields&>(*this) = TCertInfoFields(); }
    // The serial number in decimal; empty when there is none.
    std::string GetSerialNumberDec() const;
    bool HasKeyProvInfo() const { return !key.providerName.empty() && !key.containerName.empty(); }
    // QcCompliance (0.4.0.1862.1.1) among the QC statements.
    bool IsQualified() const;
    // Qualified as given, and the same non-empty user id.
    bool IsSameHolder(const std::string& otherUserId, bool qualified) const;
    // From now to notAfter, in 100-nanosecond units; negative once expired.
    int64_t GetTimeToExpiry() const;
    // Whole days of it, truncated toward zero.
    int GetDaysToExpiry() const;
};

// The holder's user id: the alternative-name entry 1.3.6.1.4.1.58213.4.6,
// else the text after the prefix "Qel - " (any case) of the first subject
// serialNumber that carries it, else empty.
std::string UserIdOf(const std::vector<TRDNAttr>& altNames, const std::vector<TRDNAttr>& subjectRdns);
// The text after the prefix "Qel - " compared without case; false when the
// value does not begin with it.
bool StripUserIdPrefix(const std::string& value, std::string& rest);

// Fills a record from an encoded certificate or PEM or base64 text through
// the CryptoAPI layer (TCryptoapi::RecordFromEncoded, RecordFromText);
// false when it does not parse.
bool CertInfoFromDer(const std::vector<uint8_t>& der, TCertInfo& info);
bool CertInfoFromPem(const std::string& pem, TCertInfo& info);
