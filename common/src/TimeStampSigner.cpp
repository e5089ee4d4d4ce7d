#include "common/TimeStampSigner.h"

#include "common/QelCadesAsn1.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/x509v3.h>

#include <cstring>
#include <memory>

namespace qelstd {

namespace {

// The one value of the signer's only signed attribute of this type, as a
// SEQUENCE; null when absent, repeated or of another form. `present` tells
// whether the attribute type occurs at all.
const ASN1_STRING* OnlyAttributeValue(CMS_SignerInfo* signer, int nid, bool& present)
{
    const int index = CMS_signed_get_attr_by_NID(signer, nid, -1);
    present = index >= 0;
    if (!present || CMS_signed_get_attr_by_NID(signer, nid, index) >= 0)
        return nullptr;
    X509_ATTRIBUTE* attribute = CMS_signed_get_attr(signer, index);
    if (!attribute || X509_ATTRIBUTE_count(attribute) != 1)
        return nullptr;
    const ASN1_TYPE* value = X509_ATTRIBUTE_get0_type(attribute, 0);
    return value && value->type == V_ASN1_SEQUENCE ? value->value.sequence : nullptr;
}

// An identifier's issuer and serial, when it has them, are the certificate's:
// one directory name equal to its issuer, and its serial number.
bool IssuerSerialMatches(const QEL_ESS_ISSUER_SERIAL* issuerSerial, const X509* certificate)
{
    if (!issuerSerial)
        return true;
    if (sk_GENERAL_NAME_num(issuerSerial->issuer) != 1)
        return false;
    const GENERAL_NAME* name = sk_GENERAL_NAME_value(issuerSerial->issuer, 0);
    return name->type == GEN_DIRNAME && X509_NAME_cmp(name->d.directoryName, X509_get_issuer_name(certificate)) == 0 &&
           ASN1_INTEGER_cmp(issuerSerial->serial, X509_get0_serialNumber(certificate)) == 0;
}

bool IdentifierMatches(const EVP_MD* md, const ASN1_OCTET_STRING* hash, const QEL_ESS_ISSUER_SERIAL* issuerSerial,
                       const X509* certificate)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!md || !hash || X509_digest(certificate, md, digest, &length) != 1)
        return false;
    return static_cast<int>(length) == ASN1_STRING_length(hash) &&
           std::memcmp(digest, ASN1_STRING_get0_data(hash), length) == 0 &&
           IssuerSerialMatches(issuerSerial, certificate);
}

// The first identifier names the signer; each further one, when a path is
// given, a certificate of it other than the signer's (the signer named
// again is out of order).
template <typename Ids, typename Match>
bool IdentifiersName(const Ids& ids, int count, const X509* certificate, const STACK_OF(X509)* path, Match matches)
{
    if (count < 1 || !matches(ids(0), certificate))
        return false;
    for (int i = 1; path && i < count; ++i) {
        bool found = false;
        for (int j = 0; !found && j < sk_X509_num(path); ++j) {
            const X509* onPath = sk_X509_value(path, j);
            found = X509_cmp(onPath, certificate) != 0 && matches(ids(i), onPath);
        }
        if (!found)
            return false;
    }
    return true;
}

bool Version1Names(const ASN1_STRING* value, const X509* certificate, const STACK_OF(X509)* path)
{
    const unsigned char* in = ASN1_STRING_get0_data(value);
    std::unique_ptr<QEL_ESS_SIGNING_CERT, decltype(&QEL_ESS_SIGNING_CERT_free)> attribute(
        d2i_QEL_ESS_SIGNING_CERT(nullptr, &in, ASN1_STRING_length(value)), QEL_ESS_SIGNING_CERT_free);
    if (!attribute)
        return false;
    return IdentifiersName(
        [&](int i) { return sk_QEL_ESS_CERT_ID_value(attribute->cert_ids, i); },
        sk_QEL_ESS_CERT_ID_num(attribute->cert_ids), certificate, path,
        [](const QEL_ESS_CERT_ID* id, const X509* candidate) {
            return IdentifierMatches(EVP_sha1(), id->hash, id->issuer_serial, candidate);
        });
}

