// Private keys read from PEM or DER without OpenSSL's decoders: those give
// back copies of the key to the heap unwiped unless the process installed
// OpenSSL's wiping allocator before its first allocation, which a host that
// used OpenSSL before loading the library has not. Here every byte of the
// key is read in place or in buffers wiped before they go, and the secret
// numbers live only in OpenSSL numbers that are cleared when freed.
#pragma once

#include <openssl/evp.h>

#include <cstddef>

namespace qelwin {

// An unencrypted PKCS#8 private key, an RSAPrivateKey (PKCS#1) or an
// ECPrivateKey (SEC 1) on a named curve, in DER; the caller frees the key.
// Null for anything else, trailing bytes included.
EVP_PKEY* DecodePrivateKeyDer(const unsigned char* der, size_t length);

// The first "PRIVATE KEY", "RSA PRIVATE KEY" or "EC PRIVATE KEY" block of a
// PEM text (other blocks, such as "EC PARAMETERS", are passed over). Null
// for an encrypted key, a damaged block or none.
EVP_PKEY* DecodePrivateKeyPem(const char* pem, size_t length);

} // namespace qelwin
