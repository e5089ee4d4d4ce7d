#include "common/QelSignSize.h"

#include "common/QelHelpers.h"

#include <openssl/asn1.h>
#include <openssl/objects.h>
#include <openssl/pkcs7.h>

#include <cstring>
#include <ctime>
#include <memory>

namespace {

struct Failed {};

// Number of length octets of a DER length n.
long H(long n)
{
    if (n < 128)
        return 1;
    long bytes = 0;
    for (unsigned long v = static_cast<unsigned long>(n); v != 0; v >>= 8)
        ++bytes;
    return 1 + bytes;
}

long Checked(long n)
{
    if (n < 0)
        throw Failed{};
    return n;
}

template <typename T, void (*Free)(T*)>
struct Deleter {
    void operator()(T* p) const { Free(p); }
};
template <typename T, void (*Free)(T*)>
using Owned = std::unique_ptr<T, Deleter<T, Free>>;

template <typename T, void (*Free)(T*)>
T* Made(Owned<T, Free>& holder, T* made)
{
    if (made == nullptr)
        throw Failed{};
    holder.reset(made);
    return made;
}

long ObjectLength(int nid)
{
    const ASN1_OBJECT* object = OBJ_nid2obj(nid);
    if (object == nullptr)
        throw Failed{};
    return Checked(i2d_ASN1_OBJECT(object, nullptr));
}

// An AlgorithmIdentifier of the object with a NULL parameter.
long AlgIdLength(int nid)
{
    Owned<X509_ALGOR, X509_ALGOR_free> algor;
    Made(algor, X509_ALGOR_new());
    if (OBJ_nid2obj(nid) == nullptr || !X509_ALGOR_set0(algor.get(), OBJ_nid2obj(nid), V_ASN1_NULL, nullptr))
        throw Failed{};
    return Checked(i2d_X509_ALGOR(algor.get(), nullptr));
}

// X509_ATTRIBUTE_create takes the value over when it succeeds.
template <typename T, void (*Free)(T*)>
X509_ATTRIBUTE* CreateAttribute(int nid, int type, Owned<T, Free>& value)
{
    X509_ATTRIBUTE* attribute = X509_ATTRIBUTE_create(nid, type, value.get());
    if (attribute != nullptr)
        value.release();
    return attribute;
}

long AttributeLength(X509_ATTRIBUTE* attribute)
{
    Owned<X509_ATTRIBUTE, X509_ATTRIBUTE_free> owned;
    Made(owned, attribute);
    return Checked(i2d_X509_ATTRIBUTE(attribute, nullptr));
}

// Counts what is written through it and keeps nothing.
long CountedContentLength(BIO* content, int flags)
{
    static BIO_METHOD* method = [] {
        BIO_METHOD* m = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "qel byte counter");
        if (m == nullptr)
            return m;
        BIO_meth_set_write(m, [](BIO* bio, const char* data, int length) {
            (void)data;
            *static_cast<long*>(BIO_get_data(bio)) += length;
            return length;
        });
        BIO_meth_set_puts(m, [](BIO* bio, const char* text) {
            const int length = static_cast<int>(strlen(text));
            *static_cast<long*>(BIO_get_data(bio)) += length;
            return length;
        });
        BIO_meth_set_ctrl(m, [](BIO*, int command, long, void*) -> long { return command == BIO_CTRL_FLUSH; });
        BIO_meth_set_create(m, [](BIO* bio) {
            BIO_set_init(bio, 1);
            return 1;
        });
        return m;
    }();
    if (method == nullptr)
        throw Failed{};
    long count = 0;
    Owned<BIO, BIO_free_all> counter;
    Made(counter, BIO_new(method));
    BIO_set_data(counter.get(), &count);
    if (!SMIME_crlf_copy(content, counter.get(), flags))
        throw Failed{};
    return count;
}

