// TTI_EncodeTSQ_Ex: the request record as a DER TimeStampReq.
#include "tti/Tti.h"

#include "TtiBuffers.h"

#include <common/QelTsRequest.h>

#include <openssl/evp.h>
#include <openssl/objects.h>

#include <memory>
#include <string>

namespace {

struct ReqFree {
    void operator()(TS_REQ* p) const { TS_REQ_free(p); }
};
struct BnFree {
    void operator()(BIGNUM* p) const { BN_free(p); }
};
struct ObjectFree {
    void operator()(ASN1_OBJECT* p) const { ASN1_OBJECT_free(p); }
};

// The digest's OpenSSL short name for a dotted identifier whose digest
// length is `length`; empty when there is no such digest.
std::string DigestName(const char* dotted, uint32_t length)
{
    // The argument 1 admits only the numeric form, so a name such as "sha256" is refused.
    std::unique_ptr<ASN1_OBJECT, ObjectFree> object(OBJ_txt2obj(dotted, 1));
    const int nid = object ? OBJ_obj2nid(object.get()) : NID_undef;
    const EVP_MD* md = nid == NID_undef ? nullptr : EVP_get_digestbynid(nid);
    // The identifier and the hash length must agree: 2.16.840.1.101.3.4.2.1 with length 32 gives
    // "SHA256", while with length 20 it gives an empty string.
    if (md == nullptr || EVP_MD_get_size(md) != static_cast<int>(length))
        return {};
    const char* name = OBJ_nid2sn(nid);
    return name ? name : "";
}

bool IsDottedOid(const char* text)
{
    // Parsing is the test; the object itself is dropped at once.
    std::unique_ptr<ASN1_OBJECT, ObjectFree> object(OBJ_txt2obj(text, 1));
    return object != nullptr;
}

} // namespace

extern "C" int TTI_EncodeTSQ_Ex(const TtiRequest* request, unsigned char* out, uint32_t* size, uint32_t)
{
    using namespace QelTti;
    // The caller's size field must equal this build's record size, so that the fields read below
    // lie where both sides expect them.
    if (request == nullptr || size == nullptr || request->size != sizeof(TtiRequest))
        return TTI_INVALID_PARAMETER;
    // Both texts need a terminator inside their field before they are used as C strings. The
    // algorithm must also be non-empty, hence <= 0, while an empty policy is allowed, hence < 0.
    // The length limits keep later reads inside the hash and nonce arrays.
    if (FieldTextLength(request->hashAlgorithm, sizeof request->hashAlgorithm) <= 0 ||
        FieldTextLength(request->policy, sizeof request->policy) < 0 || request->hashLength == 0 ||
        request->hashLength > sizeof request->hash || request->nonceLength > sizeof request->nonce)
        return TTI_INVALID_PARAMETER;
    const std::string digest = DigestName(request->hashAlgorithm, request->hashLength);
    const bool hasPolicy = request->policy[0] != '\0';
    if (digest.empty() || (hasPolicy && !IsDottedOid(request->policy)))
        return TTI_INVALID_PARAMETER;
    std::unique_ptr<BIGNUM, BnFree> nonce;
    if (request->nonceLength != 0) {
        // The nonce is read as a big-endian number, so leading zero bytes do not survive: 00 1F is
        // sent as the integer 31. A nonce length of 0 leaves the pointer null and the request
        // without a nonce.
        nonce.reset(BN_bin2bn(request->nonce, static_cast<int>(request->nonceLength), nullptr));
        if (!nonce)
            return TTI_MEMORY_ERROR;
    }
    // The nonce is only lent to this call; the unique_ptr above still frees it.
    std::unique_ptr<TS_REQ, ReqFree> query(QEL_TS_CreateRequestFromHash(
        request->hash, static_cast<int>(request->hashLength), digest.c_str(), hasPolicy ? request->policy : nullptr,
        nonce.get(), request->certReq != 0));
    if (!query)
        return TTI_UNEXPECTED_ASN_RESULT;
    const std::string der = Der(query.get(), [](const TS_REQ* q, unsigned char** p) { return i2d_TS_REQ(q, p); });
    if (der.empty())
        return TTI_UNEXPECTED_ASN_RESULT;
    // Nothing is written to the caller's buffer or size before this point, so an earlier error
    // leaves both unchanged.
    return PutBytes(reinterpret_cast<const unsigned char*>(der.data()), der.size(), out, size);
}
