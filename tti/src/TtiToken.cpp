// The token calls: the TSTInfo's fields, the signer's certificate and the
// signature.
#include "tti/Tti.h"

#include "TtiBuffers.h"

#include <common/DottedOid.h>
#include <common/TimeStampSigner.h>

#include <openssl/bio.h>
#include <openssl/buffer.h>
#include <openssl/err.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstring>
#include <string>

using namespace QelTti;

namespace {

struct TstFree {
    void operator()(TS_TST_INFO* p) const { TS_TST_INFO_free(p); }
};
struct BioFree {
    void operator()(BIO* p) const { BIO_free(p); }
};
// Frees the certificates along with the stack, so the stack must hold a reference of its own to
// each one.
struct CertsFree {
    void operator()(STACK_OF(X509) * p) const { sk_X509_pop_free(p, X509_free); }
};
struct X509Free {
    void operator()(X509* p) const { X509_free(p); }
};

// The bytes of a string into a field; false when they do not fit.
bool PutField(unsigned char* field, size_t capacity, uint32_t& length, const ASN1_STRING* value)
{
    // An absent value counts as success with length 0, which is how a token without a nonce is
    // reported.
    length = 0;
    if (value == nullptr)
        return true;
    const int count = ASN1_STRING_length(value);
    // A value larger than the field is refused whole, since a shortened hash, serial or nonce
    // would be a different value.
    if (count < 0 || static_cast<size_t>(count) > capacity)
        return false;
    std::memcpy(field, ASN1_STRING_get0_data(value), static_cast<size_t>(count));
    length = static_cast<uint32_t>(count);
    return true;
}

// A dotted identifier into a text field; false when it has none that fits.
bool PutOid(char* field, size_t capacity, const ASN1_OBJECT* object)
{
    const std::string dotted = qelstd::DottedOid(object);
    // A text as long as the field is refused too, as it would leave no room for the terminator.
    // PutText therefore never cuts an identifier.
    if (dotted.empty() || dotted.size() >= capacity)
        return false;
    PutText(field, capacity, dotted);
    return true;
}

std::string NameText(const GENERAL_NAME* name)
{
    std::unique_ptr<BIO, BioFree> bio(BIO_new(BIO_s_mem()));
    if (!bio)
        return {};
    // Directory names are printed in RFC 2253 form, with the escaping of bytes above 127 switched
    // off so that UTF-8 text stays readable. Other kinds of name go through OpenSSL's general
    // printer, which puts the kind in front, as in "DNS:tsa".
    if (name->type == GEN_DIRNAME)
        X509_NAME_print_ex(bio.get(), name->d.directoryName, 0, XN_FLAG_RFC2253 & ~ASN1_STRFLGS_ESC_MSB);
    else
        GENERAL_NAME_print(bio.get(), const_cast<GENERAL_NAME*>(name));
    BUF_MEM* memory = nullptr;
    BIO_get_mem_ptr(bio.get(), &memory);
    // The memory belongs to the BIO, so the text is copied before the BIO is freed on return.
    return memory ? std::string(memory->data, memory->length) : std::string();
}

// Fills the record field by field and may stop halfway with an error. It relies on the caller to
// have zeroed the record before and to wipe it after a failure.
int FillInfo(TtiTstInfo* info, const TS_TST_INFO* tst)
{
    const long version = TS_TST_INFO_get_version(tst);
    if (version < 0 || version > static_cast<long>(UINT32_MAX))
        return TTI_UNEXPECTED_ASN_RESULT;
    info->version = static_cast<uint32_t>(version);
    // The cast is there for getters that take a non-const pointer. What they return stays owned by
    // the TSTInfo and must not be freed here.
    TS_TST_INFO* mutableTst = const_cast<TS_TST_INFO*>(tst);
    TS_MSG_IMPRINT* imprint = TS_TST_INFO_get_msg_imprint(mutableTst);
    const X509_ALGOR* algorithm = imprint ? TS_MSG_IMPRINT_get_algo(imprint) : nullptr;
    const ASN1_OBJECT* algorithmOid = nullptr;
    if (algorithm)
        X509_ALGOR_get0(&algorithmOid, nullptr, nullptr, algorithm);
    // An identifier that is missing from the token gives the same code as one too long for its
    // field.
    if (!PutOid(info->policy, sizeof info->policy, TS_TST_INFO_get_policy_id(mutableTst)) ||
        !PutOid(info->hashAlgorithm, sizeof info->hashAlgorithm, algorithmOid))
        return TTI_BUFFER_TOO_SMALL;
    // The serial and nonce are copied as the content bytes of their integers, so serial 258 is
    // stored as 01 02 with serialLength 2.
    if (!PutField(info->hash, sizeof info->hash, info->hashLength, imprint ? TS_MSG_IMPRINT_get_msg(imprint) : nullptr) ||
        !PutField(info->serial, sizeof info->serial, info->serialLength, TS_TST_INFO_get_serial(tst)) ||
        !PutField(info->nonce, sizeof info->nonce, info->nonceLength, TS_TST_INFO_get_nonce(tst)))
        return TTI_BUFFER_TOO_SMALL;
    const ASN1_GENERALIZEDTIME* time = TS_TST_INFO_get_time(tst);
    const int timeLength = time ? ASN1_STRING_length(time) : 0;
    // With 44 bytes in the field at most 43 characters are accepted. The copy writes no
    // terminator; the zeroed record provides it.
    if (timeLength < 0 || static_cast<size_t>(timeLength) >= sizeof info->genTime)
        return TTI_BUFFER_TOO_SMALL;
    if (time)
        std::memcpy(info->genTime, ASN1_STRING_get0_data(time), static_cast<size_t>(timeLength));
    info->ordering = TS_TST_INFO_get_ordering(tst) ? 1 : 0;
    // The name is optional in a TSTInfo; without one, tsaName stays empty.
    if (const GENERAL_NAME* tsa = TS_TST_INFO_get_tsa(mutableTst))
        PutText(info->tsaName, sizeof info->tsaName, NameText(tsa));
    return TTI_OK;
}

} // namespace

