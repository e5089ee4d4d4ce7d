// Session keys of our CryptoAPI stand-in: what an enveloped message is
// encrypted with. CALG_DES, CALG_3DES and CALG_RC2 run in CBC mode with
// PKCS#5 padding, CALG_RC4 as a stream; DES, RC2 and RC4 come from
// OpenSSL's legacy provider. The AES algorithms that type 24 lists make no
// session key (NTE_BAD_ALGID).
//
// A session key moves between programs as a SIMPLEBLOB (CryptExportKey and
// CryptImportKey in platform/CryptoApiProvider.h): the BLOBHEADER with the
// key's algorithm, the exchange key's ALG_ID (CALG_RSA_KEYX), then the key
// bytes encrypted with PKCS#1 v1.5 to the exchange key, least significant
// byte first. Exporting needs a key made with CRYPT_EXPORTABLE
// (NTE_BAD_KEY_STATE otherwise); importing needs the private key of a
// container (CryptGetUserKey) as the exchange key.
//
// Key parameters: KP_ALGID, KP_KEYLEN (the bits as CryptGenKey takes them:
// 56 for DES, 168 for 3DES), KP_IV (block ciphers: eight bytes, zero until
// set) and KP_EFFECTIVE_KEYLEN (RC2: 40 until set, 1 to 1024) are read and
// the last two set; setting either starts the next encryption or
// decryption afresh.
#pragma once

#include "platform/CryptoApiTypes.h"

namespace qelwin {

// A random session key of the algorithm; the length in bits, 0 for the
// provider's default, in the upper 16 bits of `flags`, CRYPT_EXPORTABLE in
// the lower ones. An algorithm the provider does not list as a session
// cipher: NTE_BAD_ALGID; a length outside its range: NTE_BAD_FLAGS. An RSA
// key spec or ALG_ID makes the container's key pair instead
// (platform/CryptoApiProvider.h).
BOOL CryptGenKey(HCRYPTPROV provider, ALG_ID algorithm, DWORD flags, HCRYPTKEY* key);

// Encrypt and decrypt in place. Calls without `final` continue one chain
// (a whole number of blocks each); the call with `final` pads (encryption)
// or removes and checks the padding (decryption: NTE_BAD_DATA when it is
// wrong), and the next call starts again at KP_IV, or for RC4 at the
// key's initial state. Encryption reports the ciphertext length: a null
// `data` asks for it, a `bufferLength` below it gets ERROR_MORE_DATA, both
// with the length in `dataLength` and the key unchanged. A key that is not
// a session key: NTE_BAD_KEY; hashing alongside is not offered
// (NTE_BAD_HASH), nor are flags (NTE_BAD_FLAGS).
BOOL CryptEncrypt(HCRYPTKEY key, HCRYPTHASH hash, BOOL final, DWORD flags, BYTE* data, DWORD* dataLength,
                  DWORD bufferLength);
BOOL CryptDecrypt(HCRYPTKEY key, HCRYPTHASH hash, BOOL final, DWORD flags, BYTE* data, DWORD* dataLength);

} // namespace qelwin
