// The digest calls over EVP.
#include "tti/Tti.h"

#include "TtiBuffers.h"

#include <openssl/evp.h>

namespace {

// Creates the context that the caller then owns through *context and gives back by way of Final.
int Init(void** context, const EVP_MD* md)
{
    if (context == nullptr)
        return TTI_INVALID_PARAMETER;
    EVP_MD_CTX* created = EVP_MD_CTX_new();
    // A refused digest and a failed allocation share one error code. EVP_MD_CTX_free accepts null,
    // so one cleanup serves both, and *context is nulled to leave no dangling pointer.
    if (created == nullptr || EVP_DigestInit_ex(created, md, nullptr) != 1) {
        EVP_MD_CTX_free(created);
        *context = nullptr;
        return TTI_MEMORY_ERROR;
    }
    *context = created;
    return TTI_OK;
}

int Update(void* context, const unsigned char* data, uint32_t length)
{
    // Null data is allowed with length 0, which adds nothing to the digest.
    if (context == nullptr || (data == nullptr && length != 0))
        return TTI_INVALID_PARAMETER;
    return EVP_DigestUpdate(static_cast<EVP_MD_CTX*>(context), data, length) == 1 ? TTI_OK : TTI_UNEXPECTED_ASN_RESULT;
}

// Works in two calls if the caller wants: for SHA-256, a call without a buffer sets *size to 32
// and a second call with 32 bytes writes the value. The context may not be used after that second
// call.
int Final(void* context, unsigned char* out, uint32_t* size)
{
    EVP_MD_CTX* digest = static_cast<EVP_MD_CTX*>(context);
    if (digest == nullptr || size == nullptr)
        return TTI_INVALID_PARAMETER;
    // A size query or a short buffer keeps the context for the next call.
    const int needed = EVP_MD_CTX_get_size(digest);
    if (needed <= 0)
        return TTI_UNEXPECTED_ASN_RESULT;
    // PutBytes gets null data here but never reaches its copy: it returns early for a null buffer,
    // and otherwise the buffer is known to be too small.
    if (out == nullptr || *size < static_cast<uint32_t>(needed))
        return QelTti::PutBytes(nullptr, static_cast<size_t>(needed), out, size);
    unsigned char value[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    const int ok = EVP_DigestFinal_ex(digest, value, &length);
    // Freed whether or not the final step worked, so an error from here on also ends the context's
    // life. The value is in a local array and outlives it.
    EVP_MD_CTX_free(digest);
    return ok == 1 ? QelTti::PutBytes(value, length, out, size) : TTI_UNEXPECTED_ASN_RESULT;
}

} // namespace

// Generates the three exported calls of one digest around the shared functions above. Only Init
// needs the algorithm, as the context remembers it for Update and Final.
#define TTI_DIGEST_DEFINITIONS(NAME, MD)                                                                         \
    extern "C" int TTI_##NAME##_Init(void** context) { return Init(context, MD()); }                             \
    extern "C" int TTI_##NAME##_Update(void* context, const unsigned char* data, uint32_t length)                \
    {                                                                                                            \
        return Update(context, data, length);                                                                    \
    }                                                                                                            \
    extern "C" int TTI_##NAME##_Final(void* context, unsigned char* out, uint32_t* size)                         \
    {                                                                                                            \
        return Final(context, out, size);                                                                        \
    }

// This line defines TTI_SHA1_Init, TTI_SHA1_Update and TTI_SHA1_Final; a digest added here also
// needs its declarations in the header's matching list.
TTI_DIGEST_DEFINITIONS(SHA1, EVP_sha1)
TTI_DIGEST_DEFINITIONS(SHA256, EVP_sha256)
TTI_DIGEST_DEFINITIONS(SHA384, EVP_sha384)
TTI_DIGEST_DEFINITIONS(SHA512, EVP_sha512)
TTI_DIGEST_DEFINITIONS(MD5, EVP_md5)
