/*
 * Wraps OpenSSL so that a simulated card can make, rebuild and use RSA and P-384 keys while its
 * callers handle a private key as a PEM string. Functions that use a key parse the string with
 * FromPem, work on the resulting EVP_PKEY and return plain values; functions that make one end in
 * ToPem. The signing functions differ in padding and digest but share Sign. Apart from the pool
 * that RSA generation asks first, no state passes from one call to the next, and checked OpenSSL
 * failures surface as the std::runtime_error thrown by Fail.
 */
#include "cardsim/CardKey.h"
#include "cardsim/KeyPool.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/obj_mac.h>
#include <openssl/param_build.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <memory>
#include <stdexcept>

namespace CardSim::CardKey {
namespace {

// One deleter serves each OpenSSL type used here, because overload resolution picks the matching
// free function from the pointer type. A new type needs its own overload before Ptr can hold it.
struct Free {
    void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
    void operator()(EVP_PKEY_CTX* p) const { EVP_PKEY_CTX_free(p); }
    void operator()(BIO* p) const { BIO_free(p); }
    void operator()(BIGNUM* p) const { BN_free(p); }
    void operator()(BN_CTX* p) const { BN_CTX_free(p); }
    void operator()(OSSL_PARAM_BLD* p) const { OSSL_PARAM_BLD_free(p); }
    void operator()(OSSL_PARAM* p) const { OSSL_PARAM_free(p); }
    void operator()(EC_GROUP* p) const { EC_GROUP_free(p); }
    void operator()(EC_POINT* p) const { EC_POINT_free(p); }
    void operator()(ECDSA_SIG* p) const { ECDSA_SIG_free(p); }
};
template <class T> using Ptr = std::unique_ptr<T, Free>;

// Being noreturn, this lets callers use a pointer straight after its null check. The exception
// type matters: Card::Decipher catches std::runtime_error and turns it into a status word.
[[noreturn]] void Fail(const char* what)
{
    throw std::runtime_error(std::string("key operation failed: ") + what);
}

// The PEM is written without encryption, since no cipher or passphrase is passed, so FromPem can
// read it back without one.
std::string ToPem(EVP_PKEY* key)
{
    Ptr<BIO> bio(BIO_new(BIO_s_mem()));
    if (!bio || !PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr))
        Fail("PEM encoding");
    // The memory belongs to the BIO and is not terminated by a zero, so it is copied by length
    // before the BIO is freed on return.
    char* data = nullptr;
    long size = BIO_get_mem_data(bio.get(), &data);
    return std::string(data, static_cast<size_t>(size));
}

Ptr<EVP_PKEY> FromPem(const std::string& pem)
{
    // The BIO reads the string in place without copying it, so the string must outlive the BIO. An
    // empty string holds no key and ends in Fail.
    Ptr<BIO> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    Ptr<EVP_PKEY> key(bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr) : nullptr);
    if (!key)
        Fail("no usable private key");
    return key;
}

// Gives the shortest big-endian form, without leading zeros: 65537 becomes 01 00 01, and zero
// becomes an empty vector. Where a fixed width is needed, use BN_bn2binpad as SignEcdsa does.
Bytes BnBytes(const BIGNUM* bn)
{
    Bytes out(static_cast<size_t>(BN_num_bytes(bn)));
    BN_bn2bin(bn, out.data());
    return out;
}

// Reads unsigned big-endian bytes. Empty input gives the number zero rather than an error, so
// callers test for zero where it would be meaningless.
Ptr<BIGNUM> BnOf(const Bytes& bytes)
{
    Ptr<BIGNUM> bn(BN_bin2bn(bytes.data(), static_cast<int>(bytes.size()), nullptr));
    if (!bn)
        Fail("big number");
    return bn;
}

