// The OpenSSL callbacks through which OpenSSL signing reaches a provider's
// key: an RSA private-encryption operation and an ECDSA signing operation
// that hand the digest to IPrivateKey::SignData. The key is borrowed; it
// must outlive every OpenSSL operation on the keys bound to it.
#pragma once

#include <openssl/types.h>

#include <cstddef>

typedef struct ECDSA_SIG_st ECDSA_SIG;

namespace QelPKI2Lib {

class IPrivateKey;

int RSAPrivateEncryptCallback(int flen, const unsigned char* from, unsigned char* to, RSA* rsa, int padding);
ECDSA_SIG* ECDSASignCallback(const unsigned char* digest, int digestLength, const BIGNUM* kinv, const BIGNUM* rp,
                             EC_KEY* ecKey);
void SetECKeyContext(EC_KEY* ecKey, IPrivateKey* key);

// The RSA key method of PSS signatures with provider keys, made once per
// process (102 "EVP_PKEY_meth_new failed." when it cannot be made): its
// signing hands the digest and the padding to the key. Only RSA keys bound
// afterwards (BindKeyToCallbacks) use it; every other key keeps OpenSSL's
// own signing. Returns the method.
const EVP_PKEY_METHOD* InstallRsaPssKeyMethod();
int PkeyRsaSignInitCallback(EVP_PKEY_CTX* ctx);
// Without a signature buffer: the key's signature size. A buffer shorter
// than that is refused.
int PkeyRsaSignCallback(EVP_PKEY_CTX* ctx, unsigned char* signature, size_t* signatureLength,
                        const unsigned char* digest, size_t digestLength);

// A new OpenSSL key with the public part of `publicKey` whose private
// operation calls back into `key`; null for a key that is neither RSA nor EC.
EVP_PKEY* BindKeyToCallbacks(const EVP_PKEY* publicKey, IPrivateKey* key);

} // namespace QelPKI2Lib
