/*
 * Holds one counted reference to an RSA or EC private key, shared in by SetKey or read from PEM or
 * PFX data. Both imports check their arguments, drop the held key, convert the password and give
 * the reader's outcome to Take, which keeps the key or reports one of the caller's codes. The code
 * counts on Fail not returning.
 */
#include "common/ClientKeyView.h"

#include "common/KeyParts.h"
#include "common/PrivateKeyImport.h"

namespace qelstd {

namespace {

// Goes by the base id, so an RSA-PSS key, which has an id of its own, is refused.
bool Accepted(const EVP_PKEY* key)
{
    return key && (EVP_PKEY_get_base_id(key) == EVP_PKEY_RSA || EVP_PKEY_get_base_id(key) == EVP_PKEY_EC);
}

} // namespace

ClientKeyView::ClientKeyView(const wchar_t* className, const Codes& codes) : m_className(className), m_codes(codes) {}

ClientKeyView::ClientKeyView(const ClientKeyView& other) : m_className(other.m_className), m_codes(other.m_codes)
{
    SetKey(other.m_pKey);
}

ClientKeyView& ClientKeyView::operator=(const ClientKeyView& other)
{
    // Only the key is assigned; the class name and codes stay those the target was built with.
    if (this != &other)
        SetKey(other.m_pKey);
    return *this;
}

ClientKeyView::~ClientKeyView()
{
    Reset();
}

void ClientKeyView::Reset()
{
    EVP_PKEY_free(m_pKey);
    m_pKey = nullptr;
}

void ClientKeyView::SetKey(EVP_PKEY* key)
{
    // Without this test, Reset could free the very key about to be referenced.
    if (key == m_pKey)
        return;
    Reset();
    // The caller keeps its own reference. A refused key leaves the view empty, as the old one is
    // already gone.
    if (Accepted(key) && EVP_PKEY_up_ref(key) == 1)
        m_pKey = key;
}

// Takes over the caller's reference to `key`, without raising the count.
void ClientKeyView::Take(int result, EVP_PKEY* key)
{
    const auto outcome = static_cast<KeyImportResult>(result);
    if (outcome == KeyImportResult::NoReader)
        Fail(m_codes.noReader, m_className + L" - pBioKey=NULL");
    if (outcome == KeyImportResult::TooCostly)
        Fail(m_codes.parseFailure, m_className + L" - key derivation too costly");
    if (outcome != KeyImportResult::Ok) {
        const int code = outcome == KeyImportResult::NotPkcs12       ? m_codes.notPkcs12
                         : outcome == KeyImportResult::WrongPassword ? m_codes.wrongPassword
                         : outcome == KeyImportResult::NoKey         ? m_codes.noKey
                                                                     : m_codes.parseFailure;
        Fail(code, L"");
    }
    if (!Accepted(key)) {
        // Freed before Fail, since nobody else holds the key by then.
        EVP_PKEY_free(key);
        Fail(m_codes.noKey, L"");
    }
    m_pKey = key;
}

// The result may point into `storage`, so the caller keeps that alive until the reader is done.
const char* ClientKeyView::Password(const wchar_t* password, std::string& storage) const
{
    const char* ascii = nullptr;
    if (!AsciiPassword(password, storage, ascii))
        Fail(m_codes.badPassword, L"");
    return ascii;
}

void ClientKeyView::ImportPem(const char* pem, const wchar_t* password)
{
    if (!pem)
        Fail(m_codes.badParameter, m_className + L" - pszKey=NULL");
    if (!*pem)
        Fail(m_codes.badParameter, m_className + L" - nKeyLength=0");
    // From here on a failure leaves the view empty; a bad argument above leaves the old key in
    // place.
    Reset();
    std::string storage;
    const char* ascii = Password(password, storage);
    EVP_PKEY* key = nullptr;
    const KeyImportResult result = ReadPemPrivateKey(pem, ascii, &key);
    Take(static_cast<int>(result), key);
}

void ClientKeyView::ImportPfx(const unsigned char* data, long size, const wchar_t* password)
{
    if (!data)
        Fail(m_codes.badParameter, m_className + L" - pData=NULL");
    if (size <= 0)
        Fail(m_codes.badParameter, m_className + L" - nSize<=0");
    Reset();
    std::string storage;
    const char* ascii = Password(password, storage);
    EVP_PKEY* key = nullptr;
    const KeyImportResult result = ReadPfxPrivateKey(data, size, ascii, &key);
    Take(static_cast<int>(result), key);
}

int ClientKeyView::GetKeyParts() const
{
    return KeyParts(m_pKey);
}

} // namespace qelstd
