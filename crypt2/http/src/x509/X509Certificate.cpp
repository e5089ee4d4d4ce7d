#include "http/x509/X509Certificate.h"

#include "http/HttpClientException.h"

#include <common/DerBytes.h>
#include <common/QelTsResp.h>

#include <openssl/err.h>
#include <openssl/x509v3.h>

namespace QelHttpClientLib {

X509Certificate::X509Certificate(const unsigned char* der, long size)
{
    if (!der)
        ThrowHttpClientException(102, L"pCert=NULL");
    if (size <= 0)
        ThrowHttpClientException(102, L"nSize<=0");
    const unsigned char* p = der;
    m_pX509 = d2i_X509(nullptr, &p, size);
    if (!m_pX509) {
        ERR_clear_error();
        ThrowHttpClientException(111);
    }
    try {
        Parse();
    } catch (...) {
        Reset();
        throw;
    }
}

X509Certificate::X509Certificate(const X509Certificate& other)
{
    *this = other;
}

X509Certificate& X509Certificate::operator=(const X509Certificate& other)
{
    if (this == &other)
        return *this;
    Reset();
    m_pX509 = other.m_pX509 ? X509_dup(other.m_pX509) : nullptr;
    if (other.m_pKey)
        m_pKey.reset(new HttpClientKey(*other.m_pKey));
    m_nVersion = other.m_nVersion;
    m_tNotBefore = other.m_tNotBefore;
    m_tNotAfter = other.m_tNotAfter;
    m_pSerialNumber = other.m_pSerialNumber ? BN_dup(other.m_pSerialNumber) : nullptr;
    m_nSignatureAlgorithm = other.m_nSignatureAlgorithm;
    m_aSubjectDer = other.m_aSubjectDer;
    m_aIssuerDer = other.m_aIssuerDer;
    m_aSubjectKeyId = other.m_aSubjectKeyId;
    m_aAuthorityKeyId = other.m_aAuthorityKeyId;
    m_extendedKeyUsages = other.m_extendedKeyUsages;
    return *this;
}

X509Certificate::~X509Certificate()
{
    Reset();
}

void X509Certificate::Reset()
{
    X509_free(m_pX509);
    m_pX509 = nullptr;
    m_pKey.reset();
    BN_free(m_pSerialNumber);
    m_pSerialNumber = nullptr;
    m_nVersion = 0;
    m_tNotBefore = m_tNotAfter = 0;
    m_nSignatureAlgorithm = 0;
    m_aSubjectDer.clear();
    m_aIssuerDer.clear();
    m_aSubjectKeyId.clear();
    m_aAuthorityKeyId.clear();
    m_extendedKeyUsages.clear();
}

void X509Certificate::Parse()
{
    m_nVersion = static_cast<int>(X509_get_version(m_pX509));
    m_tNotBefore = Asn1TimeToTime(X509_get0_notBefore(m_pX509));
    m_tNotAfter = Asn1TimeToTime(X509_get0_notAfter(m_pX509));
    if (m_tNotBefore == -1 || m_tNotAfter == -1)
        ThrowHttpClientException(111);
    m_pSerialNumber = ASN1_INTEGER_to_BN(X509_get0_serialNumber(m_pX509), nullptr);
    if (!m_pSerialNumber)
        ThrowHttpClientException(111);
    m_nSignatureAlgorithm = X509_get_signature_nid(m_pX509);
    if (m_nSignatureAlgorithm == NID_undef)
        ThrowHttpClientException(109);
    m_aSubjectDer = qelstd::NameDer(X509_get_subject_name(m_pX509));
    m_aIssuerDer = qelstd::NameDer(X509_get_issuer_name(m_pX509));
    if (m_aSubjectDer.empty() || m_aIssuerDer.empty())
        ThrowHttpClientException(111);
    int critical = 0;
    if (auto* skid = static_cast<ASN1_OCTET_STRING*>(X509_get_ext_d2i(m_pX509, NID_subject_key_identifier, &critical, nullptr))) {
        m_aSubjectKeyId = qelstd::StringBytes(skid);
        ASN1_OCTET_STRING_free(skid);
    }
    if (auto* akid = static_cast<AUTHORITY_KEYID*>(X509_get_ext_d2i(m_pX509, NID_authority_key_identifier, &critical, nullptr))) {
        m_aAuthorityKeyId = qelstd::StringBytes(akid->keyid);
        AUTHORITY_KEYID_free(akid);
    }
    if (auto* eku = static_cast<EXTENDED_KEY_USAGE*>(X509_get_ext_d2i(m_pX509, NID_ext_key_usage, &critical, nullptr))) {
        for (int i = 0; i < sk_ASN1_OBJECT_num(eku); ++i) {
            char text[128];
            const int n = OBJ_obj2txt(text, sizeof text, sk_ASN1_OBJECT_value(eku, i), 1);
            if (n > 0 && n < static_cast<int>(sizeof text))
                m_extendedKeyUsages.emplace_back(text, static_cast<size_t>(n));
        }
        EXTENDED_KEY_USAGE_free(eku);
    }
    ERR_clear_error();
}

std::vector<unsigned char> X509Certificate::Export() const
{
    if (!m_pX509)
        return {};
    unsigned char* der = nullptr;
    const int length = i2d_X509(m_pX509, &der);
    if (length <= 0)
        ThrowHttpClientException(110);
    std::vector<unsigned char> out(der, der + length);
    OPENSSL_free(der);
    return out;
}

std::vector<unsigned char> X509Certificate::GetSubjectPublicKeyInfo() const
{
    if (!m_pX509)
        ThrowHttpClientException(102);
    X509_PUBKEY* key = X509_get_X509_PUBKEY(m_pX509);
    const int length = key ? i2d_X509_PUBKEY(key, nullptr) : -1;
    std::vector<unsigned char> out(length > 0 ? static_cast<size_t>(length) : 0);
    unsigned char* p = out.data();
    if (length <= 0 || i2d_X509_PUBKEY(key, &p) != length)
        ThrowHttpClientException(139);
    return out;
}

} // namespace QelHttpClientLib
