// The DER of any OpenSSL object through its i2d function.
#pragma once

#include <openssl/crypto.h>

#include <vector>

namespace qelstd {

// Empty for a null object or one that does not encode (a DER encoding is
// never empty).
template <class T>
std::vector<unsigned char> DerEncode(const T* object, int (*i2d)(const T*, unsigned char**))
{
    std::vector<unsigned char> out;
    if (!object)
        return out;
    unsigned char* der = nullptr;
    const int length = i2d(object, &der);
    if (length > 0)
        out.assign(der, der + length);
    OPENSSL_free(der);
    return out;
}

} // namespace qelstd
