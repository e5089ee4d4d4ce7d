/*
 * Copies OpenSSL names, as DER, and string contents into byte vectors that outlive their source.
 */
#include "common/DerBytes.h"

#include "common/DerEncode.h"

namespace qelstd {

std::vector<unsigned char> NameDer(const X509_NAME* name)
{
    return DerEncode(name, i2d_X509_NAME);
}

std::vector<unsigned char> StringBytes(const ASN1_STRING* value)
{
    if (!value)
        return {};
    // Copied by length, so NUL bytes inside are kept.
    return std::vector<unsigned char>(ASN1_STRING_get0_data(value), ASN1_STRING_get0_data(value) + ASN1_STRING_length(value));
}

} // namespace qelstd