// Builds a private key of the named type. Numbers pushed into the builder must still be alive
// here, because OSSL_PARAM_BLD_to_param is what copies their values.
Ptr<EVP_PKEY> FromParams(const char* type, OSSL_PARAM_BLD* bld)
{
    Ptr<OSSL_PARAM> params(OSSL_PARAM_BLD_to_param(bld));
    Ptr<EVP_PKEY_CTX> ctx(EVP_PKEY_CTX_new_from_name(nullptr, type, nullptr));
    EVP_PKEY* key = nullptr;
    if (!params || !ctx || EVP_PKEY_fromdata_init(ctx.get()) <= 0
        || EVP_PKEY_fromdata(ctx.get(), &key, EVP_PKEY_KEYPAIR, params.get()) <= 0)
        Fail("building the key");
    return Ptr<EVP_PKEY>(key);
}

// Signs input as it stands and never hashes it. A padding of 0 leaves the RSA settings alone,
// which is how EC keys come through. A digest name tells OpenSSL which hash the input already is,
// so the input length must match that digest.
Bytes Sign(EVP_PKEY* key, const Bytes& input, int padding, const char* md, bool pss)
{
    Ptr<EVP_PKEY_CTX> ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, key, nullptr));
    if (!ctx || EVP_PKEY_sign_init(ctx.get()) <= 0)
        Fail("sign init");
    if (padding && EVP_PKEY_CTX_set_rsa_padding(ctx.get(), padding) <= 0)
        Fail("padding");
    if (md) {
        const EVP_MD* digest = EVP_get_digestbyname(md);
        if (!digest || EVP_PKEY_CTX_set_signature_md(ctx.get(), digest) <= 0)
            Fail("digest");
        // Salt length and mask generation both follow the digest: a SHA-256 hash gets a 32-byte
        // salt and MGF1 with SHA-256. A verifier must use the same parameters.
        if (pss && (EVP_PKEY_CTX_set_rsa_pss_saltlen(ctx.get(), RSA_PSS_SALTLEN_DIGEST) <= 0
                    || EVP_PKEY_CTX_set_rsa_mgf1_md(ctx.get(), digest) <= 0))
            Fail("PSS parameters");
    }
    // The first call reports an upper bound and the second the real length. A DER-encoded ECDSA
    // signature is often shorter than the bound, so without the final resize it would carry
    // trailing bytes.
    size_t size = 0;
    if (EVP_PKEY_sign(ctx.get(), nullptr, &size, input.data(), input.size()) <= 0)
        Fail("signature size");
    Bytes out(size);
    if (EVP_PKEY_sign(ctx.get(), out.data(), &size, input.data(), input.size()) <= 0)
        Fail("signature");
    out.resize(size);
    return out;
}

} // namespace

// Infers the hash from its length alone. The empty string means no digest has this length;
// SignDigestInfo and SignPss then throw, while Card::ComputeSignature falls back to a raw
// signature.
std::string DigestForLength(size_t length)
{
    switch (length) {
    case 20: return "SHA1";
    case 28: return "SHA224";
    case 32: return "SHA256";
    case 48: return "SHA384";
    case 64: return "SHA512";
    default: return "";
    }
}

std::string GenerateRsa(int bits)
{
    // An empty string from the pool means it has no key to give for this size, and the slower
    // generation below takes over.
    std::string pooled = KeyPool::TakeRsa(bits);
    if (!pooled.empty())
        return pooled;
    Ptr<EVP_PKEY_CTX> ctx(EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr));
    EVP_PKEY* key = nullptr;
    if (!ctx || EVP_PKEY_keygen_init(ctx.get()) <= 0
        || EVP_PKEY_CTX_set_rsa_keygen_bits(ctx.get(), bits) <= 0
        || EVP_PKEY_generate(ctx.get(), &key) <= 0)
        Fail("RSA generation");
    // Takes ownership before encoding, so that the key is freed even if ToPem throws.
    Ptr<EVP_PKEY> owned(key);
    return ToPem(key);
}

std::string GenerateEcP384()
{
    Ptr<EVP_PKEY> key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "secp384r1"));
    if (!key)
        Fail("EC generation");
    return ToPem(key.get());
}

