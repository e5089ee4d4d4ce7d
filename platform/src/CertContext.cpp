/*
 * Parses a DER certificate once with OpenSSL and keeps the parts callers ask for as plain byte
 * strings. FromDer builds the Parsed record; the accessors hand out references into it, so these
 * last only as long as a context holds the record. The comparisons work on the encoded bytes and
 * need no OpenSSL object.
 */
#include "platform/CertContext.h"

#include <openssl/evp.h>
#include <openssl/x509.h>

#include "platform/LastError.h"
#include "platform/WinErrorStorage.h"

namespace qelwin {

struct CertContext::Parsed {
    CertBytes encoded;
    CertBytes sha1;
    CertBytes subject;
    CertBytes issuer;
    CertBytes publicKeyInfo;
    // The number's bytes, most significant first, without tag, length or padding: DER 02 02 00 80
    // is kept as the one byte 80.
    CertBytes serial;
};

namespace {

// Encodes in two passes: the first, without a buffer, gives the size, the second writes. A null
// object or a failed encoding gives no bytes.
template <typename T, int (*Encode)(const T*, unsigned char**)>
CertBytes DerOf(const T* object)
{
    int size = object ? Encode(object, nullptr) : -1;
    if (size <= 0)
        return CertBytes();
    CertBytes der(static_cast<size_t>(size));
    // The encoder moves this pointer past what it wrote, so it gets a copy of the buffer's
    // address.
    unsigned char* out = der.data();
    Encode(object, &out);
    return der;
}

int EncodeName(const X509_NAME* name, unsigned char** out)
{
    return i2d_X509_NAME(name, out);
}

int EncodePublicKey(const X509_PUBKEY* key, unsigned char** out)
{
    return i2d_X509_PUBKEY(key, out);
}

} // namespace

bool CertKeyProvInfo::operator==(const CertKeyProvInfo& other) const
{
    return containerName == other.containerName && providerName == other.providerName &&
           providerType == other.providerType && flags == other.flags && keySpec == other.keySpec;
}

CertContext::CertContext(std::shared_ptr<const Parsed> parsed) : m_parsed(std::move(parsed)) {}

std::optional<CertContext> CertContext::FromDer(const CertBytes& der)
{
    const unsigned char* in = der.data();
    X509* cert = der.empty() ? nullptr : d2i_X509(nullptr, &in, static_cast<long>(der.size()));
    // d2i_X509 moves `in` to the certificate's end, so a single byte after it makes the input
    // refused.
    if (!cert || in != der.data() + der.size()) {
        X509_free(cert);
        SetLastError(static_cast<uint32_t>(CRYPT_E_ASN1_BADTAG));
        return std::nullopt;
    }
    auto parsed = std::make_shared<Parsed>();
    parsed->encoded = der;
    parsed->sha1.resize(20);
    unsigned int size = 0;
    EVP_Digest(der.data(), der.size(), parsed->sha1.data(), &size, EVP_sha1(), nullptr);
    // The names, key and serial number read here belong to `cert` and must be copied before
    // X509_free.
    parsed->subject = DerOf<X509_NAME, EncodeName>(X509_get_subject_name(cert));
    parsed->issuer = DerOf<X509_NAME, EncodeName>(X509_get_issuer_name(cert));
    parsed->publicKeyInfo = DerOf<X509_PUBKEY, EncodePublicKey>(X509_get_X509_PUBKEY(cert));
    const ASN1_INTEGER* serial = X509_get0_serialNumber(cert);
    parsed->serial.assign(ASN1_STRING_get0_data(serial), ASN1_STRING_get0_data(serial) + ASN1_STRING_length(serial));
    X509_free(cert);
    if (size != 20 || parsed->subject.empty() || parsed->issuer.empty() || parsed->publicKeyInfo.empty()) {
        SetLastError(static_cast<uint32_t>(CRYPT_E_ASN1_BADTAG));
        return std::nullopt;
    }
    return CertContext(std::move(parsed));
}

const CertBytes& CertContext::Encoded() const
{
    return m_parsed->encoded;
}

const CertBytes& CertContext::Sha1Hash() const
{
    return m_parsed->sha1;
}

// Two digits a byte, high half first: 20 bytes give the 40 characters that name the store's files.
std::string CertContext::Thumbprint() const
{
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    for (uint8_t byte : m_parsed->sha1) {
        text += digits[byte >> 4];
        text += digits[byte & 15];
    }
    return text;
}

const CertBytes& CertContext::SubjectName() const
{
    return m_parsed->subject;
}

const CertBytes& CertContext::IssuerName() const
{
    return m_parsed->issuer;
}

const CertBytes& CertContext::PublicKeyInfo() const
{
    return m_parsed->publicKeyInfo;
}

const CertBytes& CertContext::SerialNumber() const
{
    return m_parsed->serial;
}

bool CertCompareCertificateName(const CertBytes& first, const CertBytes& second)
{
    return first == second;
}

bool CertCompareCertificate(const CertContext& first, const CertContext& second)
{
    return first.IssuerName() == second.IssuerName() && first.SerialNumber() == second.SerialNumber();
}

} // namespace qelwin
