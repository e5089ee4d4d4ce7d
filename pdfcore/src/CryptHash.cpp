/*
 * Computes a message digest through OpenSSL's EVP interface, holding one fetched digest and one
 * context for the object's life. Data goes in through any number of Update calls, Finish yields
 * the hash, and Reset must come before the same object hashes further data. Failures surface as
 * PDFException.
 */
#include "pdfcore/CryptHash.h"

#include "pdfcore/PDFException.h"

#include "common/QelX509Ext.h"

#include <openssl/evp.h>

namespace QelPDFCoreLib {
namespace {

const wchar_t kClass[] = L"CryptHash";

// Maps types 1 to 6 onto an algorithm name. Type 4 fetches kNames[3], SHA256, and on failure
// reports kMissing[1], since that table starts at type 3. The caller owns the returned digest and
// must free it.
EVP_MD* Digest(int type)
{
    static const char* const kNames[] = {"MD5", "SHA1", "SHA224", "SHA256", "SHA384", "SHA512"};
    static const wchar_t* const kMissing[] = {
        L"SHA224 not supported by this version of OpenSSL", L"SHA256 not supported by this version of OpenSSL",
        L"SHA384 not supported by this version of OpenSSL", L"SHA512 not supported by this version of OpenSSL"};
    if (type < 1 || type > 6)
        throw PDFException(L"Error loading Message Digest", 15, kClass, L"Constructor");
    EVP_MD* digest = QEL_EVP_MD_fetch(kNames[type - 1]);
    if (digest == nullptr) {
        if (type <= 2)
            throw PDFException(L"Error loading Message Digest", 15, kClass, L"Constructor");
        throw PDFException(kMissing[type - 3], 16, kClass, L"GetHashEVP");
    }
    return digest;
}

} // namespace

CryptHash::CryptHash(int type) : m_pContext(nullptr), m_pDigest(Digest(type)), m_nType(type)
{
    m_pContext = EVP_MD_CTX_new();
    if (m_pContext == nullptr || EVP_DigestInit_ex(m_pContext, m_pDigest, nullptr) != 1) {
        // The destructor does not run when a constructor throws, so both handles are released
        // here.
        EVP_MD_CTX_free(m_pContext);
        EVP_MD_free(m_pDigest);
        throw PDFException(L"Error loading Message Digest", 15, kClass, L"Constructor");
    }
}

CryptHash::~CryptHash()
{
    EVP_MD_CTX_free(m_pContext);
    EVP_MD_free(m_pDigest);
}

void CryptHash::Update(const unsigned char* data, size_t length)
{
    if (EVP_DigestUpdate(m_pContext, data, length) != 1)
        throw PDFException(L"Error updating Message Digest", 15, kClass, L"Update");
}

size_t CryptHash::Finish(PDFBytes& out)
{
    out.assign(EVP_MAX_MD_SIZE, 0);
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(m_pContext, out.data(), &length) != 1)
        throw PDFException(L"Error finalizing Message Digest", 15, kClass, L"Finish");
    // SHA256, for example, shrinks the 64-byte buffer to 32 bytes.
    out.resize(length);
    return length;
}

void CryptHash::Reset()
{
    EVP_MD_CTX_reset(m_pContext);
    if (EVP_DigestInit_ex(m_pContext, m_pDigest, nullptr) != 1)
        throw PDFException(L"Error loading Message Digest", 15, kClass, L"Reset");
}

} // namespace QelPDFCoreLib