// Derives the private exponent and the CRT values from the two primes and e. With p = 61, q = 53
// and e = 17: n = 3233, phi = 3120, d = 2753, dmp1 = 2753 mod 60 = 53, dmq1 = 2753 mod 52 = 49 and
// iqmp = 38, since 53 * 38 mod 61 = 1.
std::string RsaFromPrimes(const Bytes& pBytes, const Bytes& qBytes, const Bytes& eBytes)
{
    Ptr<BN_CTX> bnctx(BN_CTX_new());
    auto p = BnOf(pBytes), q = BnOf(qBytes), e = BnOf(eBytes);
    Ptr<BIGNUM> n(BN_new()), d(BN_new()), p1(BN_new()), q1(BN_new()), phi(BN_new()),
        dmp1(BN_new()), dmq1(BN_new()), iqmp(BN_new());
    // The order matters, as each step uses results of earlier ones and the chain stops at the
    // first failure. An e that shares a factor with phi has no inverse and ends here too.
    if (!bnctx || !n || !d || !p1 || !q1 || !phi || !dmp1 || !dmq1 || !iqmp
        || BN_is_zero(p.get()) || BN_is_zero(q.get())
        || !BN_mul(n.get(), p.get(), q.get(), bnctx.get())
        || !BN_sub(p1.get(), p.get(), BN_value_one()) || !BN_sub(q1.get(), q.get(), BN_value_one())
        || !BN_mul(phi.get(), p1.get(), q1.get(), bnctx.get())
        || !BN_mod_inverse(d.get(), e.get(), phi.get(), bnctx.get())
        || !BN_mod(dmp1.get(), d.get(), p1.get(), bnctx.get())
        || !BN_mod(dmq1.get(), d.get(), q1.get(), bnctx.get())
        || !BN_mod_inverse(iqmp.get(), q.get(), p.get(), bnctx.get()))
        Fail("RSA parts");
    Ptr<OSSL_PARAM_BLD> bld(OSSL_PARAM_BLD_new());
    if (!bld || !OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_RSA_N, n.get())
        || !OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_RSA_E, e.get())
        || !OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_RSA_D, d.get())
        || !OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_RSA_FACTOR1, p.get())
        || !OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_RSA_FACTOR2, q.get())
        || !OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_RSA_EXPONENT1, dmp1.get())
        || !OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_RSA_EXPONENT2, dmq1.get())
        || !OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_RSA_COEFFICIENT1, iqmp.get()))
        Fail("RSA parameters");
    auto key = FromParams("RSA", bld.get());
    return ToPem(key.get());
}

// Only the private scalar is given, so the public point is computed as scalar times generator; the
// key is then built from both.
std::string EcP384FromScalar(const Bytes& dBytes)
{
    Ptr<EC_GROUP> group(EC_GROUP_new_by_curve_name(NID_secp384r1));
    auto d = BnOf(dBytes);
    Ptr<EC_POINT> pub(group ? EC_POINT_new(group.get()) : nullptr);
    Ptr<BN_CTX> bnctx(BN_CTX_new());
    if (!pub || !bnctx || BN_is_zero(d.get())
        || !EC_POINT_mul(group.get(), pub.get(), d.get(), nullptr, nullptr, bnctx.get()))
        Fail("EC point");
    // An uncompressed P-384 point is one format byte plus two 48-byte coordinates, 97 bytes in
    // total. Another size, including 0 on failure, is refused below.
    unsigned char point[97];
    size_t size = EC_POINT_point2oct(group.get(), pub.get(), POINT_CONVERSION_UNCOMPRESSED, point, sizeof point, bnctx.get());
    Ptr<OSSL_PARAM_BLD> bld(OSSL_PARAM_BLD_new());
    if (size != sizeof point || !bld
        || !OSSL_PARAM_BLD_push_utf8_string(bld.get(), OSSL_PKEY_PARAM_GROUP_NAME, "secp384r1", 0)
        || !OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_PRIV_KEY, d.get())
        || !OSSL_PARAM_BLD_push_octet_string(bld.get(), OSSL_PKEY_PARAM_PUB_KEY, point, size))
        Fail("EC parameters");
    auto key = FromParams("EC", bld.get());
    return ToPem(key.get());
}

