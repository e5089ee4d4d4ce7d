#include "qelhttp/HttpCertificate.h"

#include "qelhttp/HttpException.h"

#include "common/PrivateKeyImport.h"

#include <openssl/crypto.h>
#include <openssl/pem.h>

#include <cstdio>
#include <fstream>

namespace QelHttp {
namespace {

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
        // The one bounded key reader, with no password: an encrypted key
        // is refused, never asked for on a terminal.
        // Read into one buffer of the file's size: no grown copy of the
        // key is left in freed memory.
        std::ifstream in(keyPath, std::ios::binary | std::ios::ate);
        const std::streamoff size = in ? static_cast<std::streamoff>(in.tellg()) : -1;
        std::string text(size > 0 ? static_cast<size_t>(size) : 0, '\0');
        EVP_PKEY* key = nullptr;
        if (size > 0 && in.seekg(0) && in.read(&text[0], size))
            qelstd::ReadPemPrivateKey(text.data(), text.size(), nullptr, &key);
        OPENSSL_cleanse(&text[0], text.size());
        if (key)
            result.m_key = Own(key);
        if (!result.m_key)
            throw HttpException(102, L"key file");
    }
    return result;
}

} // namespace QelHttp
