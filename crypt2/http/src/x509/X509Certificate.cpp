#include "http/x509/X509Certificate.h"

#include "http/HttpClientException.h"

#include <common/DerEncode.h>

#include <openssl/err.h>

namespace QelHttpClientLib {

X509Certificate::X509Certificate(const unsigned char* der, long size)
{
    if (!der)
        ThrowHttpClientException(102, L"pCert=NULL");
    if (size <= 0)
        ThrowHttpClientException(102, L"nSize<=0");
    const unsigned char* p = der;
    X509* cert = d2i_X509(nullptr, &p, size);
    if (!cert) {
        ERR_clear_error();
        ThrowHttpClientException(111);
    }
    if (const int code = Adopt(cert))
        ThrowHttpClientException(code);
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
    m_fields = other.m_fields;
    return *this;
}

X509Certificate::~X509Certificate() = default;

void X509Certificate::Reset()
{
    ResetView();
    m_pKey.reset();
}

std::vector<unsigned char> X509Certificate::Export() const
{
    if (!m_pX509)
        return {};
    std::vector<unsigned char> out = qelstd::DerEncode(m_pX509, i2d_X509);
    if (out.empty())
        ThrowHttpClientException(110);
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
