// The only user of OpenSSL's deprecated low-level SHA interface: it is the
// one place where the digest's state structure is public.
#define OPENSSL_SUPPRESS_DEPRECATED
#include "DigestState.h"

#include <openssl/crypto.h>
#include <openssl/sha.h>

#include <cstdlib>
#include <cstring>

namespace QelCrypt2Lib {

// SHA-224 shares its structure with SHA-256, and SHA-384 with SHA-512; only the Init call tells
// them apart. An unknown type or failed allocation leaves m_ctx null, which Valid reports and the
// other methods check for.
DigestState::DigestState(int type) : m_type(type), m_ctx(nullptr), m_size(0)
{
    switch (type) {
    case 1:
        m_size = sizeof(SHA_CTX);
        break;
    case 2:
    case 3:
        m_size = sizeof(SHA256_CTX);
        break;
    case 4:
    case 5:
        m_size = sizeof(SHA512_CTX);
        break;
    default:
        return;
    }
    m_ctx = std::calloc(1, m_size);
    if (!m_ctx)
        return;
    switch (type) {
    case 1: SHA1_Init(static_cast<SHA_CTX*>(m_ctx)); break;
    case 2: SHA224_Init(static_cast<SHA256_CTX*>(m_ctx)); break;
    case 3: SHA256_Init(static_cast<SHA256_CTX*>(m_ctx)); break;
    case 4: SHA384_Init(static_cast<SHA512_CTX*>(m_ctx)); break;
    case 5: SHA512_Init(static_cast<SHA512_CTX*>(m_ctx)); break;
    }
}

DigestState::~DigestState()
{
    if (m_ctx) {
        // OPENSSL_cleanse is used because a plain memset just before free may be optimised away.
        OPENSSL_cleanse(m_ctx, m_size);
        std::free(m_ctx);
    }
}

void DigestState::Update(const void* data, size_t length)
{
    if (!m_ctx)
        return;
    switch (m_type) {
    case 1: SHA1_Update(static_cast<SHA_CTX*>(m_ctx), data, length); break;
    case 2: SHA224_Update(static_cast<SHA256_CTX*>(m_ctx), data, length); break;
    case 3: SHA256_Update(static_cast<SHA256_CTX*>(m_ctx), data, length); break;
    case 4: SHA384_Update(static_cast<SHA512_CTX*>(m_ctx), data, length); break;
    case 5: SHA512_Update(static_cast<SHA512_CTX*>(m_ctx), data, length); break;
    }
}

// out needs room for the digest of the chosen type, from 20 bytes for type 1 up to 64 for type 5.
unsigned int DigestState::Final(unsigned char* out)
{
    if (!m_ctx)
        return 0;
    unsigned int length = 0;
    switch (m_type) {
    case 1: SHA1_Final(out, static_cast<SHA_CTX*>(m_ctx)); length = SHA_DIGEST_LENGTH; break;
    case 2: SHA224_Final(out, static_cast<SHA256_CTX*>(m_ctx)); length = SHA224_DIGEST_LENGTH; break;
    case 3: SHA256_Final(out, static_cast<SHA256_CTX*>(m_ctx)); length = SHA256_DIGEST_LENGTH; break;
    case 4: SHA384_Final(out, static_cast<SHA512_CTX*>(m_ctx)); length = SHA384_DIGEST_LENGTH; break;
    case 5: SHA512_Final(out, static_cast<SHA512_CTX*>(m_ctx)); length = SHA512_DIGEST_LENGTH; break;
    }
    // m_ctx stays allocated, so Valid still returns true although the state is gone. The object
    // must not be updated or finished again; CryptHash guards this with m_finished.
    OPENSSL_cleanse(m_ctx, m_size);
    return length;
}

// Copies the structure as it lies in memory, so layout and byte order are those of the platform.
// Types 2 and 3 give equal sizes, as do 4 and 5, so the length does not identify the digest;
// CryptHash::ExportState returns the type along with the bytes.
std::vector<unsigned char> DigestState::Bytes() const
{
    if (!m_ctx)
        return {};
    const auto* p = static_cast<const unsigned char*>(m_ctx);
    return std::vector<unsigned char>(p, p + m_size);
}

} // namespace QelCrypt2Lib