long SigningTimeLength(int64_t signingTime)
{
    const time_t when = signingTime != 0 ? static_cast<time_t>(signingTime) : time(nullptr);
    Owned<ASN1_TIME, ASN1_TIME_free> made;
    Made(made, ASN1_TIME_set(nullptr, when));
    return AttributeLength(CreateAttribute(NID_pkcs9_signingTime, ASN1_STRING_type(made.get()), made));
}

void FreeAlgorithms(STACK_OF(X509_ALGOR)* list)
{
    sk_X509_ALGOR_pop_free(list, X509_ALGOR_free);
}

// OpenSSL's default S/MIME capability list, each entry only when known.
long SmimeCapabilitiesLength()
{
    struct Cap {
        const char* name;
        int nid;
        int keyBits;
        bool digest;
    };
    static const Cap caps[] = {
        {"aes-256-cbc", NID_aes_256_cbc, -1, false},   {"md_gost94", NID_id_GostR3411_94, -1, true},
        {"gost89", NID_id_Gost28147_89, -1, false},      {"aes-192-cbc", NID_aes_192_cbc, -1, false},
        {"aes-128-cbc", NID_aes_128_cbc, -1, false},     {"des-ede3-cbc", NID_des_ede3_cbc, -1, false},
        {"rc2-cbc", NID_rc2_cbc, 128, false},            {"rc2-cbc", NID_rc2_cbc, 64, false},
        {"des-cbc", NID_des_cbc, -1, false},             {"rc2-cbc", NID_rc2_cbc, 40, false},
    };
    Owned<STACK_OF(X509_ALGOR), FreeAlgorithms> list;
    Made(list, sk_X509_ALGOR_new_null());
    for (const Cap& cap : caps) {
        const bool known = cap.digest ? EVP_get_digestbyname(OBJ_nid2sn(cap.nid)) != nullptr
                                      : EVP_get_cipherbyname(OBJ_nid2sn(cap.nid)) != nullptr;
        if (known && !PKCS7_simple_smimecap(list.get(), cap.nid, cap.keyBits))
            throw Failed{};
    }
    unsigned char* der = nullptr;
    const int length = i2d_X509_ALGORS(list.get(), &der);
    if (length <= 0)
        throw Failed{};
    Owned<ASN1_STRING, ASN1_STRING_free> sequence;
    Made(sequence, ASN1_STRING_new());
    ASN1_STRING_set0(sequence.get(), der, length);
    return AttributeLength(CreateAttribute(NID_SMIMECapabilities, V_ASN1_SEQUENCE, sequence));
}

long SumOfAttributes(STACK_OF(X509_ATTRIBUTE)* attributes)
{
    long sum = 0;
    for (int i = 0; i < sk_X509_ATTRIBUTE_num(attributes); ++i)
        sum += Checked(i2d_X509_ATTRIBUTE(sk_X509_ATTRIBUTE_value(attributes, i), nullptr));
    return sum;
}

