#include "qelhttp/HttpCertificate.h"

#include "qelhttp/HttpException.h"

#include <platform/PrivateKeyDecoding.h>
#include <platform/RegularFile.h>
#include <platform/SecureWipe.h>

#include <openssl/pem.h>

#include <cstdio>

namespace QelHttp {
namespace {

// A PEM key file is a few kilobytes.
constexpr size_t kKeyFileLimit = 64 * 1024;

std::shared_ptr<X509> Own(X509* certificate)
{
    return std::shared_ptr<X509>(certificate, X509_free);
}

std::shared_ptr<EVP_PKEY> Own(EVP_PKEY* key)
{
    return std::shared_ptr<EVP_PKEY>(key, EVP_PKEY_free);
}

} // namespace

HttpCertificate::HttpCertificate(X509* certificate, EVP_PKEY* privateKey)
{
    if (certificate && X509_up_ref(certificate) == 1)
        m_certificate = Own(certificate);
    if (privateKey && EVP_PKEY_up_ref(privateKey) == 1)
        m_key = Own(privateKey);
}

HttpCertificate HttpCertificate::FromPemFiles(const std::string& certificatePath, const std::string& keyPath)
{
    HttpCertificate result;
    if (FILE* f = std::fopen(certificatePath.c_str(), "rb")) {
        result.m_certificate = Own(PEM_read_X509(f, nullptr, nullptr, nullptr));
        std::fclose(f);
    }
    if (!result.m_certificate)
        throw HttpException(102, L"certificate file");
    if (!keyPath.empty()) {
        // The key file as the software keys read theirs: bounded, opened
        // without blocking, read and decoded in buffers wiped before they
        // go (OpenSSL's reader leaves copies of the key in memory given
        // back). An encrypted key is refused, never asked for on a terminal.
        qelwin::WipedText pem;
        if (qelwin::ReadWholeFile(keyPath, kKeyFileLimit, pem.text) == 0)
            if (EVP_PKEY* key = qelwin::DecodePrivateKeyPem(pem.text.data(), pem.text.size()))
                result.m_key = Own(key);
        if (!result.m_key)
            throw HttpException(102, L"key file");
    }
    return result;
}

} // namespace QelHttp
