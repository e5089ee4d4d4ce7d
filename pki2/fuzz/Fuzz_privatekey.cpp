// Private keys from outside (a host's PEM or DER for an import) through the
// library's own decoder, as DER and as PEM text.
#include <platform/PrivateKeyDecoding.h>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    EVP_PKEY_free(qelwin::DecodePrivateKeyDer(data, size));
    EVP_PKEY_free(qelwin::DecodePrivateKeyPem(reinterpret_cast<const char*>(data), size));
    return 0;
}
