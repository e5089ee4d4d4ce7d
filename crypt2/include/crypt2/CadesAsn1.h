// The library's own ASN.1 items of a CMS signed message. They decode and
// encode like OpenSSL's CMS items, except that a signer's unsigned
// attributes are written in the order held, never re-sorted. OpenSSL's CMS
// functions are given the DER of a message, not these structures.
#pragma once

#include <openssl/asn1t.h>
#include <openssl/x509.h>

namespace QelCrypt2Lib {

struct CMS_EncapsulatedContentInfo {
    ASN1_OBJECT* eContentType;
    ASN1_OCTET_STRING* eContent; // null when detached
    int partial;                 // not encoded
};

struct CADES_IssuerAndSerialNumber {
    X509_NAME* issuer;
    ASN1_INTEGER* serialNumber;
};

struct CMS_SignerIdentifier {
    enum { issuerAndSerialNumber = 0, subjectKeyIdentifier = 1 };
    int type;
    union {
        CADES_IssuerAndSerialNumber* issuerAndSerialNumber;
        ASN1_OCTET_STRING* subjectKeyIdentifier;
    } d;
};

struct CADES_OtherCertificateFormat {
    ASN1_OBJECT* otherCertFormat;
    ASN1_TYPE* otherCert;
};

struct CADES_CertificateChoices {
    enum { certificate = 0, extendedCertificate = 1, v1AttrCert = 2, v2AttrCert = 3, other = 4 };
    int type;
    union {
        X509* certificate;
        ASN1_STRING* extendedCertificate;
        ASN1_STRING* v1AttrCert;
        ASN1_STRING* v2AttrCert;
        CADES_OtherCertificateFormat* other;
    } d;
};

struct CMS_OtherRevocationInfoFormat {
    ASN1_OBJECT* otherRevInfoFormat;
    ASN1_TYPE* otherRevInfo;
};

struct CMS_RevocationInfoChoice {
    enum { crl = 0, other = 1 };
    int type;
    union {
        X509_CRL* crl;
        CMS_OtherRevocationInfoFormat* other;
    } d;
};

DEFINE_STACK_OF(CADES_CertificateChoices)
DEFINE_STACK_OF(CMS_RevocationInfoChoice)

struct CADES_SignerInfo {
    long version;
    CMS_SignerIdentifier* sid;
    X509_ALGOR* digestAlgorithm;
    STACK_OF(X509_ATTRIBUTE) * signedAttrs;
    X509_ALGOR* signatureAlgorithm;
    ASN1_OCTET_STRING* signature;
    STACK_OF(X509_ATTRIBUTE) * unsignedAttrs; // kept in this order
};

DEFINE_STACK_OF(CADES_SignerInfo)

struct CADES_SignedData {
    long version;
    STACK_OF(X509_ALGOR) * digestAlgorithms;
    CMS_EncapsulatedContentInfo* encapContentInfo;
    STACK_OF(CADES_CertificateChoices) * certificates;
    STACK_OF(CMS_RevocationInfoChoice) * crls;
    STACK_OF(CADES_SignerInfo) * signerInfos;
};

struct CADES_ContentInfo {
    ASN1_OBJECT* contentType;
    union {
        ASN1_TYPE* other;
        CADES_SignedData* signedData;
    } d;
};

DECLARE_ASN1_ITEM(CMS_EncapsulatedContentInfo)
DECLARE_ASN1_ITEM(CADES_IssuerAndSerialNumber)
DECLARE_ASN1_ITEM(CMS_SignerIdentifier)
DECLARE_ASN1_ITEM(CADES_OtherCertificateFormat)
DECLARE_ASN1_ITEM(CADES_CertificateChoices)
DECLARE_ASN1_ITEM(CMS_OtherRevocationInfoFormat)
DECLARE_ASN1_ITEM(CMS_RevocationInfoChoice)
DECLARE_ASN1_ITEM(CADES_SignerInfo)
DECLARE_ASN1_ITEM(CADES_SignedData)
DECLARE_ASN1_ITEM(CADES_ContentInfo)
// The tagged lists alone: [0] IMPLICIT SET OF Attribute, [1] IMPLICIT
// SEQUENCE OF Attribute, [0] IMPLICIT SET OF CertificateChoices and [1]
// IMPLICIT SET OF RevocationInfoChoice.
DECLARE_ASN1_ITEM(CADES_SignedAttributes)
DECLARE_ASN1_ITEM(CADES_UnsignedAttributes)
DECLARE_ASN1_ITEM(CADES_Certificates)
DECLARE_ASN1_ITEM(CADES_Crls)

// Decodes a ContentInfo; null when the bytes are no such structure.
// Release with FreeCadesContentInfo.
CADES_ContentInfo* DecodeCadesContentInfo(const unsigned char* der, long size);
// The DER of the structure; false when it cannot be encoded.
bool EncodeCadesContentInfo(const CADES_ContentInfo* info, unsigned char** der, int* size);
void FreeCadesContentInfo(CADES_ContentInfo* info);

} // namespace QelCrypt2Lib
