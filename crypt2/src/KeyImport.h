// Reading keys out of PEM text and PKCS#12 files.
#pragma once

#include <openssl/evp.h>

#include <string>

namespace QelCrypt2Lib {

// The private key of PEM text; throws 132 for a wrong password, 107 else.
EVP_PKEY* ReadPemPrivateKey(const void* data, int size, const char* password);
// The private key of a PKCS#12 file; throws 112, 132, 133 or 107.
EVP_PKEY* ReadPfxPrivateKey(const void* data, int size, const char* password);
// A wide password as ASCII text; throws 131 when it has other characters.
const char* NarrowPassword(const wchar_t* password, std::string& storage);

} // namespace QelCrypt2Lib
