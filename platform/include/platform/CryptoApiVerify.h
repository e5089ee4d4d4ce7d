// Verification of one signer of a PKCS#7 / CMS signed message in our
// CryptoAPI stand-in, over OpenSSL's CMS: the signer certificate comes from
// the caller's callback (or, without one, from the certificates the
// message carries); the signature over the signed attributes and the
// message digest of the content are checked. Chains are not looked at
// (platform/CryptoApiChain.h does that).
#pragma once

#include "platform/CryptoApiCertContext.h"
#include "platform/CryptoApiTypes.h"

namespace qelwin {

constexpr uint32_t CRYPT_E_HASH_VALUE = 0x80091007;
constexpr uint32_t CRYPT_E_NO_SIGNER = 0x8009200E;

// The signer's certificate for its id (issuer and serial number in a
// CERT_INFO); `messageStore` holds the message's certificates. Null when
// there is none.
using PFN_CRYPT_GET_SIGNER_CERTIFICATE = PCCERT_CONTEXT (*)(void* arg, DWORD encoding, CERT_INFO* signerId,
                                                            HCERTSTORE messageStore);

struct CRYPT_VERIFY_MESSAGE_PARA {
    DWORD cbSize;
    DWORD dwMsgAndCertEncodingType;
    HCRYPTPROV hCryptProv;
    PFN_CRYPT_GET_SIGNER_CERTIFICATE pfnGetSignerCertificate;
    void* pvGetArg;
};

// Failures: CRYPT_E_ASN1_BADTAG (no message), CRYPT_E_UNEXPECTED_MSG_TYPE
// (not signed), CRYPT_E_NO_SIGNER (no signer of that index),
// CRYPT_E_NOT_FOUND (no signer certificate), NTE_BAD_SIGNATURE,
// CRYPT_E_HASH_VALUE (the content's digest differs), E_INVALIDARG (a
// detached message without content, or content given to an attached one).
// `decoded`, when asked for, gets the content by the size protocol;
// `signerCertificate`, when asked for, the signer's certificate context
// (the caller frees it) after a verified signature; null after a failure.
BOOL CryptVerifyMessageSignature(const CRYPT_VERIFY_MESSAGE_PARA* para, DWORD signerIndex, const BYTE* signedBlob,
                                 DWORD signedBlobLength, BYTE* decoded, DWORD* decodedLength,
                                 PCCERT_CONTEXT* signerCertificate);
BOOL CryptVerifyDetachedMessageSignature(const CRYPT_VERIFY_MESSAGE_PARA* para, DWORD signerIndex,
                                         const BYTE* signature, DWORD signatureLength, DWORD contentCount,
                                         const BYTE* const* contents, const DWORD* contentLengths,
                                         PCCERT_CONTEXT* signerCertificate);
// The same over the content of an open file (read from where it stands to
// its end), hashed as it is read: the content is never held whole.
BOOL VerifyDetachedMessageSignatureOfFile(const CRYPT_VERIFY_MESSAGE_PARA* para, DWORD signerIndex,
                                          const BYTE* signature, DWORD signatureLength, int contentFd,
                                          PCCERT_CONTEXT* signerCertificate);

} // namespace qelwin