extern "C" int TTI_GetTST_TSTInfoEx(TtiTstInfo* info, const unsigned char* token, uint32_t length)
{
    if (info == nullptr || token == nullptr || info->size != sizeof(TtiTstInfo))
        return TTI_INVALID_PARAMETER;
    // Clears everything after the size field, so the caller can use the same record again without
    // setting its size anew.
    std::memset(reinterpret_cast<unsigned char*>(info) + sizeof info->size, 0, sizeof *info - sizeof info->size);
    CmsPtr cms = DecodeToken(token, length);
    std::unique_ptr<TS_TST_INFO, TstFree> tst(cms ? QEL_TS_GetTstInfo(cms.get()) : nullptr);
    // Decoding failures are told by the return code alone, so nothing is left in OpenSSL's error
    // queue.
    ERR_clear_error();
    if (!tst)
        return TTI_NOT_A_TOKEN;
    const int result = FillInfo(info, tst.get());
    // A failed call leaves no half-filled record behind.
    if (result != TTI_OK)
        std::memset(reinterpret_cast<unsigned char*>(info) + sizeof info->size, 0, sizeof *info - sizeof info->size);
    return result;
}

extern "C" int TTI_GetTST_TSACert(unsigned char* out, uint32_t* size, const unsigned char* token, uint32_t length)
{
    if (size == nullptr || token == nullptr)
        return TTI_INVALID_PARAMETER;
    CmsPtr cms = DecodeToken(token, length);
    ERR_clear_error();
    // Other CMS types can decode as well, but only signed data has a signer to look for.
    if (!cms || OBJ_obj2nid(CMS_get0_type(cms.get())) != NID_pkcs7_signed)
        return TTI_NOT_A_TOKEN;
    // The certificate returned is owned here and released after its DER has been made.
    std::unique_ptr<X509, X509Free> certificate(qelstd::TimeStampTokenSignerCertificate(cms.get()));
    if (!certificate)
        return TTI_NO_TSA_CERTIFICATE;
    const std::string der = Der(certificate.get(), [](const X509* c, unsigned char** p) { return i2d_X509(c, p); });
    if (der.empty())
        return TTI_UNEXPECTED_ASN_RESULT;
    return PutBytes(reinterpret_cast<const unsigned char*>(der.data()), der.size(), out, size);
}

