// MD4, single DES and RC2 live in OpenSSL's legacy provider. It is loaded
// into a library context of its own the first time one of them is asked
// for, so the process' default context stays as it is.
#pragma once

#include "OpenSslPtr.h"

namespace Tarnel {
namespace Core {

// The digest or cipher by name from the default context, else from the
// legacy context; null when neither has it.
Ossl::Md FetchDigest(const char* name);
Ossl::Cipher FetchCipher(const char* name);

} // namespace Core
} // namespace Tarnel
