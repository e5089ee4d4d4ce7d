// Decoding of PKCS#7 / CMS signed messages in our CryptoAPI stand-in:
// open, update with the message (and the content of a detached one), read
// its parameters laid out as Windows lays them out, delete a signer, and
// re-encode. Messages in BER are read and kept in DER.
#pragma once

#include <vector>

#include "platform/CertContext.h"
#include "platform/CryptoApiTypes.h"

namespace qelwin {

struct MessageObject;
using HCRYPTMSG = MessageObject*;

constexpr DWORD CMSG_DETACHED_FLAG = 0x4;
constexpr DWORD CMSG_TYPE_PARAM = 1;
constexpr DWORD CMSG_CONTENT_PARAM = 2;
constexpr DWORD CMSG_SIGNER_COUNT_PARAM = 5;
constexpr DWORD CMSG_SIGNER_INFO_PARAM = 6;
constexpr DWORD CMSG_SIGNER_CERT_INFO_PARAM = 7;
constexpr DWORD CMSG_SIGNER_HASH_ALGORITHM_PARAM = 8;
constexpr DWORD CMSG_SIGNER_AUTH_ATTR_PARAM = 9;
constexpr DWORD CMSG_SIGNER_UNAUTH_ATTR_PARAM = 10;
constexpr DWORD CMSG_CERT_COUNT_PARAM = 11;
constexpr DWORD CMSG_ENCRYPTED_DIGEST = 27;
constexpr DWORD CMSG_ENCODED_MESSAGE = 29;
constexpr DWORD CMSG_CTRL_DEL_SIGNER = 7;
constexpr DWORD CMSG_CTRL_ADD_SIGNER = 6;
constexpr DWORD CMSG_CTRL_ADD_SIGNER_UNAUTH_ATTR = 8;
constexpr DWORD CMSG_CTRL_ADD_CERT = 10;
constexpr DWORD CMSG_SIGNED = 2;

constexpr uint32_t CRYPT_E_ATTRIBUTES_MISSING = 0x8009100F;
constexpr uint32_t CRYPT_E_INVALID_INDEX = 0x80091008;
constexpr uint32_t CRYPT_E_STREAM_MSG_NOT_READY = 0x80091010;

using CRYPT_ATTR_BLOB = CRYPTOAPI_BLOB;

struct CRYPT_ATTRIBUTE {
    LPSTR pszObjId;
    DWORD cValue;
    CRYPT_ATTR_BLOB* rgValue;
};

struct CRYPT_ATTRIBUTES {
    DWORD cAttr;
    CRYPT_ATTRIBUTE* rgAttr;
};

// The attribute as a DER Attribute (CryptEncodeObject PKCS_ATTRIBUTE).
struct CMSG_CTRL_ADD_SIGNER_UNAUTH_ATTR_PARA {
    DWORD cbSize;
    DWORD dwSignerIndex;
    CRYPT_DATA_BLOB blob;
};

// A further signer: its certificate's issuer and serial number (and public
// key) in pCertInfo, its key as the provider's key of dwKeySpec.
struct CMSG_SIGNER_ENCODE_INFO {
    DWORD cbSize;
    CERT_INFO* pCertInfo;
    HCRYPTPROV hCryptProv;
    DWORD dwKeySpec;
    CRYPT_ALGORITHM_IDENTIFIER HashAlgorithm;
    void* pvHashAuxInfo;
    DWORD cAuthAttr;
    CRYPT_ATTRIBUTE* rgAuthAttr;
    DWORD cUnauthAttr;
    CRYPT_ATTRIBUTE* rgUnauthAttr;
};

struct CMSG_SIGNED_ENCODE_INFO {
    DWORD cbSize;
    DWORD cSigners;
    CMSG_SIGNER_ENCODE_INFO* rgSigners;
    DWORD cCertEncoded;
    CRYPTOAPI_BLOB* rgCertEncoded;
    DWORD cCrlEncoded;
    CRYPTOAPI_BLOB* rgCrlEncoded;
};

constexpr DWORD CMSG_INDEFINITE_LENGTH = 0xFFFFFFFF;
using PFN_CMSG_STREAM_OUTPUT = BOOL (*)(const void* arg, BYTE* data, DWORD length, BOOL final);
struct CMSG_STREAM_INFO {
    DWORD cbContent;
    PFN_CMSG_STREAM_OUTPUT pfnStreamOutput;
    void* pvArg;
};

struct CMSG_SIGNER_INFO {
    DWORD dwVersion;
    CERT_NAME_BLOB Issuer;
    CRYPT_INTEGER_BLOB SerialNumber; // least significant byte first
    CRYPT_ALGORITHM_IDENTIFIER HashAlgorithm;
    CRYPT_ALGORITHM_IDENTIFIER HashEncryptionAlgorithm;
    CRYPT_DATA_BLOB EncryptedHash;
    CRYPT_ATTRIBUTES AuthAttrs;
    CRYPT_ATTRIBUTES UnauthAttrs;
};

// Only signed messages (type 0 or CMSG_SIGNED) are decoded. The provider
// computes the digests: a digest algorithm it lacks (SHA-2 outside type 24;
// without provider the type-1 default) fails the update with NTE_BAD_ALGID.
HCRYPTMSG CryptMsgOpenToDecode(DWORD encoding, DWORD flags, DWORD messageType, HCRYPTPROV provider,
                               void* recipient, void* streamInfo);
// A signed message to encode with one signer (no signer attributes) and the
// given certificates, its content given by updates (kept until the final
// one) and the DER message handed to the stream's output in blocks, the
// last with `final` set. CMSG_DETACHED_FLAG leaves the content out. More
// signers, CRLs or no stream: E_INVALIDARG.
HCRYPTMSG CryptMsgOpenToEncode(DWORD encoding, DWORD flags, DWORD messageType, const void* encodeInfo,
                               LPSTR innerContentType, const CMSG_STREAM_INFO* streamInfo);
// The first final update takes the whole message; for a detached message a
// second one takes the content. Failures: CRYPT_E_ASN1_BADTAG (no message),
// CRYPT_E_INVALID_MSG_TYPE (not signed), NTE_BAD_ALGID, CRYPT_E_UNKNOWN_ALGO.
BOOL CryptMsgUpdate(HCRYPTMSG message, const BYTE* data, DWORD dataLength, BOOL final);
// Size query first; signer indexes beyond the count give
// CRYPT_E_INVALID_INDEX, missing attributes CRYPT_E_ATTRIBUTES_MISSING.
BOOL CryptMsgGetParam(HCRYPTMSG message, DWORD param, DWORD index, void* data, DWORD* dataLength);
// CMSG_CTRL_DEL_SIGNER with a pointer to the signer's index;
// CMSG_CTRL_ADD_SIGNER_UNAUTH_ATTR with its parameters (an attribute that
// is no DER Attribute: CRYPT_E_ASN1_BADTAG); CMSG_CTRL_ADD_SIGNER with a
// CMSG_SIGNER_ENCODE_INFO (the digest over the message's content, or the
// detached content given; a hash OpenSSL does not know: NTE_BAD_ALGID);
// CMSG_CTRL_ADD_CERT with a CERT_BLOB of a DER certificate. The message is
// encoded anew.
BOOL CryptMsgControl(HCRYPTMSG message, DWORD flags, DWORD controlType, const void* para);
BOOL CryptMsgClose(HCRYPTMSG message);

// Exactly one ContentInfo in DER (as a time-stamp token must be).
bool IsDerContentInfo(const BYTE* bytes, size_t length);

// The certificates the message carries (for CERT_STORE_PROV_MSG).
std::vector<CertContext> MessageCertificates(HCRYPTMSG message);

} // namespace qelwin
