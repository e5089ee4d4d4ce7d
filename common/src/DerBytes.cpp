#include "common/DerBytes.h"

namespace qelstd {

std::vector<unsigned char> NameDer(const X509_NAME* name)
{
    unsigned char* der = nullptr;
    const int length = name ? i2d_X509_NAME(name, &der) : -1;
    std::vector<unsigned char> out;
    if (length > 0)
        out.assign(der, der + length);
    OPENSSL_free(der);
    return out;
}

std::vector<unsigned char> StringBytes(const ASN1_STRING* value)
{
    if (!value)
        return {};
    return std::vector<unsigned char>(ASN1_STRING_get0_data(value), ASN1_STRING_get0_data(value) + ASN1_STRING_length(value));
}

} // namespace qelstd
