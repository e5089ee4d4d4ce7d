#include "CngKeyBlobImport.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/params.h>

#include <cstring>
#include <memory>
#include <vector>

namespace qelwin {
namespace {

constexpr ULONG kEcdsaPrivateP256 = 0x32534345; // "ECS2"
constexpr ULONG kEcdsaPrivateP384 = 0x34534345; // "ECS4"
constexpr ULONG kEcdsaPrivateP521 = 0x36534345; // "ECS6"

struct BnFree {
    void operator()(BIGNUM* number) const { BN_clear_free(number); }
};
using BnPtr = std::unique_ptr<BIGNUM, BnFree>;

// Reads the next `size` bytes as a big-endian number; null past the end.
class BlobReader {
public:
    BlobReader(const KeyBytes& blob, size_t offset) : m_blob(blob), m_at(offset) {}
    BnPtr Next(size_t size)
    {
        if (size == 0 || m_at > m_blob.size() || size > m_blob.size() - m_at)
            return nullptr;
        // Secure numbers: the parameters built from them are wiped when freed.
        BnPtr number(BN_secure_new());
        if (!number || BN_bin2bn(m_blob.data() + m_at, static_cast<int>(size), number.get()) == nullptr)
            return nullptr;
        m_at += size;
        return number;
    }
    bool AtEnd() const { return m_at == m_blob.size(); }

private:
    const KeyBytes& m_blob;
    size_t m_at;
};

EVP_PKEY* FromParams(const char* type, OSSL_PARAM_BLD* builder)
{
    OSSL_PARAM* params = OSSL_PARAM_BLD_to_param(builder);
    EVP_PKEY_CTX* context = EVP_PKEY_CTX_new_from_name(nullptr, type, nullptr);
    EVP_PKEY* key = nullptr;
    if (params == nullptr || context == nullptr || EVP_PKEY_fromdata_init(context) != 1 ||
        EVP_PKEY_fromdata(context, &key, EVP_PKEY_KEYPAIR, params) != 1)
        key = nullptr;
    EVP_PKEY_CTX_free(context);
    OSSL_PARAM_free(params);
    return key;
}

EVP_PKEY* RsaFromBlob(const KeyBytes& blob)
{
    BCRYPT_RSAKEY_BLOB header{};
    if (blob.size() < sizeof header)
        return nullptr;
    std::memcpy(&header, blob.data(), sizeof header);
    if (header.Magic != BCRYPT_RSAFULLPRIVATE_MAGIC || header.cbModulus > 2048 || header.cbPrime1 > 1024 ||
        header.cbPrime2 > 1024 || header.cbPublicExp > 8)
        return nullptr;
    BlobReader reader(blob, sizeof header);
    BnPtr e = reader.Next(header.cbPublicExp);
    BnPtr n = reader.Next(header.cbModulus);
    BnPtr p = reader.Next(header.cbPrime1);
    BnPtr q = reader.Next(header.cbPrime2);
    BnPtr dp = reader.Next(header.cbPrime1);
    BnPtr dq = reader.Next(header.cbPrime2);
    BnPtr qinv = reader.Next(header.cbPrime1);
    BnPtr d = reader.Next(header.cbModulus);
    if (!d || !reader.AtEnd())
        return nullptr;
    OSSL_PARAM_BLD* builder = OSSL_PARAM_BLD_new();
    EVP_PKEY* key = nullptr;
    if (builder != nullptr && OSSL_PARAM_BLD_push_BN(builder, OSSL_PKEY_PARAM_RSA_N, n.get()) == 1 &&
        OSSL_PARAM_BLD_push_BN(builder, OSSL_PKEY_PARAM_RSA_E, e.get()) == 1 &&
        OSSL_PARAM_BLD_push_BN(builder, OSSL_PKEY_PARAM_RSA_D, d.get()) == 1 &&
        OSSL_PARAM_BLD_push_BN(builder, OSSL_PKEY_PARAM_RSA_FACTOR1, p.get()) == 1 &&
        OSSL_PARAM_BLD_push_BN(builder, OSSL_PKEY_PARAM_RSA_FACTOR2, q.get()) == 1 &&
        OSSL_PARAM_BLD_push_BN(builder, OSSL_PKEY_PARAM_RSA_EXPONENT1, dp.get()) == 1 &&
        OSSL_PARAM_BLD_push_BN(builder, OSSL_PKEY_PARAM_RSA_EXPONENT2, dq.get()) == 1 &&
        OSSL_PARAM_BLD_push_BN(builder, OSSL_PKEY_PARAM_RSA_COEFFICIENT1, qinv.get()) == 1)
        key = FromParams("RSA", builder);
    OSSL_PARAM_BLD_free(builder);
    return key;
}

EVP_PKEY* EcFromBlob(const KeyBytes& blob)
{
    BCRYPT_ECCKEY_BLOB header{};
    if (blob.size() < sizeof header)
        return nullptr;
    std::memcpy(&header, blob.data(), sizeof header);
    const char* curve = nullptr;
    size_t width = 0;
    if (header.dwMagic == kEcdsaPrivateP256) {
        curve = "P-256";
        width = 32;
    } else if (header.dwMagic == kEcdsaPrivateP384) {
        curve = "P-384";
        width = 48;
    } else if (header.dwMagic == kEcdsaPrivateP521) {
        curve = "P-521";
        width = 66;
    }
    if (curve == nullptr || header.cbKey != width || blob.size() != sizeof header + 3 * width)
        return nullptr;
    std::vector<unsigned char> point(1 + 2 * width);
    point[0] = 0x04; // uncompressed X and Y
    std::memcpy(point.data() + 1, blob.data() + sizeof header, 2 * width);
    BlobReader reader(blob, sizeof header + 2 * width);
    BnPtr privateValue = reader.Next(width);
    OSSL_PARAM_BLD* builder = OSSL_PARAM_BLD_new();
    EVP_PKEY* key = nullptr;
    if (builder != nullptr && privateValue &&
        OSSL_PARAM_BLD_push_utf8_string(builder, OSSL_PKEY_PARAM_GROUP_NAME, curve, 0) == 1 &&
        OSSL_PARAM_BLD_push_octet_string(builder, OSSL_PKEY_PARAM_PUB_KEY, point.data(), point.size()) == 1 &&
        OSSL_PARAM_BLD_push_BN(builder, OSSL_PKEY_PARAM_PRIV_KEY, privateValue.get()) == 1)
        key = FromParams("EC", builder);
    OSSL_PARAM_BLD_free(builder);
    return key;
}

} // namespace

EVP_PKEY* KeyFromPrivateBlob(const std::wstring& type, const KeyBytes& blob)
{
    if (type == BCRYPT_RSAFULLPRIVATE_BLOB)
        return RsaFromBlob(blob);
    if (type == BCRYPT_ECCPRIVATE_BLOB)
        return EcFromBlob(blob);
    return nullptr;
}

} // namespace qelwin