bool Version2Names(const ASN1_STRING* value, const X509* certificate, const STACK_OF(X509)* path)
{
    const unsigned char* in = ASN1_STRING_get0_data(value);
    std::unique_ptr<QEL_ESS_SIGNING_CERT_V2, decltype(&QEL_ESS_SIGNING_CERT_V2_free)> attribute(
        d2i_QEL_ESS_SIGNING_CERT_V2(nullptr, &in, ASN1_STRING_length(value)), QEL_ESS_SIGNING_CERT_V2_free);
    if (!attribute)
        return false;
    return IdentifiersName(
        [&](int i) { return sk_QEL_ESS_CERT_ID_V2_value(attribute->cert_ids, i); },
        sk_QEL_ESS_CERT_ID_V2_num(attribute->cert_ids), certificate, path,
        [](const QEL_ESS_CERT_ID_V2* id, const X509* candidate) {
            const EVP_MD* md = EVP_sha256(); // absent: SHA-256
            if (id->hash_alg) {
                const ASN1_OBJECT* object = nullptr;
                X509_ALGOR_get0(&object, nullptr, nullptr, id->hash_alg);
                md = EVP_get_digestbyobj(object);
            }
            return IdentifierMatches(md, id->hash, id->issuer_serial, candidate);
        });
}

} // namespace

bool HasTimeStampingUsageOnly(const X509* certificate)
{
    if (!certificate)
        return false;
    const int index = X509_get_ext_by_NID(certificate, NID_ext_key_usage, -1);
    if (index < 0 || X509_get_ext_by_NID(certificate, NID_ext_key_usage, index) >= 0)
        return false;
    X509_EXTENSION* extension = X509_get_ext(certificate, index);
    if (!X509_EXTENSION_get_critical(extension))
        return false;
    std::unique_ptr<EXTENDED_KEY_USAGE, decltype(&EXTENDED_KEY_USAGE_free)> usage(
        static_cast<EXTENDED_KEY_USAGE*>(X509V3_EXT_d2i(extension)), EXTENDED_KEY_USAGE_free);
    ERR_clear_error();
    return usage && sk_ASN1_OBJECT_num(usage.get()) == 1 &&
           OBJ_obj2nid(sk_ASN1_OBJECT_value(usage.get(), 0)) == NID_time_stamp;
}

bool SigningCertificateNamed(CMS_SignerInfo* signer, const X509* certificate, const STACK_OF(X509)* path)
{
    if (!signer || !certificate)
        return false;
    bool v1Present = false;
    bool v2Present = false;
    const ASN1_STRING* v1 = OnlyAttributeValue(signer, NID_id_smime_aa_signingCertificate, v1Present);
    const ASN1_STRING* v2 = OnlyAttributeValue(signer, NID_id_smime_aa_signingCertificateV2, v2Present);
    bool named = (v1Present || v2Present) && (!v1Present || (v1 && Version1Names(v1, certificate, path))) &&
                 (!v2Present || (v2 && Version2Names(v2, certificate, path)));
    ERR_clear_error();
    return named;
}

X509* TimeStampTokenSignerCertificate(CMS_ContentInfo* token)
{
    STACK_OF(CMS_SignerInfo)* signers = token ? CMS_get0_SignerInfos(token) : nullptr;
    if (sk_CMS_SignerInfo_num(signers) != 1) {
        ERR_clear_error();
        return nullptr;
    }
    CMS_SignerInfo* signer = sk_CMS_SignerInfo_value(signers, 0);
    STACK_OF(X509)* certificates = CMS_get1_certs(token);
    X509* found = nullptr;
    for (int i = 0; !found && i < sk_X509_num(certificates); ++i) {
        X509* candidate = sk_X509_value(certificates, i);
        if (CMS_SignerInfo_cert_cmp(signer, candidate) == 0 && X509_up_ref(candidate) == 1)
            found = candidate;
    }
    sk_X509_pop_free(certificates, X509_free);
    ERR_clear_error();
    return found;
}

TimeStampSignerFault CheckTimeStampSigner(CMS_ContentInfo* token, const X509* certificate, const STACK_OF(X509)* path)
{
    if (!HasTimeStampingUsageOnly(certificate))
        return TimeStampSignerFault::Usage;
    STACK_OF(CMS_SignerInfo)* signers = token ? CMS_get0_SignerInfos(token) : nullptr;
    if (sk_CMS_SignerInfo_num(signers) != 1 ||
        !SigningCertificateNamed(sk_CMS_SignerInfo_value(signers, 0), certificate, path)) {
        ERR_clear_error();
        return TimeStampSignerFault::SigningCertificate;
    }
    return TimeStampSignerFault::None;
}

} // namespace qelstd
