#pragma once

// CryptEncodeObject of the stand-in: the structures that are turned back
// into DER here.
//   X509_CERT               CERT_SIGNED_CONTENT_INFO (the to-be-signed part
//                           is written as given)
//   X509_CERT_TO_BE_SIGNED  CERT_INFO as a TBSCertificate; times from 1950
//                           to 2049 as UTCTime, others as GeneralizedTime
// Any other structure fails with ERROR_FILE_NOT_FOUND; a malformed OID with
// CRYPT_E_OID_FORMAT. The usual size query: null output gives the size.

#include "platform/CryptoApiDecode.h"
#include "platform/CryptoApiTypes.h"

namespace qelwin {

BOOL CryptEncodeObject(DWORD encoding, LPCSTR structType, const void* structInfo, BYTE* encoded,
                       DWORD* encodedLength);

} // namespace qelwin
