#include "http/x509/HttpClientKey.h"

#include "http/HttpClientException.h"

#include <common/KeyParts.h>

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>

#include <cstring>
#include <string>

namespace QelHttpClientLib {

namespace {

bool Accepted(const EVP_PKEY* key)
{
    return key && (EVP_PKEY_get_base_id(key) == EVP_PKEY_RSA || EVP_PKEY_get_base_id(key) == EVP_PKEY_EC);
}

// The password as ASCII; null for a null password; 127 when it does not convert.
const char* AsciiPassword(const wchar_t* password, std::string& storage)
{
    if (!password)
        return nullptr;
    const std::wstring wide(password);
    for (wchar_t c : wide)
        if (c < 0 || c > 0x7F)
            ThrowHttpClientException(127, L"HttpClientKey - password");
    storage.assign(wide.begin(), wide.end());
    return storage.c_str();
}

// A wrong password shows as a failed decryption somewhere in the queue: in
// the PEM reader, in EVP or in the provider that ran the cipher. The queue is
// emptied.
bool BadDecryptQueued()
{
    bool bad = false;
    for (unsigned long e; (e = ERR_get_error()) != 0;) {
        const int lib = ERR_GET_LIB(e);
        const int reason = ERR_GET_REASON(e);
        bad = bad || (lib == ERR_LIB_PEM && reason == PEM_R_BAD_DECRYPT) ||
              (lib == ERR_LIB_EVP && reason == EVP_R_BAD_DECRYPT) || (lib == ERR_LIB_PROV && reason == 100);
    }
    return bad;
}

} // namespace

HttpClientKey::HttpClientKey(const HttpClientKey& other)
{
    SetKey(other.m_pKey);
}

HttpClientKey& HttpClientKey::operator=(const HttpClientKey& other)
{
    if (this != &other)
        SetKey(other.m_pKey);
    return *this;
}

HttpClientKey::~HttpClientKey()
{
    Reset();
}

void HttpClientKey::Reset()
{
    EVP_PKEY_free(m_pKey);
    m_pKey = nullptr;
}

void HttpClientKey::SetKey(EVP_PKEY* key)
{
    Reset();
    if (Accepted(key) && EVP_PKEY_up_ref(key) == 1)
        m_pKey = key;
}

void HttpClientKey::ImportPem(const char* pem, const wchar_t* password)
{
    if (!pem)
        ThrowHttpClientException(102, L"HttpClientKey - pszKey=NULL");
    if (!*pem)
        ThrowHttpClientException(102, L"HttpClientKey - nKeyLength=0");
    Reset();
    std::string storage;
    const char* pass = AsciiPassword(password, storage);
    BIO* bio = BIO_new_mem_buf(pem, static_cast<int>(std::strlen(pem)));
    if (!bio)
        ThrowHttpClientException(104, L"HttpClientKey - pBioKey=NULL");
    ERR_clear_error();
    EVP_PKEY* key = PEM_read_bio_PrivateKey(bio, nullptr, nullptr, const_cast<char*>(pass ? pass : ""));
    BIO_free(bio);
    if (!key)
        ThrowHttpClientException(BadDecryptQueued() ? 128 : 112);
    if (!Accepted(key)) {
        EVP_PKEY_free(key);
        ThrowHttpClientException(112);
    }
    m_pKey = key;
}

void HttpClientKey::ImportPfx(const unsigned char* data, long size, const wchar_t* password)
{
    if (!data)
        ThrowHttpClientException(102, L"HttpClientKey - pData=NULL");
    if (size <= 0)
        ThrowHttpClientException(102, L"HttpClientKey - nSize<=0");
    Reset();
    std::string storage;
    const char* pass = AsciiPassword(password, storage);
    const unsigned char* p = data;
    PKCS12* pkcs12 = d2i_PKCS12(nullptr, &p, size);
    if (!pkcs12) {
        ERR_clear_error();
        ThrowHttpClientException(126);
    }
    EVP_PKEY* key = nullptr;
    X509* cert = nullptr;
    const int ok = PKCS12_parse(pkcs12, pass, &key, &cert, nullptr);
    PKCS12_free(pkcs12);
    X509_free(cert);
    if (ok != 1) {
        const unsigned long error = ERR_peek_last_error();
        ERR_clear_error();
        ThrowHttpClientException(ERR_GET_REASON(error) == PKCS12_R_MAC_VERIFY_FAILURE ? 128 : 129);
    }
    if (!Accepted(key)) {
        EVP_PKEY_free(key);
        ThrowHttpClientException(112);
    }
    m_pKey = key;
}

int HttpClientKey::GetKeyParts() const
{
    return qelstd::KeyParts(m_pKey);
}

} // namespace QelHttpClientLib