bool IsEc(const std::string& pem)
{
    return EVP_PKEY_is_a(FromPem(pem).get(), "EC");
}

PublicKeyParts PublicOf(const std::string& pem)
{
    auto key = FromPem(pem);
    PublicKeyParts parts;
    if (EVP_PKEY_is_a(key.get(), "EC")) {
        parts.ec = true;
        unsigned char point[133];
        size_t size = 0;
        if (!EVP_PKEY_get_octet_string_param(key.get(), OSSL_PKEY_PARAM_PUB_KEY, point, sizeof point, &size) || size < 3)
            Fail("EC public point");
        // Drops the leading format byte, so a 97-byte P-384 point is kept as 96 bytes. Ecdh
        // accepts this shorter form and puts the byte back.
        parts.point.assign(point + 1, point + size);
        return parts;
    }
    BIGNUM* n = nullptr;
    BIGNUM* e = nullptr;
    if (!EVP_PKEY_get_bn_param(key.get(), OSSL_PKEY_PARAM_RSA_N, &n) || !EVP_PKEY_get_bn_param(key.get(), OSSL_PKEY_PARAM_RSA_E, &e)) {
        // Neither number has an owner yet. If n was read but e was not, n must be freed by hand
        // before throwing; BN_free accepts null.
        BN_free(n);
        Fail("RSA public parts");
    }
    Ptr<BIGNUM> nOwned(n), eOwned(e);
    parts.modulus = BnBytes(n);
    parts.exponent = BnBytes(e);
    return parts;
}

// For an RSA key the maximum output size equals the modulus length, so 2048 bits give 256. For an
// EC key the same call would give the maximum signature size instead.
size_t ModulusBytes(const std::string& pem)
{
    auto key = FromPem(pem);
    return static_cast<size_t>(EVP_PKEY_get_size(key.get()));
}

// Applies PKCS #1 v1.5 padding without adding a DigestInfo, so the caller supplies one if it is
// wanted. The padding takes at least 11 bytes: a 256-byte modulus leaves room for 245, and longer
// input throws.
Bytes SignRaw(const std::string& pem, const Bytes& data)
{
    auto key = FromPem(pem);
    return Sign(key.get(), data, RSA_PKCS1_PADDING, nullptr, false);
}

Bytes SignDigestInfo(const std::string& pem, const Bytes& hash)
{
    std::string md = DigestForLength(hash.size());
    if (md.empty())
        Fail("hash length");
    auto key = FromPem(pem);
    return Sign(key.get(), hash, RSA_PKCS1_PADDING, md.c_str(), false);
}

Bytes SignPss(const std::string& pem, const Bytes& hash)
{
    std::string md = DigestForLength(hash.size());
    if (md.empty())
        Fail("hash length");
    auto key = FromPem(pem);
    return Sign(key.get(), hash, RSA_PKCS1_PSS_PADDING, md.c_str(), true);
}

// Converts OpenSSL's DER signature into r followed by s, both at fixed width, so that a reader can
// split it in the middle.
Bytes SignEcdsa(const std::string& pem, const Bytes& hash)
{
    auto key = FromPem(pem);
    Bytes der = Sign(key.get(), hash, 0, nullptr, false);
    const unsigned char* p = der.data();
    Ptr<ECDSA_SIG> sig(d2i_ECDSA_SIG(nullptr, &p, static_cast<long>(der.size())));
    if (!sig)
        Fail("ECDSA signature");
    // Rounds the key size up to whole bytes: (384 + 7) / 8 = 48, so the output is 96 bytes.
    // Shorter values are padded with zeros on the left.
    size_t half = static_cast<size_t>(EVP_PKEY_get_bits(key.get()) + 7) / 8;
    Bytes out(half * 2);
    if (BN_bn2binpad(ECDSA_SIG_get0_r(sig.get()), out.data(), static_cast<int>(half)) < 0
        || BN_bn2binpad(ECDSA_SIG_get0_s(sig.get()), out.data() + half, static_cast<int>(half)) < 0)
        Fail("ECDSA encoding");
    return out;
}

