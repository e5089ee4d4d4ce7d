/*
 * Signs the joined content pieces into a CMS SignedData message with OpenSSL and hands its DER to
 * the caller's buffer. The stages depend on each other: parameters are checked, digest,
 * certificate and key are resolved, a partial CMS structure is created, and the signer, its
 * attributes and the extra certificates are added. Being partial, the structure is digested and
 * signed only in CMS_final, so whatever the signature covers must be in place before that call.
 */
#include "platform/CryptoApiSign.h"

#include <openssl/cms.h>
#include <openssl/x509.h>

#include <vector>

#include "CertificateKey.h"
#include "CryptoApiObjects.h"
#include "MessageOwners.h"
#include "MessageSigner.h"
#include "platform/LastError.h"
#include "platform/WinError.h"
#include "platform/WinErrorStorage.h"

namespace qelwin {
// Helpers of this file (a namespace of their own: unity builds join files).
namespace signparts {

} // namespace signparts

BOOL CryptSignMessage(const CRYPT_SIGN_MESSAGE_PARA* para, BOOL detached, DWORD contentCount,
                      const BYTE* const* contents, const DWORD* contentLengths, BYTE* signedBlob,
                      DWORD* signedBlobLength) {
    using namespace signparts;
    // CRLs, flags and an inner content type are refused rather than ignored. An array pointer may
    // be null only while its count is 0.
    if (para == nullptr || signedBlobLength == nullptr || para->pSigningCert == nullptr || para->cMsgCrl != 0 ||
        para->dwFlags != 0 || para->dwInnerContentType != 0 || para->HashAlgorithm.pszObjId == nullptr ||
        (para->cMsgCert != 0 && para->rgpMsgCert == nullptr) || (para->cAuthAttr != 0 && para->rgAuthAttr == nullptr) ||
        (para->cUnauthAttr != 0 && para->rgUnauthAttr == nullptr) ||
        (contentCount != 0 && (contents == nullptr || contentLengths == nullptr)))
        return FailWithLastError(static_cast<uint32_t>(E_INVALIDARG));
    std::vector<uint8_t> content;
    for (DWORD i = 0; i < contentCount; ++i) {
        // A null piece is accepted only with length 0, where it adds nothing.
        if (contents[i] == nullptr && contentLengths[i] != 0)
            return FailWithLastError(static_cast<uint32_t>(E_INVALIDARG));
        content.insert(content.end(), contents[i], contents[i] + contentLengths[i]);
    }
    // The 1 admits dotted numbers only, not names such as "sha256". A malformed OID and one that
    // names no digest both end in NTE_BAD_ALGID.
    ASN1_OBJECT* hashOid = OBJ_txt2obj(para->HashAlgorithm.pszObjId, 1);
    const EVP_MD* digest = hashOid != nullptr ? EVP_get_digestbyobj(hashOid) : nullptr;
    ASN1_OBJECT_free(hashOid);
    if (digest == nullptr)
        return FailWithLastError(static_cast<uint32_t>(NTE_BAD_ALGID));
    X509Owner signerCertificate = X509OfContext(para->pSigningCert);
    if (!signerCertificate)
        return FailWithLastError(static_cast<uint32_t>(CRYPT_E_ASN1_BADTAG));
    CertificateKey key;
    // No error is set here, so the last error stays as Open left it.
    if (!key.Open(para->pSigningCert))
        return 0;

    // CMS_BINARY keeps OpenSSL from translating line ends, which would change the signed bytes.
    const int shape = CMS_BINARY | CMS_PARTIAL | (detached ? CMS_DETACHED : 0);
    CmsOwner cms(CMS_sign(nullptr, nullptr, nullptr, nullptr, static_cast<unsigned>(shape)));
    if (!cms)
        return FailWithLastError(ERROR_OUTOFMEMORY);
    // With CMS_NOCERTS the signer's certificate is not embedded by itself; the message carries
    // just those listed in rgpMsgCert. With CMS_NOATTR the signature covers the content directly
    // instead of a set of signed attributes.
    const unsigned signerFlags = static_cast<unsigned>(shape | CMS_NOCERTS | CMS_NOSMIMECAP |
                                                       (para->cAuthAttr == 0 ? CMS_NOATTR : 0));
    CMS_SignerInfo* signer = CMS_add1_signer(cms.get(), signerCertificate.get(), key.Key(), digest, signerFlags);
    if (signer == nullptr)
        return FailWithLastError(static_cast<uint32_t>(NTE_BAD_KEY));
    // One index walks both arrays: with 2 authenticated and 1 unauthenticated attribute, i = 2
    // reads rgUnauthAttr[0].
    for (DWORD i = 0; i < para->cAuthAttr + para->cUnauthAttr; ++i) {
        const bool isSigned = i < para->cAuthAttr;
        X509_ATTRIBUTE* attribute =
            X509AttributeOf(isSigned ? para->rgAuthAttr[i] : para->rgUnauthAttr[i - para->cAuthAttr]);
        if (attribute == nullptr)
            return FailWithLastError(static_cast<uint32_t>(CRYPT_E_ASN1_BADTAG));
        const int added = isSigned ? CMS_signed_add1_attr(signer, attribute) : CMS_unsigned_add1_attr(signer, attribute);
        // The add1 calls store a copy, so this one is freed whether or not adding worked.
        X509_ATTRIBUTE_free(attribute);
        if (added != 1)
            return FailWithLastError(ERROR_OUTOFMEMORY);
    }
    for (DWORD i = 0; i < para->cMsgCert; ++i) {
        X509Owner certificate = X509OfContext(para->rgpMsgCert[i]);
        if (!certificate || CMS_add1_cert(cms.get(), certificate.get()) != 1)
            return FailWithLastError(static_cast<uint32_t>(CRYPT_E_ASN1_BADTAG));
    }
    // An empty vector may give a null pointer, which BIO_new_mem_buf refuses.
    static const char empty = 0;
    BioOwner data(BIO_new_mem_buf(content.empty() ? &empty : reinterpret_cast<const char*>(content.data()),
                                  static_cast<int>(content.size())));
    if (!data)
        return FailWithLastError(ERROR_OUTOFMEMORY);
    // A card key's failure (a PIN cancelled, a wrong one) is the card's last error.
    SetLastError(0);
    if (CMS_final(cms.get(), data.get(), nullptr, static_cast<unsigned>(shape)) != 1)
        return FailWithLastError(GetLastError() != 0 ? GetLastError() : static_cast<uint32_t>(NTE_BAD_KEY));
    unsigned char* der = nullptr;
    const int length = i2d_CMS_ContentInfo(cms.get(), &der);
    if (length <= 0)
        return FailWithLastError(NTE_FAIL);
    // The result is held so that the DER buffer OpenSSL allocated is freed on success and failure
    // alike.
    const BOOL ok = DeliverBytes(der, static_cast<size_t>(length), signedBlob, signedBlobLength);
    OPENSSL_free(der);
    return ok;
}

} // namespace qelwin
