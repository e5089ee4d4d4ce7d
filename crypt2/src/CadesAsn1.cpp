/*
 * Describes CMS signed data to OpenSSL's ASN.1 engine as a set of templates, with functions that
 * decode, encode and free a whole message through the top one, CADES_ContentInfo. The templates
 * nest: the content info holds the signed data, which holds the content, certificates, revocation
 * data and signer infos. Four further templates at the end give the attribute sets, certificates
 * and CRLs their implicit tags, so that each can be coded on its own.
 */
#include "crypt2/CadesAsn1.h"

#include <openssl/objects.h>

namespace QelCrypt2Lib {

// The content is optional, so a detached signature decodes with eContent null. The NDEF forms
// allow indefinite-length output for streaming, but the plain i2d call used below still writes
// definite lengths.
ASN1_NDEF_SEQUENCE(CMS_EncapsulatedContentInfo) = {
    ASN1_SIMPLE(CMS_EncapsulatedContentInfo, eContentType, ASN1_OBJECT),
    ASN1_NDEF_EXP_OPT(CMS_EncapsulatedContentInfo, eContent, ASN1_OCTET_STRING_NDEF, 0)
} ASN1_NDEF_SEQUENCE_END(CMS_EncapsulatedContentInfo)

ASN1_SEQUENCE(CADES_IssuerAndSerialNumber) = {
    ASN1_SIMPLE(CADES_IssuerAndSerialNumber, issuer, X509_NAME),
    ASN1_SIMPLE(CADES_IssuerAndSerialNumber, serialNumber, ASN1_INTEGER)
} ASN1_SEQUENCE_END(CADES_IssuerAndSerialNumber)

ASN1_CHOICE(CMS_SignerIdentifier) = {
    ASN1_SIMPLE(CMS_SignerIdentifier, d.issuerAndSerialNumber, CADES_IssuerAndSerialNumber),
    ASN1_IMP(CMS_SignerIdentifier, d.subjectKeyIdentifier, ASN1_OCTET_STRING, 0)
} ASN1_CHOICE_END(CMS_SignerIdentifier)

ASN1_SEQUENCE(CADES_OtherCertificateFormat) = {
    ASN1_SIMPLE(CADES_OtherCertificateFormat, otherCertFormat, ASN1_OBJECT),
    ASN1_OPT(CADES_OtherCertificateFormat, otherCert, ASN1_ANY)
} ASN1_SEQUENCE_END(CADES_OtherCertificateFormat)

ASN1_CHOICE(CADES_CertificateChoices) = {
    ASN1_SIMPLE(CADES_CertificateChoices, d.certificate, X509),
    ASN1_IMP(CADES_CertificateChoices, d.extendedCertificate, ASN1_SEQUENCE, 0),
    ASN1_IMP(CADES_CertificateChoices, d.v1AttrCert, ASN1_SEQUENCE, 1),
    ASN1_IMP(CADES_CertificateChoices, d.v2AttrCert, ASN1_SEQUENCE, 2),
    ASN1_IMP(CADES_CertificateChoices, d.other, CADES_OtherCertificateFormat, 3)
} ASN1_CHOICE_END(CADES_CertificateChoices)

ASN1_SEQUENCE(CMS_OtherRevocationInfoFormat) = {
    ASN1_SIMPLE(CMS_OtherRevocationInfoFormat, otherRevInfoFormat, ASN1_OBJECT),
    ASN1_OPT(CMS_OtherRevocationInfoFormat, otherRevInfo, ASN1_ANY)
} ASN1_SEQUENCE_END(CMS_OtherRevocationInfoFormat)

ASN1_CHOICE(CMS_RevocationInfoChoice) = {
    ASN1_SIMPLE(CMS_RevocationInfoChoice, d.crl, X509_CRL),
    ASN1_IMP(CMS_RevocationInfoChoice, d.other, CMS_OtherRevocationInfoFormat, 1)
} ASN1_CHOICE_END(CMS_RevocationInfoChoice)

ASN1_SEQUENCE(CADES_SignerInfo) = {
    ASN1_SIMPLE(CADES_SignerInfo, version, LONG),
    ASN1_SIMPLE(CADES_SignerInfo, sid, CMS_SignerIdentifier),
    ASN1_SIMPLE(CADES_SignerInfo, digestAlgorithm, X509_ALGOR),
    ASN1_IMP_SET_OF_OPT(CADES_SignerInfo, signedAttrs, X509_ATTRIBUTE, 0),
    ASN1_SIMPLE(CADES_SignerInfo, signatureAlgorithm, X509_ALGOR),
    ASN1_SIMPLE(CADES_SignerInfo, signature, ASN1_OCTET_STRING),
    ASN1_IMP_SEQUENCE_OF_OPT(CADES_SignerInfo, unsignedAttrs, X509_ATTRIBUTE, 1)
} ASN1_SEQUENCE_END(CADES_SignerInfo)

ASN1_NDEF_SEQUENCE(CADES_SignedData) = {
    ASN1_SIMPLE(CADES_SignedData, version, LONG),
    ASN1_SET_OF(CADES_SignedData, digestAlgorithms, X509_ALGOR),
    ASN1_SIMPLE(CADES_SignedData, encapContentInfo, CMS_EncapsulatedContentInfo),
    ASN1_IMP_SET_OF_OPT(CADES_SignedData, certificates, CADES_CertificateChoices, 0),
    ASN1_IMP_SET_OF_OPT(CADES_SignedData, crls, CMS_RevocationInfoChoice, 1),
    ASN1_SET_OF(CADES_SignedData, signerInfos, CADES_SignerInfo)
} ASN1_NDEF_SEQUENCE_END(CADES_SignedData)

ASN1_ADB_TEMPLATE(cades_default) = ASN1_EXP(CADES_ContentInfo, d.other, ASN1_ANY, 0);

// Chooses the type of the union d from contentType. The signed-data type selects d.signedData,
// while another type falls to the default and is kept as ASN1_ANY in d.other. Check contentType
// before touching d, since both members share storage.
ASN1_ADB(CADES_ContentInfo) = {
    ADB_ENTRY(NID_pkcs7_signed, ASN1_NDEF_EXP(CADES_ContentInfo, d.signedData, CADES_SignedData, 0)),
} ASN1_ADB_END(CADES_ContentInfo, 0, contentType, 0, &cades_default_tt, NULL);

// contentType has to stay first: it must be decoded before the entry after it can look up its
// template.
ASN1_NDEF_SEQUENCE(CADES_ContentInfo) = {
    ASN1_SIMPLE(CADES_ContentInfo, contentType, ASN1_OBJECT),
    ASN1_ADB_OBJECT(CADES_ContentInfo)
} ASN1_NDEF_SEQUENCE_END(CADES_ContentInfo)

ASN1_ITEM_TEMPLATE(CADES_SignedAttributes) =
    ASN1_EX_TEMPLATE_TYPE(ASN1_TFLG_SET_OF | ASN1_TFLG_IMPLICIT, 0, CADES_SignedAttributes, X509_ATTRIBUTE)
ASN1_ITEM_TEMPLATE_END(CADES_SignedAttributes)

ASN1_ITEM_TEMPLATE(CADES_UnsignedAttributes) =
    ASN1_EX_TEMPLATE_TYPE(ASN1_TFLG_SEQUENCE_OF | ASN1_TFLG_IMPLICIT, 1, CADES_UnsignedAttributes, X509_ATTRIBUTE)
ASN1_ITEM_TEMPLATE_END(CADES_UnsignedAttributes)

ASN1_ITEM_TEMPLATE(CADES_Certificates) =
    ASN1_EX_TEMPLATE_TYPE(ASN1_TFLG_SET_OF | ASN1_TFLG_IMPLICIT, 0, CADES_Certificates, CADES_CertificateChoices)
ASN1_ITEM_TEMPLATE_END(CADES_Certificates)

ASN1_ITEM_TEMPLATE(CADES_Crls) =
    ASN1_EX_TEMPLATE_TYPE(ASN1_TFLG_SET_OF | ASN1_TFLG_IMPLICIT, 1, CADES_Crls, CMS_RevocationInfoChoice)
ASN1_ITEM_TEMPLATE_END(CADES_Crls)

CADES_ContentInfo* DecodeCadesContentInfo(const unsigned char* der, long size)
{
    if (!der || size <= 0)
        return nullptr;
    // d2i moves the pointer it is given past what it has read, so it gets a copy.
    const unsigned char* in = der;
    // With no object to reuse, a new tree is allocated; the caller owns it and releases it with
    // FreeCadesContentInfo. Malformed input gives null.
    return reinterpret_cast<CADES_ContentInfo*>(ASN1_item_d2i(nullptr, &in, size, ASN1_ITEM_rptr(CADES_ContentInfo)));
}

// On success the caller owns the buffer and frees it with OPENSSL_free. SET OF elements are
// written in DER order, so input that was not DER can come back with different bytes.
bool EncodeCadesContentInfo(const CADES_ContentInfo* info, unsigned char** der, int* size)
{
    if (!info || !der || !size)
        return false;
    *der = nullptr;
    *size = ASN1_item_i2d(reinterpret_cast<const ASN1_VALUE*>(info), der, ASN1_ITEM_rptr(CADES_ContentInfo));
    // i2d reports failure as zero or a negative number, which is also what the caller then finds
    // in size.
    return *size > 0;
}

// Releases the tree with everything below it; null is ignored.
void FreeCadesContentInfo(CADES_ContentInfo* info)
{
    ASN1_item_free(reinterpret_cast<ASN1_VALUE*>(info), ASN1_ITEM_rptr(CADES_ContentInfo));
}

} // namespace QelCrypt2Lib
