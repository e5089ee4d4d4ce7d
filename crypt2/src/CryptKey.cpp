/*
 * Loads a private or public key from PEM, PFX or a certificate into one owned EVP_PKEY reference,
 * and releases it again. Every import checks its arguments, frees the old key, loads the new one
 * and then checks that it belongs to the family of the derived class. FromEvpPkey goes the other
 * way and picks the derived class from the key.
 */
#include "crypt2/CryptKey.h"

#include "KeyImport.h"
#include "crypt2/CryptException.h"
#include "crypt2/CryptKeyEC.h"
#include "crypt2/CryptKeyRSA.h"
#include "crypt2/X509Certificate.h"

#include <platform/RsaPublicKeyFromParts.h>

#include <openssl/core_names.h>
#include <openssl/param_build.h>
#include <openssl/x509.h>

#include <cstring>

namespace QelCrypt2Lib {

namespace {

const char* CheckedKeyText(const char* key)
{
    if (!key)
        ThrowCryptException(102, L"CryptKey - pszKey=NULL");
    if (*key == '\0')
        ThrowCryptException(102, L"CryptKey - nKeyLength=0");
    return key;
}

// Keeps the length within int, the type in which ImportPem takes its size; it expects text that
// CheckedKeyText has passed.
int KeyTextSize(const char* key)
{
    const size_t length = std::strlen(key);
    if (length > 0x7FFFFFFF)
        ThrowCryptException(102, L"CryptKey - nSize<=0");
    return static_cast<int>(length);
}

// A key holding only the modulus and public exponent of an RSA key.
EVP_PKEY* RsaPublicOnly(EVP_PKEY* source)
{
    if (!source || EVP_PKEY_get_base_id(source) != EVP_PKEY_RSA)
        return nullptr;
    BIGNUM* n = nullptr;
    BIGNUM* e = nullptr;
    EVP_PKEY* result = nullptr;
    if (EVP_PKEY_get_bn_param(source, OSSL_PKEY_PARAM_RSA_N, &n) == 1 &&
        EVP_PKEY_get_bn_param(source, OSSL_PKEY_PARAM_RSA_E, &e) == 1)
        result = qelwin::RsaPublicKeyFromNumbers(n, e);
    // BN_free accepts null, so this also cleans up when only the modulus could be read.
    BN_free(n);
    BN_free(e);
    return result;
}

} // namespace

CryptKey::~CryptKey() = default;

void CryptKey::ImportPem(const void* data, int size, const char* password)
{
    if (!data)
        ThrowCryptException(102, L"CryptKey - pData=NULL");
    if (size <= 0)
        ThrowCryptException(102, L"CryptKey - nSize<=0");
    // Bad arguments above leave the old key in place, but from here on a failed read leaves the
    // object without a key.
    Free();
    m_key = ReadPemPrivateKey(data, size, password);
    RequireFamily();
}

void CryptKey::ImportPem(const void* data, int size, const wchar_t* password)
{
    // A named local, so the narrowed password outlives the call that uses its pointer.
    const NarrowPassword narrow(password);
    ImportPem(data, size, narrow.Get());
}

void CryptKey::ImportPem(const char* key, const char* password)
{
    CheckedKeyText(key);
    ImportPem(static_cast<const void*>(key), KeyTextSize(key), password);
}

void CryptKey::ImportPem(const char* key, const wchar_t* password)
{
    CheckedKeyText(key);
    ImportPem(static_cast<const void*>(key), KeyTextSize(key), password);
}

void CryptKey::ImportPfx(const void* data, int size, const char* password)
{
    if (!data)
        ThrowCryptException(102, L"CryptKey - pData=NULL");
    if (size <= 0)
        ThrowCryptException(102, L"CryptKey - nSize<=0");
    Free();
    m_key = ReadPfxPrivateKey(data, size, password);
    RequireFamily();
}

void CryptKey::ImportPfx(const void* data, int size, const wchar_t* password)
{
    const NarrowPassword narrow(password);
    ImportPfx(data, size, narrow.Get());
}

void CryptKey::ImportFromCertificate(const X509Certificate& cert, int kind)
{
    X509* x509 = cert.GetX509();
    if (!x509)
        ThrowCryptException(102, L"CryptKey - cert.GetX509()=NULL");
    Free();
    switch (kind) {
    case KeyRsaPublic:
    case KeyEcPublic:
        m_key = X509_get_pubkey(x509);
        break;
    case KeyRsaPrivate:
    case KeyEcPrivate:
        // An attached key is shared by reference count, not duplicated. Without one, KeyRsaPrivate
        // falls back to a key with only the public numbers, whereas KeyEcPrivate stays null and
        // ends in error 107.
        if (const CryptKey* attached = cert.GetPrivateKey())
            m_key = UpRef(attached->GetEvpPkey());
        else if (kind == KeyRsaPrivate)
            m_key = RsaPublicOnly(X509_get0_pubkey(x509));
        break;
    default:
        ThrowCryptException(102, L"CryptKey - eKeyType");
    }
    if (!m_key)
        ThrowCryptException(107, L"");
    RequireFamily();
}

// EVP_PKEY_NONE as the family accepts any key. A mismatched key is freed before the throw, so the
// object never keeps one.
void CryptKey::RequireFamily()
{
    if (m_family != EVP_PKEY_NONE && EVP_PKEY_get_base_id(m_key) != m_family) {
        Free();
        ThrowCryptException(107, L"");
    }
}

// Resetting the pointer makes repeated calls harmless.
void CryptKey::Free()
{
    if (m_key) {
        EVP_PKEY_free(m_key);
        m_key = nullptr;
    }
}

// The result is a further reference to the same key and needs its own EVP_PKEY_free.
EVP_PKEY* CryptKey::UpRef(EVP_PKEY* key)
{
    if (!key || EVP_PKEY_up_ref(key) != 1)
        return nullptr;
    return key;
}

// The new object takes its own reference, so the caller keeps and must still free the one passed
// in, and must also delete the object.
CryptKey* CryptKey::FromEvpPkey(EVP_PKEY* key)
{
    if (!key)
        return nullptr;
    switch (EVP_PKEY_get_base_id(key)) {
    case EVP_PKEY_RSA:
        return new CryptKeyRSA(key);
    case EVP_PKEY_EC:
        return new CryptKeyEC(key);
    default:
        return nullptr;
    }
}

} // namespace QelCrypt2Lib
