// Finishing a new signer with OpenSSL's public CMS interface.
#include "SignerFinalize.h"

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <algorithm>
#include <ctime>
#include <memory>
#include <vector>

namespace QelCrypt2Lib {

namespace {

using Bytes = std::vector<unsigned char>;

const EVP_MD* SignerMd(CMS_SignerInfo* signer)
{
    X509_ALGOR* algorithm = nullptr;
    CMS_SignerInfo_get0_algs(signer, nullptr, nullptr, &algorithm, nullptr);
    if (!algorithm)
        return nullptr;
    const ASN1_OBJECT* object = nullptr;
    X509_ALGOR_get0(&object, nullptr, nullptr, algorithm);
    return EVP_get_digestbyobj(object);
}

// The DER SET OF the signer's signed attributes, its members in DER order,
// as it is encoded into the message and as verifiers hash it.
bool SignedAttributesDer(CMS_SignerInfo* signer, Bytes& out)
{
    std::vector<Bytes> members;
    size_t total = 0;
    for (int i = 0; i < CMS_signed_get_attr_count(signer); ++i) {
        X509_ATTRIBUTE* attribute = CMS_signed_get_attr(signer, i);
        const int length = i2d_X509_ATTRIBUTE(attribute, nullptr);
        if (length <= 0)
            return false;
        Bytes der(static_cast<size_t>(length));
        unsigned char* p = der.data();
        i2d_X509_ATTRIBUTE(attribute, &p);
        total += der.size();
        members.push_back(std::move(der));
    }
    std::sort(members.begin(), members.end(), [](const Bytes& a, const Bytes& b) {
        const int c = memcmp(a.data(), b.data(), std::min(a.size(), b.size()));
        return c != 0 ? c < 0 : a.size() < b.size();
    });
    out.assign(1, 0x31);
    if (total < 0x80) {
        out.push_back(static_cast<unsigned char>(total));
    } else {
        Bytes length;
        for (size_t n = total; n; n >>= 8)
            length.insert(length.begin(), static_cast<unsigned char>(n & 0xFF));
        out.push_back(static_cast<unsigned char>(0x80 | length.size()));
        out.insert(out.end(), length.begin(), length.end());
    }
    for (const Bytes& member : members)
        out.insert(out.end(), member.begin(), member.end());
    return true;
}

// The key's signature of a digest made by `md`.
bool SignDigestValue(EVP_PKEY* key, const EVP_MD* md, const unsigned char* digest, size_t digestLength,
                     Bytes& signature)
{
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(EVP_PKEY_CTX_new(key, nullptr),
                                                                     EVP_PKEY_CTX_free);
    size_t length = 0;
    if (!ctx || EVP_PKEY_sign_init(ctx.get()) <= 0 || EVP_PKEY_CTX_set_signature_md(ctx.get(), md) <= 0 ||
        EVP_PKEY_sign(ctx.get(), nullptr, &length, digest, digestLength) <= 0)
        return false;
    signature.resize(length);
    if (EVP_PKEY_sign(ctx.get(), signature.data(), &length, digest, digestLength) <= 0)
        return false;
    signature.resize(length);
    return true;
}

} // namespace

ASN1_TIME* MakeSigningTime(CryptTime signingTime)
{
    const time_t when = signingTime != 0 ? static_cast<time_t>(signingTime) : time(nullptr);
    return ASN1_TIME_adj(nullptr, when, 0, 0);
}

int FinalizeDigestSigner(CMS_ContentInfo* cms, CMS_SignerInfo* signer, const unsigned char* digest,
                         int digestLength, CryptTime signingTime, unsigned flags)
{
    EVP_PKEY* key = nullptr;
    CMS_SignerInfo_get0_algs(signer, &key, nullptr, nullptr, nullptr);
    const EVP_MD* md = SignerMd(signer);
    if (!cms || !key || !md || !digest || digestLength <= 0)
        return 0;
    Bytes signature;
    if (CMS_signed_get_attr_count(signer) < 0) {
        if (!SignDigestValue(key, md, digest, static_cast<size_t>(digestLength), signature))
            return 0;
    } else {
        if (!CMS_signed_add1_attr_by_NID(signer, NID_pkcs9_messageDigest, V_ASN1_OCTET_STRING, digest,
                                         digestLength))
            return 0;
        const ASN1_OBJECT* contentType = CMS_get0_eContentType(cms);
        if (!contentType ||
            !CMS_signed_add1_attr_by_NID(signer, NID_pkcs9_contentType, V_ASN1_OBJECT, contentType, -1))
            return 0;
        if (!(flags & CMS_NOATTR) && CMS_signed_get_attr_by_NID(signer, NID_pkcs9_signingTime, -1) < 0) {
            ASN1_TIME* time = MakeSigningTime(signingTime);
            const int added =
                time && CMS_signed_add1_attr_by_NID(signer, NID_pkcs9_signingTime, ASN1_STRING_type(time), time, -1);
            ASN1_TIME_free(time);
            if (!added)
                return 0;
        }
        Bytes der;
        unsigned char attributesDigest[EVP_MAX_MD_SIZE];
        unsigned attributesDigestLength = 0;
        if (!SignedAttributesDer(signer, der) ||
            !EVP_Digest(der.data(), der.size(), attributesDigest, &attributesDigestLength, md, nullptr) ||
            !SignDigestValue(key, md, attributesDigest, attributesDigestLength, signature))
            return 0;
    }
    ASN1_OCTET_STRING* value = CMS_SignerInfo_get0_signature(signer);
    return value && ASN1_OCTET_STRING_set(value, signature.data(), static_cast<int>(signature.size())) ? 1 : 0;
}

} // namespace QelCrypt2Lib
