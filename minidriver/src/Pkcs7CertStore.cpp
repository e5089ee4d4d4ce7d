#include "Pkcs7CertStore.h"

#include <openssl/cms.h>
#include <openssl/err.h>
#include <openssl/x509.h>

#include "MinidriverErrors.h"
#include "common/QelLog.h"
#include "platform/WinError.h"

namespace TarnelMinidriver {
namespace {

struct CertStackFree {
    void operator()(STACK_OF(X509) * stack) const { sk_X509_pop_free(stack, X509_free); }
};
using CertStack = std::unique_ptr<STACK_OF(X509), CertStackFree>;

std::vector<uint8_t> DerOf(X509* certificate)
{
    const int length = i2d_X509(certificate, nullptr);
    if (length <= 0)
        ThrowScardError(qelwin::SCARD_E_UNEXPECTED, "i2d_X509 failed");
    std::vector<uint8_t> der(static_cast<size_t>(length));
    unsigned char* out = der.data();
    if (i2d_X509(certificate, &out) != length)
        ThrowScardError(qelwin::SCARD_E_UNEXPECTED, "i2d_X509 failed");
    return der;
}

} // namespace

void Pkcs7CertStore::CmsFree::operator()(CMS_ContentInfo* cms) const
{
    CMS_ContentInfo_free(cms);
}

Pkcs7CertStore::Pkcs7CertStore() = default;
Pkcs7CertStore::~Pkcs7CertStore() = default;

void Pkcs7CertStore::EnsureCreated()
{
    if (cms_)
        return;
    std::unique_ptr<CMS_ContentInfo, CmsFree> cms(CMS_ContentInfo_new());
    if (!cms)
        ThrowScardError(qelwin::SCARD_E_NO_MEMORY, "CMS_ContentInfo_new failed");
    if (CMS_SignedData_init(cms.get()) != 1)
        ThrowScardError(qelwin::SCARD_E_NO_MEMORY, "CMS_SignedData_init failed");
    cms_ = std::move(cms);
}

void Pkcs7CertStore::AddCert(const uint8_t* der, size_t length)
{
    const unsigned char* in = der;
    std::unique_ptr<X509, decltype(&X509_free)> certificate(
        der != nullptr ? d2i_X509(nullptr, &in, static_cast<long>(length)) : nullptr, X509_free);
    if (!certificate)
        ThrowScardError(qelwin::SCARD_E_UNEXPECTED, "failed to parse cert from DER");
    EnsureCreated();
    const std::vector<uint8_t> added = DerOf(certificate.get());
    for (size_t i = 0; i < Count(); ++i) {
        if (CertAt(i) == added) {
            QelLog::LogInfo() << "cert already present, ignore";
            return;
        }
    }
    if (CMS_add1_cert(cms_.get(), certificate.get()) != 1)
        ThrowMinidriverError(MinidriverException::CauseScard, static_cast<uint32_t>(qelwin::SCARD_E_UNEXPECTED),
                             "Failed to add cert to PKCS7, OpenSSL error ",
                             static_cast<long long>(ERR_get_error()));
}

void Pkcs7CertStore::RemoveCertAt(size_t index)
{
    if (!cms_)
        ThrowScardError(qelwin::SCARD_E_UNEXPECTED, "Tried to delete cert from uninitialized store");
    std::vector<std::vector<uint8_t>> kept;
    for (size_t i = 0; i < Count(); ++i)
        if (i != index)
            kept.push_back(CertAt(i));
    cms_.reset();
    EnsureCreated();
    for (const auto& der : kept)
        AddCert(der.data(), der.size());
}

std::vector<uint8_t> Pkcs7CertStore::Serialize()
{
    EnsureCreated();
    const int length = i2d_CMS_ContentInfo(cms_.get(), nullptr);
    if (length <= 0)
        ThrowScardError(qelwin::SCARD_E_UNEXPECTED, "i2d_CMS_ContentInfo failed");
    std::vector<uint8_t> der(static_cast<size_t>(length));
    unsigned char* out = der.data();
    i2d_CMS_ContentInfo(cms_.get(), &out);
    return der;
}

void Pkcs7CertStore::LoadFromDer(const uint8_t* der, size_t length)
{
    const unsigned char* in = der;
    std::unique_ptr<CMS_ContentInfo, CmsFree> cms(
        der != nullptr ? d2i_CMS_ContentInfo(nullptr, &in, static_cast<long>(length)) : nullptr);
    if (!cms)
        ThrowScardError(qelwin::SCARD_E_INVALID_PARAMETER, "Failed to decode CMS");
    cms_ = std::move(cms);
}

size_t Pkcs7CertStore::Count() const
{
    if (!cms_)
        return 0;
    CertStack certificates(CMS_get1_certs(cms_.get()));
    return certificates ? static_cast<size_t>(sk_X509_num(certificates.get())) : 0;
}

std::vector<uint8_t> Pkcs7CertStore::CertAt(size_t index) const
{
    CertStack certificates(cms_ ? CMS_get1_certs(cms_.get()) : nullptr);
    if (!certificates || index >= static_cast<size_t>(sk_X509_num(certificates.get())))
        ThrowScardError(qelwin::SCARD_E_UNEXPECTED, "i2d_X509 failed");
    return DerOf(sk_X509_value(certificates.get(), static_cast<int>(index)));
}

} // namespace TarnelMinidriver
