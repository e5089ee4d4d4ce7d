// Hashes and RSA signatures of our CryptoAPI stand-in (providers and keys
// in platform/CryptoApiProvider.h). Signatures are PKCS#1 v1.5 with the
// digest's DigestInfo, their bytes in CryptoAPI's order: least significant
// first, the reverse of what OpenSSL and PKCS#7 carry.
#pragma once

#include "platform/CryptoApiTypes.h"

namespace qelwin {

// An algorithm the provider lacks (MD2 everywhere, SHA-2 outside type 24)
// fails with NTE_BAD_ALGID; keyed hashes are not offered (NTE_BAD_KEY).
BOOL CryptCreateHash(HCRYPTPROV provider, ALG_ID algorithm, HCRYPTKEY key, DWORD flags, HCRYPTHASH* hash);
BOOL CryptHashData(HCRYPTHASH hash, const BYTE* data, DWORD dataLength, DWORD flags);
// HP_ALGID, HP_HASHSIZE, HP_HASHVAL (ends the hashing).
BOOL CryptGetHashParam(HCRYPTHASH hash, DWORD param, BYTE* data, DWORD* dataLength, DWORD flags);
// HP_HASHVAL: a value computed elsewhere, of the algorithm's size.
BOOL CryptSetHashParam(HCRYPTHASH hash, DWORD param, const BYTE* data, DWORD flags);
BOOL CryptDestroyHash(HCRYPTHASH hash);

// Signs the hash value with the container's key (size query first).
BOOL CryptSignHashA(HCRYPTHASH hash, DWORD keySpec, LPCSTR description, DWORD flags, BYTE* signature,
                    DWORD* signatureLength);
BOOL CryptSignHashW(HCRYPTHASH hash, DWORD keySpec, const WCHAR* description, DWORD flags, BYTE* signature,
                    DWORD* signatureLength);
// NTE_BAD_SIGNATURE when the signature does not match.
BOOL CryptVerifySignatureA(HCRYPTHASH hash, const BYTE* signature, DWORD signatureLength, HCRYPTKEY publicKey,
                           LPCSTR description, DWORD flags);

} // namespace qelwin