long Estimate(X509* signer, EVP_PKEY* key, STACK_OF(X509)* certs, BIO* content, int flags, const EVP_MD* digest,
              STACK_OF(X509_ATTRIBUTE)* signedAttrs, STACK_OF(X509_ATTRIBUTE)* unsignedAttrs, int64_t signingTime)
{
    const int digestNid = EVP_MD_get_type(digest);
    // 1. contentType, version, digestAlgorithms
    const long A = ObjectLength(NID_pkcs7_signed);
    Owned<ASN1_INTEGER, ASN1_INTEGER_free> one;
    Made(one, ASN1_INTEGER_new());
    if (!ASN1_INTEGER_set(one.get(), 1))
        throw Failed{};
    const long V = Checked(i2d_ASN1_INTEGER(one.get(), nullptr));
    const long X = AlgIdLength(digestNid);
    long P = H(X) + V + X;
    // 2.-3. encapsulated content
    long D = ObjectLength(NID_pkcs7_data);
    if (!(flags & PKCS7_DETACHED)) {
        const long bytes = CountedContentLength(content, flags);
        const long O = bytes + H(bytes) + 1;
        D += O + H(O) + 1;
    }
    P += H(D) + D + 2;
    // 4. certificates: the extra ones go in even without the signer's
    if (!(flags & PKCS7_NOCERTS) || sk_X509_num(certs) > 0) {
        long F = 0;
        if (!(flags & PKCS7_NOCERTS)) {
            const long own = Checked(i2d_X509(signer, nullptr));
            F += own + H(own) + 1;
        }
        for (int i = 0; i < sk_X509_num(certs); ++i) {
            const long length = Checked(i2d_X509(sk_X509_value(certs, i), nullptr));
            F += length + H(length) + 1;
        }
        P += F + 2 * H(F) + 2;
    }
    // 5. version, issuerAndSerialNumber, digestAlgorithm
    const long issuerLength = Checked(i2d_X509_NAME(X509_get_issuer_name(signer), nullptr));
    const long serialLength = Checked(i2d_ASN1_INTEGER(X509_get_serialNumber(signer), nullptr));
    const long I = issuerLength + serialLength + H(issuerLength + serialLength) + 1;
    long S = V + I + AlgIdLength(digestNid);
    // 6. signed attributes
    const bool noAttributes = (flags & PKCS7_NOATTR) != 0;
    if (!noAttributes || sk_X509_ATTRIBUTE_num(signedAttrs) > 0) {
        long sigma = 0;
        if (noAttributes) {
            sigma = SumOfAttributes(signedAttrs);
        } else {
            Owned<ASN1_OCTET_STRING, ASN1_OCTET_STRING_free> digestValue;
            Made(digestValue, ASN1_OCTET_STRING_new());
            const std::unique_ptr<unsigned char[]> zeros(new unsigned char[EVP_MAX_MD_SIZE]());
            if (!ASN1_OCTET_STRING_set(digestValue.get(), zeros.get(), EVP_MD_get_size(digest)))
                throw Failed{};
            sigma += AttributeLength(
                CreateAttribute(NID_pkcs9_messageDigest, V_ASN1_OCTET_STRING, digestValue));
            sigma += AttributeLength(
                X509_ATTRIBUTE_create(NID_pkcs9_contentType, V_ASN1_OBJECT, OBJ_nid2obj(NID_pkcs7_data)));
            sigma += SigningTimeLength(signingTime);
            if (!(flags & PKCS7_NOSMIMECAP))
                sigma += SmimeCapabilitiesLength();
            sigma += SumOfAttributes(signedAttrs);
        }
        S += sigma + 2 * H(sigma) + 2;
    }
    // 7. signature and its algorithm
    long E = Checked(EVP_PKEY_get_size(key));
    E += H(E) + S + AlgIdLength(EVP_PKEY_get_base_id(key)) + 1;
    // 8. unsigned attributes
    if (unsignedAttrs != nullptr) {
        const long U = SumOfAttributes(unsignedAttrs);
        E += U + 2 * H(U) + 2;
    }
    // 9.-10. signer infos, SignedData, ContentInfo
    E += 2 * H(E) + 2 + P;
    E += H(E) + A + 1;
    return E + 2 * H(E) + 2;
}

} // namespace

long QEL_PKCS7_GetSignSize(X509* signer, EVP_PKEY* key, STACK_OF(X509)* certs, BIO* content, int flags,
                           const EVP_MD* digest, STACK_OF(X509_ATTRIBUTE)* signed_attrs,
                           STACK_OF(X509_ATTRIBUTE)* unsigned_attrs, int64_t signing_time)
{
    qel_bt_record* frame = qel_bt_enter(__FILE__, __LINE__, __func__);
    if (signer == nullptr || key == nullptr || content == nullptr || digest == nullptr) {
        qel_bt_error("parametry funkce");
        qel_bt_leave(frame, 0);
        return -1;
    }
    long size = -1;
    try {
        size = Estimate(signer, key, certs, content, flags, digest, signed_attrs, unsigned_attrs, signing_time);
    } catch (const Failed&) {
        qel_bt_result(1);
        size = -1;
    } catch (const std::bad_alloc&) {
        qel_bt_result(1);
        size = -1;
    }
    qel_bt_leave(frame, 0);
    return size;
}
