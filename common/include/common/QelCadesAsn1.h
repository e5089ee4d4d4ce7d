/* The ESS signing-certificate attributes (v1 read here, v2 both ways) and
 * the signature-policy identifier of CAdES signed attributes, as OpenSSL
 * ASN.1 items under the library's own names, and one creator for each
 * value. The creators never throw: they answer null and trace the failure. */
#ifndef QEL_COMMON_QELCADESASN1_H
#define QEL_COMMON_QELCADESASN1_H

#include <openssl/asn1t.h>
#include <openssl/evp.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#ifdef __cplusplus
extern "C" {
#endif

/* IssuerSerial ::= SEQUENCE { issuer GeneralNames, serialNumber INTEGER } */
typedef struct {
    GENERAL_NAMES* issuer;
    ASN1_INTEGER* serial;
} QEL_ESS_ISSUER_SERIAL;

/* ESSCertID ::= SEQUENCE { certHash OCTET STRING, issuerSerial OPTIONAL } */
typedef struct {
    ASN1_OCTET_STRING* hash;
    QEL_ESS_ISSUER_SERIAL* issuer_serial;
} QEL_ESS_CERT_ID;

/* ESSCertIDv2: hashAlgorithm absent means SHA-256. */
typedef struct {
    X509_ALGOR* hash_alg;
    ASN1_OCTET_STRING* hash;
    QEL_ESS_ISSUER_SERIAL* issuer_serial;
} QEL_ESS_CERT_ID_V2;

DEFINE_STACK_OF(QEL_ESS_CERT_ID)
DEFINE_STACK_OF(QEL_ESS_CERT_ID_V2)

typedef struct {
    STACK_OF(QEL_ESS_CERT_ID) * cert_ids;
    STACK_OF(POLICYINFO) * policy_info;
} QEL_ESS_SIGNING_CERT;

typedef struct {
    STACK_OF(QEL_ESS_CERT_ID_V2) * cert_ids;
    STACK_OF(POLICYINFO) * policy_info;
} QEL_ESS_SIGNING_CERT_V2;

typedef struct {
    X509_ALGOR* hashAlgorithm;
    ASN1_OCTET_STRING* hashValue;
} QEL_ESI_OTHER_HASH_ALG_AND_VALUE;

/* The qualifier by its identifier: an IA5String for the SPuri
 * (1.2.840.113549.1.9.16.5.1), a UserNotice for 1.2.840.113549.1.9.16.5.2,
 * anything for the others. */
typedef struct {
    ASN1_OBJECT* sigPolicyQualifierId;
    union {
        ASN1_IA5STRING* uri;
        USERNOTICE* notice;
        ASN1_TYPE* other;
    } d;
} QEL_ESI_SIG_POLICY_QUALIFIER_INFO;

DEFINE_STACK_OF(QEL_ESI_SIG_POLICY_QUALIFIER_INFO)

typedef struct {
    ASN1_OBJECT* sigPolicyId;
    QEL_ESI_OTHER_HASH_ALG_AND_VALUE* sigPolicyHash;
    STACK_OF(QEL_ESI_SIG_POLICY_QUALIFIER_INFO) * sigPolicyQualifiers;
} QEL_ESI_SIGNATURE_POLICY_ID;

/* CHOICE { signaturePolicyId (0), signaturePolicyImplied NULL (1) } */
typedef struct {
    int type;
    union {
        QEL_ESI_SIGNATURE_POLICY_ID* signaturePolicyId;
        ASN1_NULL* signaturePolicyImplied;
    } d;
} QEL_ESI_SIGNATURE_POLICY_IDENTIFIER;

DECLARE_ASN1_FUNCTIONS(QEL_ESS_ISSUER_SERIAL)
DECLARE_ASN1_FUNCTIONS(QEL_ESS_CERT_ID)
DECLARE_ASN1_FUNCTIONS(QEL_ESS_CERT_ID_V2)
DECLARE_ASN1_FUNCTIONS(QEL_ESS_SIGNING_CERT)
DECLARE_ASN1_FUNCTIONS(QEL_ESS_SIGNING_CERT_V2)
DECLARE_ASN1_FUNCTIONS(QEL_ESI_OTHER_HASH_ALG_AND_VALUE)
DECLARE_ASN1_FUNCTIONS(QEL_ESI_SIG_POLICY_QUALIFIER_INFO)
DECLARE_ASN1_FUNCTIONS(QEL_ESI_SIGNATURE_POLICY_ID)
DECLARE_ASN1_FUNCTIONS(QEL_ESI_SIGNATURE_POLICY_IDENTIFIER)

/* The ESSCertIDv2 of one certificate: the hash by md (null: SHA-1), the
 * hashAlgorithm left out for SHA-256, issuerSerial (issuer directoryName
 * and serial number) when asked. */
QEL_ESS_CERT_ID_V2* QEL_ESS_CERT_ID_V2_new_init(X509* cert, int issuer_serial, const EVP_MD* md);

/* SigningCertificateV2 listing the signer, then each of `certs` (may be
 * null) in order; no policies. */
QEL_ESS_SIGNING_CERT_V2* QEL_Attr_SigningCertificateV2_Create(X509* signer, STACK_OF(X509) * certs,
                                                             const EVP_MD* md, int issuer_serial);

/* signaturePolicyId { the dotted OID, { md's algorithm without parameters,
 * the first EVP_MD_size(md) bytes of hash }, qualifiers: the SPuri when
 * `uri` is given, then the user notice (explicitText as UTF8String) when
 * `notice` (UTF-8) is given }. A hash shorter than the digest size, or an
 * OID that is not dotted digits, answers null. */
QEL_ESI_SIGNATURE_POLICY_IDENTIFIER* QEL_Attr_SignaturePolicyIdentifier_Create(const char* oid, const EVP_MD* md,
                                                                             const unsigned char* hash,
                                                                             int hash_length, const char* uri,
                                                                             const char* notice);

#ifdef __cplusplus
}
#endif

#endif
