#include "crypt2/X509Crl.h"

#include "Asn1Time.h"
#include "Bytes.h"
#include "crypt2/CryptException.h"
#include "crypt2/X509Certificate.h"

#include <openssl/x509v3.h>

#include <utility>

namespace QelCrypt2Lib {

X509CrlEntry::X509CrlEntry(const X509_REVOKED* revoked)
{
    if (!revoked)
        ThrowCryptException(102, L"pRevoked=NULL");
    if (!ToCryptTime(X509_REVOKED_get0_revocationDate(revoked), revocationTime))
        ThrowCryptException(109, L"");
    int critical = 0;
    ASN1_ENUMERATED* code = static_cast<ASN1_ENUMERATED*>(
        X509_REVOKED_get_ext_d2i(revoked, NID_crl_reason, &critical, nullptr));
    if (code) {
        reason = static_cast<int>(ASN1_ENUMERATED_get(code));
        ASN1_ENUMERATED_free(code);
    }
}

X509Crl::X509Crl() = default;

X509Crl::X509Crl(X509_CRL* crl, int action)
{
    if (!crl)
        ThrowCryptException(102, L"pCrl=NULL");
    switch (action) {
    case X509Duplicate:
        m_crl = X509_CRL_dup(crl);
        if (!m_crl)
            ThrowCryptException(104, L"");
        break;
    case X509TakeOver:
        m_crl = crl;
        break;
    case X509Share:
        if (X509_CRL_up_ref(crl) != 1)
            ThrowCryptException(101, L"");
        m_crl = crl;
        break;
    default:
        ThrowCryptException(102, L"X509Crl::X509Crl: unknown action");
    }
    ParseOrRelease();
}

X509Crl::X509Crl(const unsigned char* der, int size)
{
    if (!der)
        ThrowCryptException(102, L"pCrl=NULL");
    if (size <= 0)
        ThrowCryptException(102, L"nSize<=0");
    const unsigned char* p = der;
    m_crl = d2i_X509_CRL(nullptr, &p, size);
    if (m_crl && p != der + size) {
        // Bytes after the CRL: not one CRL.
        X509_CRL_free(m_crl);
        m_crl = nullptr;
    }
    if (!m_crl)
        ThrowCryptException(109, L"");
    ParseOrRelease();
}

// A constructor that fails runs no destructor: release what it holds.
void X509Crl::ParseOrRelease()
{
    try {
        Parse();
    } catch (...) {
        ClearFields();
        X509_CRL_free(m_crl);
        m_crl = nullptr;
        throw;
    }
}

X509Crl::X509Crl(const X509Crl& other)
    : m_version(other.m_version), m_thisUpdate(other.m_thisUpdate), m_nextUpdate(other.m_nextUpdate),
      m_signatureNid(other.m_signatureNid), m_issuer(other.m_issuer), m_issuerRaw(other.m_issuerRaw),
      m_authorityKeyId(other.m_authorityKeyId)
{
    if (other.m_crl && (m_crl = X509_CRL_dup(other.m_crl)) == nullptr)
        ThrowCryptException(104, L"");
    if (other.m_crlNumber && (m_crlNumber = BN_dup(other.m_crlNumber)) == nullptr) {
        X509_CRL_free(m_crl);
        ThrowCryptException(104, L"");
    }
}

X509Crl::X509Crl(X509Crl&& other) noexcept
{
    Swap(other);
}

X509Crl& X509Crl::operator=(X509Crl other) noexcept
{
    Swap(other);
    return *this;
}

X509Crl::~X509Crl()
{
    ClearFields();
    X509_CRL_free(m_crl);
}

void X509Crl::Swap(X509Crl& other) noexcept
{
    std::swap(m_crl, other.m_crl);
    std::swap(m_version, other.m_version);
    std::swap(m_thisUpdate, other.m_thisUpdate);
    std::swap(m_nextUpdate, other.m_nextUpdate);
    std::swap(m_signatureNid, other.m_signatureNid);
    m_issuer.Swap(other.m_issuer);
    m_issuerRaw.swap(other.m_issuerRaw);
    m_authorityKeyId.swap(other.m_authorityKeyId);
    std::swap(m_crlNumber, other.m_crlNumber);
}

void X509Crl::ClearFields()
{
    BN_free(m_crlNumber);
    m_crlNumber = nullptr;
    m_version = 0;
    m_thisUpdate = 0;
    m_nextUpdate = 0;
    m_signatureNid = 0;
    m_issuer.Clear();
    m_issuerRaw.clear();
    m_authorityKeyId.clear();
}

void X509Crl::Parse()
{
    ClearFields();
    if (!m_crl)
        ThrowCryptException(102, L"pCrl=NULL");
    m_version = static_cast<int>(X509_CRL_get_version(m_crl));
    if (!ToCryptTime(X509_CRL_get0_lastUpdate(m_crl), m_thisUpdate))
        ThrowCryptException(109, L"");
    if (X509_CRL_get0_nextUpdate(m_crl) && !ToCryptTime(X509_CRL_get0_nextUpdate(m_crl), m_nextUpdate))
        ThrowCryptException(109, L"");
    const X509_ALGOR* algorithm = nullptr;
    X509_CRL_get0_signature(m_crl, nullptr, &algorithm);
    const ASN1_OBJECT* object = nullptr;
    if (algorithm)
        X509_ALGOR_get0(&object, nullptr, nullptr, algorithm);
    m_signatureNid = object ? OBJ_obj2nid(object) : NID_undef;
    if (m_signatureNid == NID_undef)
        ThrowCryptException(113, L"");
    const X509_NAME* issuer = X509_CRL_get_issuer(m_crl);
    if (!issuer)
        ThrowCryptException(109, L"pIssuerName=NULL");
    m_issuer = X509Name(issuer);
    ByteArray issuerRaw = DerBytes(issuer, i2d_X509_NAME);
    if (BytesSize(issuerRaw) == 0)
        ThrowCryptException(109, L"");
    m_issuerRaw = std::move(issuerRaw);
    const int akidIndex = X509_CRL_get_ext_by_NID(m_crl, NID_authority_key_identifier, -1);
    if (akidIndex >= 0) {
        AUTHORITY_KEYID* akid =
            static_cast<AUTHORITY_KEYID*>(X509V3_EXT_d2i(X509_CRL_get_ext(m_crl, akidIndex)));
        if (akid && akid->keyid)
            AssignBytes(m_authorityKeyId, ASN1_STRING_get0_data(akid->keyid),
                        static_cast<size_t>(ASN1_STRING_length(akid->keyid)));
        AUTHORITY_KEYID_free(akid);
    }
    int critical = 0;
    ASN1_INTEGER* number = static_cast<ASN1_INTEGER*>(X509_CRL_get_ext_d2i(m_crl, NID_crl_number, &critical, nullptr));
    if (number) {
        m_crlNumber = ASN1_INTEGER_to_BN(number, nullptr);
        ASN1_INTEGER_free(number);
        if (!m_crlNumber)
            ThrowCryptException(109, L"Parsing CRL number failed.");
    }
}

X509_CRL* X509Crl::GetX509CrlRef() const
{
    if (!m_crl || X509_CRL_up_ref(m_crl) != 1)
        return nullptr;
    return m_crl;
}

ByteArray X509Crl::Export() const
{
    if (!m_crl)
        return ByteArray();
    ByteArray out = DerBytes(m_crl, i2d_X509_CRL);
    if (BytesSize(out) == 0)
        ThrowCryptException(108, L"");
    return out;
}

std::string X509Crl::GetCrlNumberString() const
{
    if (!m_crlNumber)
        return {};
    char* text = BN_bn2dec(m_crlNumber);
    if (!text)
        ThrowCryptException(109, L"BN_bn2dec() failed");
    const std::string out(text);
    OPENSSL_free(text);
    return out;
}

std::wstring X509Crl::GetIssuerString() const
{
    if (!m_crl || m_issuerRaw.empty())
        return {};
    return X509Name::Print(X509_CRL_get_issuer(m_crl), kNamePrintFlags);
}

bool X509Crl::FindEntry(const X509Certificate& cert, X509CrlEntry& entry) const
{
    if (!cert.GetX509())
        ThrowCryptException(102, L"cert.GetX509()=NULL");
    if (!m_crl)
        return false;
    X509_REVOKED* revoked = nullptr;
    // 1 listed, 2 listed as removeFromCRL: both are hits.
    if (X509_CRL_get0_by_cert(m_crl, &revoked, cert.GetX509()) == 0 || !revoked)
        return false;
    entry = X509CrlEntry(revoked);
    return true;
}

bool X509Crl::IsRevoked(const X509Certificate& cert) const
{
    if (!cert.GetX509())
        ThrowCryptException(102, L"cert.GetX509()=NULL");
    X509_REVOKED* revoked = nullptr;
    return m_crl && X509_CRL_get0_by_cert(m_crl, &revoked, cert.GetX509()) != 0;
}

bool X509Crl::Equals(const X509Crl& other) const
{
    // The encodings themselves: OpenSSL's match compares a digest cached
    // only when a CRL was decoded, so two CRLs built in memory would match.
    return m_crl && other.m_crl && (m_crl == other.m_crl || Export() == other.Export());
}

} // namespace QelCrypt2Lib