// Picks the signer's certificate, checks the signature with it, then checks that the certificate
// is fit for time-stamping and is the one the token names. The later checks run only when the
// signature holds.
extern "C" int TTI_VerifyTST_Signature(const unsigned char* token, uint32_t length, const unsigned char* certificate,
                                       uint32_t certificateLength)
{
    // A null certificate with length 0 asks for the signer's certificate from the token; a null
    // one with a length is a caller's mistake.
    if (token == nullptr || (certificate == nullptr && certificateLength != 0))
        return TTI_INVALID_PARAMETER;
    CmsPtr cms = DecodeToken(token, length);
    if (!cms || OBJ_obj2nid(CMS_get0_type(cms.get())) != NID_pkcs7_signed) {
        ERR_clear_error();
        return TTI_NOT_A_TOKEN;
    }
    std::unique_ptr<X509, X509Free> given;
    if (certificate != nullptr) {
        const unsigned char* p = certificate;
        given.reset(d2i_X509(nullptr, &p, static_cast<long>(certificateLength)));
        // A given certificate that does not decode is an error and does not fall back to the one
        // in the token.
        if (!given) {
            ERR_clear_error();
            return TTI_INVALID_PARAMETER;
        }
    }
    // Either source hands over ownership, so the signer is released the same way in both cases.
    std::unique_ptr<X509, X509Free> signer(given ? given.release() : qelstd::TimeStampTokenSignerCertificate(cms.get()));
    if (!signer) {
        ERR_clear_error();
        return TTI_NO_TSA_CERTIFICATE;
    }
    // This stack is the only place CMS_verify may take the signer's certificate from, as
    // CMS_NOINTERN ignores those inside the token. A given certificate that is not the signer's
    // therefore fails.
    std::unique_ptr<STACK_OF(X509), CertsFree> certificates(sk_X509_new_null());
    if (!certificates || !sk_X509_push(certificates.get(), signer.get()))
        return TTI_MEMORY_ERROR;
    // The stack and the signer pointer each free the certificate at the end, so a second reference
    // is needed. It is taken only after the push worked; a failed push leaves the signer as sole
    // owner.
    X509_up_ref(signer.get());
    // The chain is the caller's to build, and so is the check of the further
    // certificates the token names on it; the signer itself must be a
    // time-stamping authority's certificate that the token names as its own.
    const int ok = CMS_verify(cms.get(), certificates.get(), nullptr, nullptr, nullptr,
                              CMS_NOINTERN | CMS_NO_SIGNER_CERT_VERIFY | CMS_BINARY);
    ERR_clear_error();
    if (ok != 1)
        return TTI_SIGNATURE_ERROR;
    // A certificate unfit for time-stamping is reported like a bad signature, while a token naming
    // another signing certificate has a code of its own.
    switch (qelstd::CheckTimeStampSigner(cms.get(), signer.get(), nullptr)) {
    case qelstd::TimeStampSignerFault::None:
        return TTI_OK;
    case qelstd::TimeStampSignerFault::Usage:
        return TTI_SIGNATURE_ERROR;
    case qelstd::TimeStampSignerFault::SigningCertificate:
        // Leaves the switch for the return below, which also serves a fault value that has no case
        // here.
        break;
    }
    return TTI_ESSCERTID_FAILED;
}
