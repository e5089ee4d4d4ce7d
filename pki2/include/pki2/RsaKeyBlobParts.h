// The eight parts of an RSA key cut out of a CryptoAPI or CNG key blob, each
// big-endian without a sign byte; a public blob fills only the modulus and
// the public exponent. The parts are wiped when the record ends.
#pragma once

#include "pki2/Export.h"

#include <common/QelContainers.h>

namespace QelPKI2Lib {

struct QELPKI2_EXPORT RsaKeyBlobParts {
    using Bytes = qelstd::QelArray<unsigned char>;

    RsaKeyBlobParts() = default;
    RsaKeyBlobParts(const RsaKeyBlobParts&) = delete;
    RsaKeyBlobParts& operator=(const RsaKeyBlobParts&) = delete;
    ~RsaKeyBlobParts();
    void Wipe();

    Bytes modulus;
    Bytes publicExponent;
    Bytes privateExponent;
    Bytes prime1;
    Bytes prime2;
    Bytes exponent1;
    Bytes exponent2;
    Bytes coefficient;
};

} // namespace QelPKI2Lib
