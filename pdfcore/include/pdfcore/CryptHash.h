// The engine's message digests over OpenSSL: 1 MD5, 2 SHA1, 3 SHA224,
// 4 SHA256, 5 SHA384, 6 SHA512.
#pragma once

#include "pdfcore/TextConversions.h"

#include <cstddef>

typedef struct evp_md_ctx_st EVP_MD_CTX;
typedef struct evp_md_st EVP_MD;

namespace QelPDFCoreLib {

class CryptHash {
public:
    enum Type { MD5 = 1, SHA1 = 2, SHA224 = 3, SHA256 = 4, SHA384 = 5, SHA512 = 6 };

    // PDFException 15 or 16 when OpenSSL has no such digest.
    explicit CryptHash(int type);
    virtual ~CryptHash();
    CryptHash(const CryptHash&) = delete;
    CryptHash& operator=(const CryptHash&) = delete;

    void Update(const unsigned char* data, size_t length);
    void Update(const PDFBytes& data) { Update(data.data(), data.size()); }
    // Replaces the vector by the digest; Reset before further use.
    size_t Finish(PDFBytes& out);
    void Reset();

private:
    EVP_MD_CTX* m_pContext;
    EVP_MD* m_pDigest;
    int m_nType;
};

} // namespace QelPDFCoreLib
