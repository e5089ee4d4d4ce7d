/*
 * Fetches digests and ciphers by name from OpenSSL's default context, then from a private context
 * with the legacy provider, leaving the process-wide one unchanged.
 */
#include "LegacyAlgorithms.h"

#include <openssl/err.h>
#include <openssl/provider.h>

namespace Tarnel {
namespace Core {

namespace {

// Built once and kept for the life of the process.
OSSL_LIB_CTX* LegacyContext()
{
    // A failed build is kept as well: later calls get null without a retry.
    static OSSL_LIB_CTX* const context = [] {
        OSSL_LIB_CTX* ctx = OSSL_LIB_CTX_new();
        if (ctx == nullptr)
            return ctx;
        // Loading a provider explicitly turns off the automatic default one, so both are named.
        if (OSSL_PROVIDER_load(ctx, "default") == nullptr || OSSL_PROVIDER_load(ctx, "legacy") == nullptr) {
            OSSL_LIB_CTX_free(ctx);
            return static_cast<OSSL_LIB_CTX*>(nullptr);
        }
        return ctx;
    }();
    return context;
}

} // namespace

Ossl::Md FetchDigest(const char* name)
{
    // Popping to this mark drops errors of failed lookups but keeps earlier ones; an unknown name
    // returns empty.
    ERR_set_mark();
    Ossl::Md md(EVP_MD_fetch(nullptr, name, nullptr));
    if (!md) {
        if (OSSL_LIB_CTX* legacy = LegacyContext())
            md.reset(EVP_MD_fetch(legacy, name, nullptr));
    }
    ERR_pop_to_mark();
    return md;
}

Ossl::Cipher FetchCipher(const char* name)
{
    ERR_set_mark();
    Ossl::Cipher cipher(EVP_CIPHER_fetch(nullptr, name, nullptr));
    if (!cipher) {
        if (OSSL_LIB_CTX* legacy = LegacyContext())
            cipher.reset(EVP_CIPHER_fetch(legacy, name, nullptr));
    }
    ERR_pop_to_mark();
    return cipher;
}

} // namespace Core
} // namespace Tarnel
