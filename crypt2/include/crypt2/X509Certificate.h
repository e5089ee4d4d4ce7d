// The crypto library's certificate: an OpenSSL X509, optionally its private
// key, and the fields parsed once when it is loaded. Names and their DER are
// computed on first use.
#pragma once

#include "crypt2/CryptKey.h"
#include "crypt2/CryptLogging.h"
#include "crypt2/CryptTypes.h"
#include "crypt2/QcStatement.h"
#include "crypt2/X509Name.h"
#include "crypt2/X509SubjectAlternativeName.h"


#include <openssl/bn.h>
#include <openssl/x509.h>

#include <string>
#include <vector>

namespace QelCrypt2Lib {

class ValidationDataStore;
class X509Chain;
class X509ChainPolicy;

// The maker's certificate-interconnection extension (1.3.6.1.4.1.58213.4.7).
struct CertInterconnection {
    std::string id;
    int certCount = 0;
    int masterCert = 0;
    std::string productName;
};

// Key-usage flags as the library reports them.
enum KeyUsageFlag {
    KuDigitalSignature = 0x80,
    KuNonRepudiation = 0x40,
    KuKeyEncipherment = 0x20,
    KuDataEncipherment = 0x10,
    KuKeyAgreement = 0x08,
    KuKeyCertSign = 0x04,
    KuCrlSign = 0x02,
    KuEncipherOnly = 0x01,
    KuDecipherOnly = 0x8000,
};

// What a constructor does with the caller's X509.
enum X509Action { X509Duplicate = 0, X509TakeOver = 1, X509Share = 2 };

// The name-print flags every caller of the library uses.
constexpr unsigned long kNamePrintFlags = 0x1010008UL;

class X509Certificate {
public:
    X509Certificate();
    X509Certificate(X509* cert, int action);
    explicit X509Certificate(const X509* cert);
    explicit X509Certificate(const char* pem);
    X509Certificate(const unsigned char* der, int size);
    // With duplicate set the copy holds its own X509, else it shares it.
    X509Certificate(const X509Certificate& other, bool duplicate = true);
    X509Certificate(X509Certificate&& other) noexcept;
    X509Certificate& operator=(X509Certificate other) noexcept;
    virtual ~X509Certificate();

    virtual void Clear();
    virtual void Import(const unsigned char* der, int size);
    void ImportPEM(const char* pem);
    ByteArray Export() const;
    std::string ExportPEM() const;
    void Swap(X509Certificate& other) noexcept;

    bool IsEmpty() const { return m_x509 == nullptr; }
    X509* GetX509() const { return m_x509; }
    // The X509 with one more reference for the caller; null when empty.
    X509* GetX509Ref() const;

    const X509Name& GetSubjectName() const;
    const X509Name& GetIssuerName() const;
    const ByteArray& GetSubjectRawData() const;
    const ByteArray& GetIssuerRawData() const;
    std::wstring GetSubjectString(unsigned long flags) const;
    std::wstring GetIssuerString(unsigned long flags) const;

    long GetVersion() const { return m_version; }
    CryptTime GetNotBefore() const { return m_notBefore; }
    CryptTime GetNotAfter() const { return m_notAfter; }
    const BIGNUM* GetSerialNumber() const { return m_serial; }
    std::string GetSerialNumberStringDec() const;
    std::string GetSerialNumberStringHex() const;
    int GetSignatureNid() const { return m_signatureNid; }
    std::string GetSignatureAlgorithmName() const;
    std::string GetSignatureAlgorithmOid() const;
    std::string GetSignatureHashName() const;
    ByteArray GetThumbprint() const;
    std::string GetThumbprintString() const;
    double GetSecondsToExpiry() const;

