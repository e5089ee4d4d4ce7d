// Bounds on the work a PKCS#12 file from outside may ask for.
#pragma once

#include <openssl/pkcs12.h>

namespace qelstd {

// Largest iteration count accepted for the MAC and the password-based
// encryptions; common files use 2048 to 600000.
constexpr long kMaxPkcs12Iterations = 2000000;

// False when the MAC or an encryption reachable before decrypting asks for
// more iterations than the bound.
bool Pkcs12WithinLimits(const PKCS12* p12);

} // namespace qelstd
