#pragma once

// CryptEncodeObject of the stand-in: the structures that are turned back
// into DER here.
//   X509_CERT               CERT_SIGNED_CONTENT_INFO (the to-be-signed part
//                           is written as given)
//   X509_CERT_TO_BE_SIGNED  CERT_INFO as a TBSCertificate; times from 1950
//                           to 2049 as UTCTime, others as GeneralizedTime
//   X509_SEQUENCE_OF_ANY    CRYPT_SEQUENCE_OF_ANY (each element's DER)
//   X509_OCTET_STRING       CRYPT_DATA_BLOB
//   X509_INTEGER            int
//   X509_OBJECT_IDENTIFIER  LPSTR (pointer to the OID text)
//   X509_UNICODE_NAME_VALUE CERT_NAME_VALUE with a null-terminated UTF-16
//                           text as value; CERT_RDN_UTF8_STRING (13) and
//                           CERT_RDN_IA5_STRING (7, ASCII only)
//   PKCS_UTC_TIME and "1.2.840.113549.1.9.5" (signing time)  FILETIME
//   PKCS_ATTRIBUTE          CRYPT_ATTRIBUTE (values as their DER)
// Any other structure fails with ERROR_FILE_NOT_FOUND; a malformed OID with
// CRYPT_E_OID_FORMAT. The usual size query: null output gives the size.

#include "platform/CryptoApiDecode.h"
#include "platform/CryptoApiMsg.h"
#include "platform/CryptoApiTypes.h"

namespace qelwin {

inline const LPCSTR PKCS_ATTRIBUTE = reinterpret_cast<LPCSTR>(22);
inline const LPCSTR X509_UNICODE_NAME_VALUE = reinterpret_cast<LPCSTR>(24);
inline const LPCSTR X509_INTEGER = reinterpret_cast<LPCSTR>(27);
inline const LPCSTR X509_OBJECT_IDENTIFIER = reinterpret_cast<LPCSTR>(73);

BOOL CryptEncodeObject(DWORD encoding, LPCSTR structType, const void* structInfo, BYTE* encoded,
                       DWORD* encodedLength);

} // namespace qelwin
