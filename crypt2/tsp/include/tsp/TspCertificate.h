// The time-stamp library's view of an X.509 certificate (the TSA certificate
// of a token, the CA certificates of the signature check).
#pragma once

#include "tsp/TspName.h"

#include <common/Logger.h>

#include <openssl/bn.h>
#include <openssl/x509.h>

#include <cstdint>
#include <string>
#include <vector>

namespace QelTsp2Lib {

class TspKey;

// Holds a certificate together with the values read from it. The getters that return references or
// pointers expose this object's own members, so a caller must not keep them past a Reset, a new
// import or the object's end.
class TspCertificate {
public:
    TspCertificate();
    TspCertificate(const TspCertificate& other);
    TspCertificate& operator=(const TspCertificate& other);
    virtual ~TspCertificate();
    // Being virtual, it must not be relied on to reach a derived override while a base constructor
    // is still running.
    virtual void CopyFrom(const TspCertificate& other);

    void Reset();
    // Keeps a duplicate of the certificate and reads its fields.
    void ImportX509(const X509* cert);
    // DER; empty without certificate.
    std::vector<unsigned char> Export() const;
    std::string ExportPEM() const;
    // The subject printed with the given flags, or empty.
    std::wstring GetSubjectStringX500(unsigned long flags) const;
    // "sha256" of sha256WithRSAEncryption or ecdsa-with-SHA256, else empty.
    std::string GetSignatureHashName() const;

    // Stays owned by this object; null while no certificate is held. TimeStampToken::Verify reads
    // null as a missing TSA certificate, and VerifySignature refuses a CA entry that has null
    // here.
    X509* GetX509() const { return m_pX509; }
    const TspKey* GetKey() const { return m_pKey; }
    int GetVersion() const { return m_nVersion; }
    int64_t GetNotBefore() const { return m_tNotBefore; }
    int64_t GetNotAfter() const { return m_tNotAfter; }
    const BIGNUM* GetSerialNumber() const { return m_pSerialNumber; }
    int GetSignatureAlgorithm() const { return m_nSignatureAlgorithm; }
    const TspName& GetSubject() const { return m_subject; }
    const TspName& GetIssuer() const { return m_issuer; }
    const std::vector<unsigned char>& GetSubjectDer() const { return m_aSubjectDer; }
    const std::vector<unsigned char>& GetIssuerDer() const { return m_aIssuerDer; }
    const std::vector<unsigned char>& GetSubjectKeyId() const { return m_aSubjectKeyId; }
    const std::vector<unsigned char>& GetAuthorityKeyId() const { return m_aAuthorityKeyId; }
    uint32_t GetKeyUsage() const { return m_dwKeyUsage; }
    const std::vector<std::string>& GetExtendedKeyUsages() const { return m_extendedKeyUsages; }
    const std::vector<std::string>& GetPolicies() const { return m_policies; }
    const std::string& GetOcspAddress() const { return m_szOcspAddress; }

private:
    void ParseX509();
    void ParseExtension(X509_EXTENSION* extension);
    // Never returns, so code after a call to it needs no fallback path.
    [[noreturn]] void Fail(const wchar_t* line, int code, const wchar_t* message = L"") const;

    QelCrypt2Lib::Logger m_logger;
    // This pointer, the key and the serial number are raw, which is why copying and destruction
    // are declared above: a memberwise copy would leave two objects with the same pointers.
    X509* m_pX509 = nullptr;
    TspKey* m_pKey = nullptr;
    int m_nVersion = 0;
    int64_t m_tNotBefore = 0;
    int64_t m_tNotAfter = 0;
    BIGNUM* m_pSerialNumber = nullptr;
    int m_nSignatureAlgorithm = 0;
    TspName m_subject;
    TspName m_issuer;
    std::vector<unsigned char> m_aSubjectDer;
    std::vector<unsigned char> m_aIssuerDer;
    std::vector<unsigned char> m_aSubjectKeyId;
    std::vector<unsigned char> m_aAuthorityKeyId;
    uint32_t m_dwKeyUsage = 0;
    std::vector<std::string> m_extendedKeyUsages;
    std::vector<std::string> m_policies;
    std::string m_szOcspAddress;
};

} // namespace QelTsp2Lib
