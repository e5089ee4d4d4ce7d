// The object identifier table of our CryptoAPI stand-in: hash, encryption,
// public-key and signature algorithms, name attributes and key usages,
// with their CryptoAPI names and algorithm numbers.
#pragma once

#include "platform/CryptoApiTypes.h"

namespace qelwin {

// The first row matching the key: an OID text (CRYPT_OID_INFO_OID_KEY), a
// wide name compared without case (CRYPT_OID_INFO_NAME_KEY) or a pointer to
// an ALG_ID (CRYPT_OID_INFO_ALGID_KEY), within the group (0 = any), or a
// CNG algorithm name (CRYPT_OID_INFO_CNG_ALGID_KEY: hashes, RSA and the
// named curves, whose row carries the CNG name as its name). Null when none
// matches. Rows live for the whole process.
const CRYPT_OID_INFO* CryptFindOIDInfo(DWORD keyType, const void* key, DWORD groupId);

// The OID of an algorithm number (hash, then signature, encryption and
// public-key rows); null when there is none.
LPCSTR CertAlgIdToOID(ALG_ID algorithm);
// The algorithm number of an OID (0 for an unknown one; the markers
// CALG_OID_INFO_CNG_ONLY and CALG_OID_INFO_PARAMETERS for algorithms left
// to CNG).
ALG_ID CertOIDToAlgId(LPCSTR oid);

} // namespace qelwin
