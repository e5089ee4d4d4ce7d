// Enveloped messages (PKCS#7 / CMS EnvelopedData) in our CryptoAPI
// stand-in, over OpenSSL's CMS: encryption of one buffer for recipient
// certificates (key transport to their RSA keys, recipients named by
// issuer and serial number), and decryption with the private key of a
// recipient certificate found in the given stores.
//
// Content-encryption algorithms by OID: "1.3.14.3.2.7" (DES-CBC),
// "1.2.840.113549.3.7" (3DES-CBC), "1.2.840.113549.3.2" (RC2-CBC; a
// CMSG_RC2_AUX_INFO of 40, 64 or 128 bits chooses the key and effective
// length, 40 without one) and "1.2.840.113549.3.4" (RC4, 128 bits). Others
// give CRYPT_E_UNKNOWN_ALGO.
#pragma once

#include "platform/CryptoApiCertContext.h"
#include "platform/CryptoApiTypes.h"

namespace qelwin {

constexpr uint32_t CRYPT_E_UNEXPECTED_MSG_TYPE = 0x8009200A;
constexpr uint32_t CRYPT_E_NO_DECRYPT_CERT = 0x8009200C;

struct CMSG_RC2_AUX_INFO {
    DWORD cbSize;
    DWORD dwBitLen;
};

struct CRYPT_ENCRYPT_MESSAGE_PARA {
    DWORD cbSize;
    DWORD dwMsgEncodingType;
    HCRYPTPROV hCryptProv; // 0: the default provider
    CRYPT_ALGORITHM_IDENTIFIER ContentEncryptionAlgorithm;
    void* pvEncryptionAuxInfo;
    DWORD dwFlags;
    DWORD dwInnerContentType; // 0: data
};

struct CRYPT_DECRYPT_MESSAGE_PARA {
    DWORD cbSize;
    DWORD dwMsgAndCertEncodingType;
    DWORD cMsgCertStore;
    HCERTSTORE* rghMsgCertStore;
};

// Sizes by the usual protocol: a null output buffer asks for the size; a
// buffer too small gets ERROR_MORE_DATA with the size. No recipient, flags
// or an inner type other than data: E_INVALIDARG.
BOOL CryptEncryptMessage(const CRYPT_ENCRYPT_MESSAGE_PARA* para, DWORD recipientCount,
                         const PCCERT_CONTEXT* recipients, const BYTE* content, DWORD contentLength, BYTE* encrypted,
                         DWORD* encryptedLength);

// Bytes that are no message: CRYPT_E_ASN1_BADTAG; another kind of message:
// CRYPT_E_UNEXPECTED_MSG_TYPE; no recipient whose certificate is in the
// stores with a reachable private key: CRYPT_E_NO_DECRYPT_CERT (or the
// key's own error, e.g. a card's); a key that does not open the content:
// NTE_BAD_DATA. `exchangeCertificate`, when given, gets a context of the
// recipient certificate used (the caller frees it). A size query (null
// `content`) checks the message only and uses no key: its size is the
// length of the encrypted content (at least 1), which the content never
// exceeds; the call with the buffer decrypts and sets the actual length.
BOOL CryptDecryptMessage(const CRYPT_DECRYPT_MESSAGE_PARA* para, const BYTE* encrypted, DWORD encryptedLength,
                         BYTE* content, DWORD* contentLength, PCCERT_CONTEXT* exchangeCertificate);

} // namespace qelwin
