// OtherHash values of the CAdES references: made over DER bytes, read back
// as an algorithm name and the hash bytes.
#pragma once

#include "crypt2/CryptTypes.h"
#include "crypt2/ValidationDataAsn1.h"

#include <string>

namespace QelCrypt2Lib {

// sha1Hash for SHA-1, otherHash { algorithm without parameters, digest }
// for every other digest; null when it cannot be made.
ESI_OTHER_HASH* MakeOtherHash(const EVP_MD* md, const unsigned char* der, size_t size);

// What an OtherHash says. `complete` is false when an otherHash lacks its
// algorithm or its value.
struct OtherHashRead {
    std::string algorithm;
    ByteArray value;
    bool complete = false;
};
OtherHashRead ReadOtherHash(const ESI_OTHER_HASH* hash);

// The DER of a structure by its item; 108 when it cannot be encoded.
ByteArray ItemDer(const void* value, const ASN1_ITEM* item);

} // namespace QelCrypt2Lib
