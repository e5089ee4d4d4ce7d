// CryptDecodeObject of our CryptoAPI stand-in: DER into the Windows
// structures (platform/CryptoApiTypes.h), laid out in the caller's buffer
// with a size query first. Input must be exactly one DER element. Strings
// of names come as Windows gives them: UTF-16 for BMP and UTF-8 strings,
// UCS-4 for universal strings, the bytes themselves otherwise, each
// followed by a terminating zero that cbData does not count.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/CryptoApiTypes.h"

namespace qelwin {

// Structure types: small numbers in place of the OID text, as in Windows.
inline const LPCSTR X509_CERT = reinterpret_cast<LPCSTR>(1);
inline const LPCSTR X509_CERT_TO_BE_SIGNED = reinterpret_cast<LPCSTR>(2);
inline const LPCSTR X509_CERT_REQUEST_TO_BE_SIGNED = reinterpret_cast<LPCSTR>(4);
inline const LPCSTR X509_NAME_VALUE = reinterpret_cast<LPCSTR>(6);
inline const LPCSTR X509_NAME = reinterpret_cast<LPCSTR>(7);
inline const LPCSTR X509_ALTERNATE_NAME = reinterpret_cast<LPCSTR>(12);
inline const LPCSTR PKCS_UTC_TIME = reinterpret_cast<LPCSTR>(17);
inline const LPCSTR RSA_CSP_PUBLICKEYBLOB = reinterpret_cast<LPCSTR>(19);
inline const LPCSTR X509_OCTET_STRING = reinterpret_cast<LPCSTR>(25);
inline const LPCSTR X509_CHOICE_OF_TIME = reinterpret_cast<LPCSTR>(30);
inline const LPCSTR X509_AUTHORITY_KEY_ID2 = reinterpret_cast<LPCSTR>(31);
inline const LPCSTR X509_SEQUENCE_OF_ANY = reinterpret_cast<LPCSTR>(34);
inline const LPCSTR X509_ALGORITHM_IDENTIFIER = reinterpret_cast<LPCSTR>(74);
// Extension OIDs that name their own structure.
constexpr const char* szOID_SUBJECT_ALT_NAME = "2.5.29.7";
constexpr const char* szOID_SUBJECT_ALT_NAME2 = "2.5.29.17";
constexpr const char* szOID_AUTHORITY_KEY_IDENTIFIER2 = "2.5.29.35";

// Output per type:
//   X509_CERT_TO_BE_SIGNED       CERT_INFO of a TBSCertificate
//   X509_NAME                    CERT_NAME_INFO
//   X509_NAME_VALUE              CERT_NAME_VALUE
//   X509_ALTERNATE_NAME, the two alternative-name OIDs   CERT_ALT_NAME_INFO
//   PKCS_UTC_TIME, X509_CHOICE_OF_TIME   FILETIME (UTC; the choice also
//                                        takes GeneralizedTime)
//   RSA_CSP_PUBLICKEYBLOB        PUBLICKEYBLOB bytes of an RSAPublicKey
//   X509_OCTET_STRING            CRYPT_DATA_BLOB
//   X509_AUTHORITY_KEY_ID2, its OID   CERT_AUTHORITY_KEY_ID2_INFO
//   X509_SEQUENCE_OF_ANY         CRYPT_SEQUENCE_OF_ANY (each element's DER)
//   X509_ALGORITHM_IDENTIFIER    CRYPT_ALGORITHM_IDENTIFIER
// Failures: an encoding without X509_ASN_ENCODING or an unknown type
// ERROR_FILE_NOT_FOUND; a wrong tag CRYPT_E_ASN1_BADTAG; too few bytes
// CRYPT_E_ASN1_EOD; other bad content CRYPT_E_ASN1_CORRUPT; a buffer too
// small ERROR_MORE_DATA with the needed size. The no-copy flag is accepted;
// the output never points into the input.
BOOL CryptDecodeObject(DWORD encoding, LPCSTR structType, const BYTE* encoded, DWORD encodedLength, DWORD flags,
                       void* out, DWORD* outLength);

// CryptDecodeObject with its size query, into a buffer aligned for the
// structure's pointers; empty (with the last error set) when the bytes do
// not decode. The structure is at data().
std::vector<uint64_t> CryptDecodeObjectToBuffer(LPCSTR structType, const BYTE* encoded, DWORD encodedLength);

} // namespace qelwin