Bytes Decrypt(const std::string& pem, const Bytes& cryptogram, bool oaep)
{
    auto key = FromPem(pem);
    Ptr<EVP_PKEY_CTX> ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, key.get(), nullptr));
    if (!ctx || EVP_PKEY_decrypt_init(ctx.get()) <= 0
        || EVP_PKEY_CTX_set_rsa_padding(ctx.get(), oaep ? RSA_PKCS1_OAEP_PADDING : RSA_PKCS1_PADDING) <= 0)
        Fail("decrypt init");
    // OAEP uses SHA-256 both for the label hash and for MGF1. They are separate settings, and
    // decryption fails if either differs from what the sender used.
    if (oaep && (EVP_PKEY_CTX_set_rsa_oaep_md(ctx.get(), EVP_sha256()) <= 0
                 || EVP_PKEY_CTX_set_rsa_mgf1_md(ctx.get(), EVP_sha256()) <= 0))
        Fail("OAEP parameters");
    size_t size = 0;
    if (EVP_PKEY_decrypt(ctx.get(), nullptr, &size, cryptogram.data(), cryptogram.size()) <= 0)
        Fail("decrypt size");
    Bytes out(size);
    if (EVP_PKEY_decrypt(ctx.get(), out.data(), &size, cryptogram.data(), cryptogram.size()) <= 0)
        Fail("decrypt");
    out.resize(size);
    return out;
}

Bytes Ecdh(const std::string& pem, const Bytes& point)
{
    auto key = FromPem(pem);
    Bytes encoded = point;
    // A point with its format byte has odd length, 97 for P-384. Even length means the two
    // coordinates came alone, so the uncompressed marker is put in front.
    if (encoded.size() % 2 == 0)
        encoded.insert(encoded.begin(), 0x04);
    Ptr<OSSL_PARAM_BLD> bld(OSSL_PARAM_BLD_new());
    if (!bld || !OSSL_PARAM_BLD_push_utf8_string(bld.get(), OSSL_PKEY_PARAM_GROUP_NAME, "secp384r1", 0)
        || !OSSL_PARAM_BLD_push_octet_string(bld.get(), OSSL_PKEY_PARAM_PUB_KEY, encoded.data(), encoded.size()))
        Fail("peer parameters");
    Ptr<OSSL_PARAM> params(OSSL_PARAM_BLD_to_param(bld.get()));
    Ptr<EVP_PKEY_CTX> pctx(EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr));
    EVP_PKEY* peer = nullptr;
    // The peer is built from its public half alone. Bytes that do not encode a point on the curve
    // are refused here.
    if (!params || !pctx || EVP_PKEY_fromdata_init(pctx.get()) <= 0
        || EVP_PKEY_fromdata(pctx.get(), &peer, EVP_PKEY_PUBLIC_KEY, params.get()) <= 0)
        Fail("peer point");
    Ptr<EVP_PKEY> peerOwned(peer);
    Ptr<EVP_PKEY_CTX> ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, key.get(), nullptr));
    size_t size = 0;
    if (!ctx || EVP_PKEY_derive_init(ctx.get()) <= 0 || EVP_PKEY_derive_set_peer(ctx.get(), peer) <= 0
        || EVP_PKEY_derive(ctx.get(), nullptr, &size) <= 0)
        Fail("ECDH");
    Bytes out(size);
    if (EVP_PKEY_derive(ctx.get(), out.data(), &size) <= 0)
        Fail("ECDH");
    out.resize(size);
    return out;
}

} // namespace CardSim::CardKey
