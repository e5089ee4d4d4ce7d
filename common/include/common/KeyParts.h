// Which parts of an RSA or EC key are present.
#pragma once

#include <openssl/evp.h>

namespace qelstd {

// RSA: 0 none, 1 public part only, 2 private part only, 3 both;
// EC: 0 none, 4 public point only, 5 private value only, 6 both;
// 0 for a null key or another type.
int KeyParts(const EVP_PKEY* key);

} // namespace qelstd