    const ByteArray& GetSubjectKeyId() const { return m_subjectKeyId; }
    const ByteArray& GetAuthorityKeyId() const { return m_authorityKeyId; }
    const ByteArray& GetDuoraId() const { return m_duoraId; }
    const CertInterconnection& GetInterconnection() const { return m_interconnection; }
    int GetKeyUsage() const { return m_keyUsage; }
    bool IsKeyUsageCritical() const { return m_keyUsageCritical; }
    const std::vector<std::string>& GetExtendedKeyUsage() const { return m_extendedKeyUsage; }
    bool IsExtendedKeyUsageCritical() const { return m_extendedKeyUsageCritical; }
    const X509SubjectAlternativeName& GetSubjectAlternativeName() const { return m_subjectAltName; }
    const std::vector<QcStatement>& GetQcStatements() const { return m_qcStatements; }
    const std::vector<std::string>& GetCertificatePolicies() const { return m_policies; }
    const std::string& GetOcspUrl() const { return m_ocspUrl; }
    const std::string& GetNetscapeComment() const { return m_netscapeComment; }
    int GetKeyLength() const { return m_keyLength; }

    CryptKey* GetPrivateKey() const { return m_key; }
    // Replaces the attached key by a new key object over the argument's key.
    CryptKey* SetPrivateKey(const CryptKey* key);
    bool CheckPrivateKey() const;

    bool IsCA() const;
    bool IsSelfIssued() const;
    bool Equals(const X509Certificate& other) const;
    bool HasQualifiedQcStatement() const;
    bool HasQcSSCD() const;
    bool HasDuoraId() const;
    bool IsIssuedByQel() const;
    bool IsQelStandardOrPublic() const;
    // 0 subject, 1 issuer, 2 issuer and serial, 3 category, 4 Duora ID.
    bool Compare(int mode, const X509Certificate& other) const;

    // 118 outside [notBefore, notAfter) or when a time cannot be compared;
    // a null time means now.
    static void CheckTimeValidityThrow(X509* cert, const CryptTime* time);
    // 109 without key, 119 when the signature does not verify; with `freeKey`
    // the key is freed in every case.
    void VerifySignature(EVP_PKEY* issuerKey, bool freeKey) const;
    // Option 1: time and the issuer's signature; 2: time and a chain built
    // over `policy`; others: time only. Time 0 means now. The chain goes to
    // `chainOut` (the caller deletes it), also when its validation failed;
    // the time and signature failures are thrown after it was built.
    void Verify(int option, CryptTime time, const X509Certificate* issuer, X509ChainPolicy* policy,
                X509Chain** chainOut) const;
    // The same for long-term validation: the chain is built with the proof
    // of existence of `store` over a copy of the policy that the handed-out
    // chain keeps.
    void Verify(int option, const CryptTime* time, const X509ChainPolicy* policy, ValidationDataStore* store,
                const X509Certificate* issuer, X509Chain** chainOut) const;

private:
    void ParseX509(X509* cert);
    void ParseExtension(X509_EXTENSION* ext);
    bool SameCategory(const X509Certificate& other) const;
    void ResetLazy();

    X509* m_x509 = nullptr;
    CryptKey* m_key = nullptr;
    long m_version = 0;
    CryptTime m_notBefore = 0;
    CryptTime m_notAfter = 0;
    BIGNUM* m_serial = nullptr;
    int m_signatureNid = 0;
    // Computed on first use from the certificate's current X509.
    mutable bool m_subjectComputed = false;
    mutable X509Name m_subject;
    mutable bool m_issuerComputed = false;
    mutable X509Name m_issuer;
    mutable bool m_subjectRawComputed = false;
    mutable ByteArray m_subjectRaw;
    mutable bool m_issuerRawComputed = false;
    mutable ByteArray m_issuerRaw;
    ByteArray m_subjectKeyId;
    ByteArray m_authorityKeyId;
    ByteArray m_duoraId;
    CertInterconnection m_interconnection;
    int m_keyUsage = 0;
    bool m_keyUsageCritical = false;
    std::vector<std::string> m_extendedKeyUsage;
    bool m_extendedKeyUsageCritical = false;
    X509SubjectAlternativeName m_subjectAltName;
    std::vector<QcStatement> m_qcStatements;
    std::vector<std::string> m_policies;
    std::string m_ocspUrl;
    std::string m_netscapeComment;
    int m_keyLength = 0;
    // Each certificate, copies included, has a logger of its own.
    Logger m_logger{CryptLogDomain(), L"X509Certificate"};
};

} // namespace QelCrypt2Lib
