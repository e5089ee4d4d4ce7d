// The crypto library's CRL: an OpenSSL X509_CRL and the values the chain
// code reads again and again, parsed once when the CRL is attached.
#pragma once

#include "crypt2/CryptTypes.h"
#include "crypt2/X509Name.h"

#include <openssl/bn.h>
#include <openssl/x509.h>

#include <string>

namespace QelCrypt2Lib {

class X509Certificate;

// One revoked certificate: its revocation time and CRLReason (-1: none).
struct X509CrlEntry {
    X509CrlEntry() = default;
    // 102 "pRevoked=NULL" for null; 109 when the date does not convert.
    explicit X509CrlEntry(const X509_REVOKED* revoked);
    CryptTime revocationTime = 0;
    int reason = -1;
};

class X509Crl {
public:
    X509Crl();
    // action: X509Duplicate (0), X509TakeOver (1) or X509Share (2).
    X509Crl(X509_CRL* crl, int action);
    X509Crl(const unsigned char* der, int size);
    X509Crl(const X509Crl& other);
    X509Crl(X509Crl&& other) noexcept;
    X509Crl& operator=(X509Crl other) noexcept;
    virtual ~X509Crl();

    void Swap(X509Crl& other) noexcept;

    X509_CRL* GetX509Crl() const { return m_crl; }
    // One more reference for the caller; null for an empty object.
    X509_CRL* GetX509CrlRef() const;

    int GetVersion() const { return m_version; }
    CryptTime GetThisUpdate() const { return m_thisUpdate; }
    // 0 when the CRL has no nextUpdate.
    CryptTime GetNextUpdate() const { return m_nextUpdate; }
    int GetSignatureAlgorithm() const { return m_signatureNid; }
    const X509Name& GetIssuer() const { return m_issuer; }
    const ByteArray& GetIssuerRaw() const { return m_issuerRaw; }
    const ByteArray& GetAuthorityKeyId() const { return m_authorityKeyId; }
    const BIGNUM* GetCrlNumber() const { return m_crlNumber; }

    ByteArray Export() const;
    // Decimal; empty without a CRL number.
    std::string GetCrlNumberString() const;
    std::wstring GetIssuerString() const;

    // Whether the certificate is listed (removeFromCRL entries too); fills
    // the entry on a hit. 102 for a certificate without X509.
    bool FindEntry(const X509Certificate& cert, X509CrlEntry& entry) const;
    bool IsRevoked(const X509Certificate& cert) const;

    // Same DER encoding; an empty object equals nothing.
    bool Equals(const X509Crl& other) const;

private:
    void Parse();
    void ParseOrRelease();
    void ClearFields();

    X509_CRL* m_crl = nullptr;
    int m_version = 0;
    CryptTime m_thisUpdate = 0;
    CryptTime m_nextUpdate = 0;
    int m_signatureNid = 0;
    X509Name m_issuer;
    ByteArray m_issuerRaw;
    ByteArray m_authorityKeyId;
    BIGNUM* m_crlNumber = nullptr;
};

} // namespace QelCrypt2Lib
