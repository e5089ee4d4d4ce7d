// The library's access to byte arrays, in one place.
#pragma once

#include "crypt2/CryptTypes.h"

#include <common/DerEncode.h>

#include <cstddef>

namespace QelCrypt2Lib {

inline size_t BytesSize(const ByteArray& a)
{
    return a.size();
}

inline const unsigned char* BytesData(const ByteArray& a)
{
    return a.data();
}

inline void AssignBytes(ByteArray& a, const unsigned char* p, size_t n)
{
    if (n)
        a.assign(p, p + n);
    else
        a.clear();
}

inline void AppendBytes(ByteArray& a, const unsigned char* p, size_t n)
{
    if (n)
        a.insert(a.end(), p, p + n);
}

inline ByteArray MakeBytes(const unsigned char* p, size_t n)
{
    ByteArray a;
    AssignBytes(a, p, n);
    return a;
}

// The DER of an OpenSSL object; empty for null or when it does not encode.
template <class T>
ByteArray DerBytes(const T* object, int (*i2d)(const T*, unsigned char**))
{
    const std::vector<unsigned char> der = qelstd::DerEncode(object, i2d);
    return MakeBytes(der.data(), der.size());
}

} // namespace QelCrypt2Lib
