// Signing of one buffer as PKCS#7 / CMS SignedData in our CryptoAPI
// stand-in, over OpenSSL's CMS, with the private key of the signer
// certificate (platform/CryptoApiCertKey.h). The message carries the
// certificates of rgpMsgCert only. With signed attributes the content type
// and message digest are added, and a signing time when none is given;
// without any the signature is over the content itself.
#pragma once

#include "platform/CryptoApiCertContext.h"
#include "platform/CryptoApiMsg.h"
#include "platform/CryptoApiTypes.h"

namespace qelwin {

struct CRYPT_SIGN_MESSAGE_PARA {
    DWORD cbSize;
    DWORD dwMsgEncodingType;
    PCCERT_CONTEXT pSigningCert;
    CRYPT_ALGORITHM_IDENTIFIER HashAlgorithm;
    void* pvHashAuxInfo;
    DWORD cMsgCert;
    PCCERT_CONTEXT* rgpMsgCert;
    DWORD cMsgCrl;
    void** rgpMsgCrl;
    DWORD cAuthAttr;
    CRYPT_ATTRIBUTE* rgAuthAttr;
    DWORD cUnauthAttr;
    CRYPT_ATTRIBUTE* rgUnauthAttr;
    DWORD dwFlags;
    DWORD dwInnerContentType;
};

// Sizes by the usual protocol (ERROR_MORE_DATA with the size). A hash OID
// OpenSSL does not know: NTE_BAD_ALGID; no private key: the error of
// CryptAcquireCertificatePrivateKey; CRLs, flags or an inner type other than
// data: E_INVALIDARG; an attribute value that is no DER: CRYPT_E_ASN1_BADTAG.
BOOL CryptSignMessage(const CRYPT_SIGN_MESSAGE_PARA* para, BOOL detached, DWORD contentCount,
                      const BYTE* const* contents, const DWORD* contentLengths, BYTE* signedBlob,
                      DWORD* signedBlobLength);

} // namespace qelwin
