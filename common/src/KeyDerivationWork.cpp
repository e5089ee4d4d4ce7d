#include "common/KeyDerivationWork.h"

#include <openssl/asn1t.h>
#include <openssl/objects.h>

#include <cstdint>
#include <memory>

namespace qelstd {

namespace {

// What one iteration costs per digest, in work units: one hash of a short
// input (the PKCS#12 derivation, PBKDF1) and one HMAC (PBKDF2), measured
// with OpenSSL 3.0 and rounded up.
struct DigestCost {
    int nid;
    int size; // bytes of output
    int hash;
    int hmac;
};

constexpr DigestCost kDigestCosts[] = {
    {NID_md4, 16, 4, 14},         {NID_md5, 16, 6, 15},         {NID_sha1, 20, 5, 13},
    {NID_sha224, 28, 5, 13},      {NID_sha256, 32, 4, 12},      {NID_sha384, 48, 12, 30},
    {NID_sha512, 64, 13, 30},     {NID_sha512_224, 28, 13, 32}, {NID_sha512_256, 32, 13, 32},
    {NID_sha3_224, 28, 18, 42},   {NID_sha3_256, 32, 18, 42},   {NID_sha3_384, 48, 18, 42},
    {NID_sha3_512, 64, 18, 42},   {NID_shake128, 16, 20, 44},   {NID_shake256, 32, 20, 44},
    {NID_sm3, 32, 13, 30},        {NID_ripemd160, 20, 10, 24},  {NID_whirlpool, 64, 32, 70},
    {NID_md5_sha1, 36, 9, 22},    {NID_blake2s256, 32, 8, 30},  {NID_blake2b512, 64, 11, 42},
};

// scrypt: one mixing of N·r·p, and what each (r, p) pair costs besides
// (the PBKDF2 around the mixing), in mixings.
constexpr long long kScryptMixing = 12;
constexpr long long kScryptOverhead = 4;

const DigestCost* CostOf(int nid)
{
    for (const DigestCost& cost : kDigestCosts)
        if (cost.nid == nid)
            return &cost;
    return nullptr;
}

// An INTEGER within the bound; refused for one past it, negative or
// unreadable. A missing one is `absent`.
long long Count(const ASN1_INTEGER* value, long long absent)
{
    if (!value)
        return absent;
    int64_t read = 0;
    if (ASN1_INTEGER_get_int64(&read, value) != 1 || read < 0 || read > kMaxKeyDerivationWork)
        return kRefusedWork;
    return read;
}

// `count` times `each` times `blocks`, refused past the bound.
long long Product(long long count, long long each, long long blocks)
{
    if (count < 0 || each <= 0 || blocks <= 0)
        return count < 0 ? kRefusedWork : 0;
    if (count > kMaxKeyDerivationWork / each / blocks)
        return kRefusedWork;
    return count * each * blocks;
}

long long Blocks(long long length, int size)
{
    return length <= 0 ? 0 : (length + size - 1) / size;
}

// Key and IV lengths of a cipher, the longest OpenSSL has for one it does
// not know.
void CipherLengths(int nid, long long& key, long long& iv)
{
    const EVP_CIPHER* cipher = EVP_get_cipherbynid(nid);
    key = cipher ? EVP_CIPHER_get_key_length(cipher) : EVP_MAX_KEY_LENGTH;
    iv = cipher ? EVP_CIPHER_get_iv_length(cipher) : EVP_MAX_IV_LENGTH;
}

template <typename T>
std::unique_ptr<T, void (*)(T*)> Unpack(const ASN1_TYPE* parameter, const ASN1_ITEM* item, void (*free)(T*))
{
    if (!parameter || parameter->type != V_ASN1_SEQUENCE)
        return {nullptr, free};
    return {static_cast<T*>(ASN1_TYPE_unpack_sequence(item, parameter)), free};
}

long long ScryptWork(const ASN1_TYPE* parameter)
{
    const auto scrypt = Unpack(parameter, ASN1_ITEM_rptr(SCRYPT_PARAMS), SCRYPT_PARAMS_free);
    if (!scrypt)
        return 0; // nothing to derive with: the decryption fails
    const long long n = Count(scrypt->costParameter, kRefusedWork);
    const long long r = Count(scrypt->blockSize, kRefusedWork);
    const long long p = Count(scrypt->parallelizationParameter, kRefusedWork);
    if (n < 0 || r < 0 || p < 0)
        return kRefusedWork;
    // Each term is at most the bound: the memory fits in 64 bits.
    if (128 * r * (n + 2 + p) > kMaxScryptMemory)
        return kRefusedWork;
    const long long perBlock = Product(n + kScryptOverhead, kScryptMixing, 1);
    const long long perPass = perBlock < 0 ? kRefusedWork : Product(r, perBlock, 1);
    return perPass < 0 ? kRefusedWork : Product(p, perPass, 1);
}

long long Pbkdf2Work(const ASN1_TYPE* parameter, long long keyLength)
{
    const auto pbkdf2 = Unpack(parameter, ASN1_ITEM_rptr(PBKDF2PARAM), PBKDF2PARAM_free);
    if (!pbkdf2)
        return 0;
    int prf = NID_hmacWithSHA1;
    if (pbkdf2->prf)
        prf = OBJ_obj2nid(pbkdf2->prf->algorithm);
    int digest = NID_undef;
    if (!EVP_PBE_find(EVP_PBE_TYPE_PRF, prf, nullptr, &digest, nullptr))
        return 0; // OpenSSL refuses an unknown PRF before deriving
    const DigestCost* cost = CostOf(digest);
    if (!cost)
        return kRefusedWork;
    return Product(Count(pbkdf2->iter, kRefusedWork), cost->hmac, Blocks(keyLength, cost->size));
}

long long Pbes2Work(const ASN1_TYPE* parameter)
{
    const auto pbes2 = Unpack(parameter, ASN1_ITEM_rptr(PBE2PARAM), PBE2PARAM_free);
    if (!pbes2 || !pbes2->keyfunc || !pbes2->encryption)
        return 0;
    long long key = 0;
    long long iv = 0;
    CipherLengths(OBJ_obj2nid(pbes2->encryption->algorithm), key, iv);
    switch (OBJ_obj2nid(pbes2->keyfunc->algorithm)) {
    case NID_id_scrypt:
        return ScryptWork(pbes2->keyfunc->parameter);
    case NID_id_pbkdf2:
        return Pbkdf2Work(pbes2->keyfunc->parameter, key);
    default:
        return EVP_PBE_find(EVP_PBE_TYPE_KDF, OBJ_obj2nid(pbes2->keyfunc->algorithm), nullptr, nullptr, nullptr)
                   ? kRefusedWork
                   : 0;
    }
}

bool IsPkcs12Pbe(int nid)
{
    switch (nid) {
    case NID_pbe_WithSHA1And128BitRC4:
    case NID_pbe_WithSHA1And40BitRC4:
    case NID_pbe_WithSHA1And3_Key_TripleDES_CBC:
    case NID_pbe_WithSHA1And2_Key_TripleDES_CBC:
    case NID_pbe_WithSHA1And128BitRC2_CBC:
    case NID_pbe_WithSHA1And40BitRC2_CBC:
        return true;
    default:
        return false;
    }
}

bool IsPkcs5Pbe(int nid)
{
    switch (nid) {
    case NID_pbeWithMD2AndDES_CBC:
    case NID_pbeWithMD5AndDES_CBC:
    case NID_pbeWithMD2AndRC2_CBC:
    case NID_pbeWithMD5AndRC2_CBC:
    case NID_pbeWithSHA1AndDES_CBC:
    case NID_pbeWithSHA1AndRC2_CBC:
        return true;
    default:
        return false;
    }
}

} // namespace

bool DerivationWork::Add(long long amount)
{
    if (amount < 0 || amount > kMaxKeyDerivationWork - m_total) {
        m_total = kMaxKeyDerivationWork + 1;
        return false;
    }
    m_total += amount;
    return true;
}

long long PbeAlgorithmWork(const X509_ALGOR* algorithm)
{
    if (!algorithm)
        return 0;
    const int nid = OBJ_obj2nid(algorithm->algorithm);
    if (nid == NID_pbes2)
        return Pbes2Work(algorithm->parameter);
    int cipher = NID_undef;
    int digest = NID_undef;
    if (!EVP_PBE_find(EVP_PBE_TYPE_OUTER, nid, &cipher, &digest, nullptr))
        return 0;
    if (!IsPkcs12Pbe(nid) && !IsPkcs5Pbe(nid))
        return kRefusedWork; // one OpenSSL derives with, of no known cost
    const auto pbe = Unpack(algorithm->parameter, ASN1_ITEM_rptr(PBEPARAM), PBEPARAM_free);
    if (!pbe)
        return 0;
    const DigestCost* cost = CostOf(digest);
    if (!cost)
        return kRefusedWork;
    const long long iterations = Count(pbe->iter, 1);
    if (IsPkcs5Pbe(nid))
        return Product(iterations, cost->hash, 1); // PBKDF1: key and IV from one hash
    // The PKCS#12 derivation, for the key and the IV apart.
    long long key = 0;
    long long iv = 0;
    CipherLengths(cipher, key, iv);
    return Product(iterations, cost->hash, Blocks(key, cost->size) + Blocks(iv, cost->size));
}

long long Pkcs12MacWork(const X509_ALGOR* digest, const ASN1_INTEGER* iterations)
{
    const DigestCost* cost = digest ? CostOf(OBJ_obj2nid(digest->algorithm)) : nullptr;
    if (!cost)
        return kRefusedWork;
    return Product(Count(iterations, 1), cost->hash, 1);
}

} // namespace qelstd
