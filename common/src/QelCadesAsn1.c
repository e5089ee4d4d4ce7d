/* ESS signing-certificate and signature-policy identifier items, with
 * their creators. */
#include "common/QelCadesAsn1.h"

#include <string.h>

#include <openssl/objects.h>

#include "common/QelHelpers.h"

ASN1_SEQUENCE(QEL_ESS_ISSUER_SERIAL) = {
    ASN1_SEQUENCE_OF(QEL_ESS_ISSUER_SERIAL, issuer, GENERAL_NAME),
    ASN1_SIMPLE(QEL_ESS_ISSUER_SERIAL, serial, ASN1_INTEGER),
} ASN1_SEQUENCE_END(QEL_ESS_ISSUER_SERIAL)

ASN1_SEQUENCE(QEL_ESS_CERT_ID) = {
    ASN1_SIMPLE(QEL_ESS_CERT_ID, hash, ASN1_OCTET_STRING),
    ASN1_OPT(QEL_ESS_CERT_ID, issuer_serial, QEL_ESS_ISSUER_SERIAL),
} ASN1_SEQUENCE_END(QEL_ESS_CERT_ID)

ASN1_SEQUENCE(QEL_ESS_SIGNING_CERT) = {
    ASN1_SEQUENCE_OF(QEL_ESS_SIGNING_CERT, cert_ids, QEL_ESS_CERT_ID),
    ASN1_SEQUENCE_OF_OPT(QEL_ESS_SIGNING_CERT, policy_info, POLICYINFO),
} ASN1_SEQUENCE_END(QEL_ESS_SIGNING_CERT)

ASN1_SEQUENCE(QEL_ESS_CERT_ID_V2) = {
    ASN1_OPT(QEL_ESS_CERT_ID_V2, hash_alg, X509_ALGOR),
    ASN1_SIMPLE(QEL_ESS_CERT_ID_V2, hash, ASN1_OCTET_STRING),
    ASN1_OPT(QEL_ESS_CERT_ID_V2, issuer_serial, QEL_ESS_ISSUER_SERIAL),
} ASN1_SEQUENCE_END(QEL_ESS_CERT_ID_V2)

ASN1_SEQUENCE(QEL_ESS_SIGNING_CERT_V2) = {
    ASN1_SEQUENCE_OF(QEL_ESS_SIGNING_CERT_V2, cert_ids, QEL_ESS_CERT_ID_V2),
    ASN1_SEQUENCE_OF_OPT(QEL_ESS_SIGNING_CERT_V2, policy_info, POLICYINFO),
} ASN1_SEQUENCE_END(QEL_ESS_SIGNING_CERT_V2)

ASN1_SEQUENCE(QEL_ESI_OTHER_HASH_ALG_AND_VALUE) = {
    ASN1_SIMPLE(QEL_ESI_OTHER_HASH_ALG_AND_VALUE, hashAlgorithm, X509_ALGOR),
    ASN1_SIMPLE(QEL_ESI_OTHER_HASH_ALG_AND_VALUE, hashValue, ASN1_OCTET_STRING),
} ASN1_SEQUENCE_END(QEL_ESI_OTHER_HASH_ALG_AND_VALUE)

ASN1_ADB_TEMPLATE(qel_spq_default) = ASN1_SIMPLE(QEL_ESI_SIG_POLICY_QUALIFIER_INFO, d.other, ASN1_ANY);

ASN1_ADB(QEL_ESI_SIG_POLICY_QUALIFIER_INFO) = {
    ADB_ENTRY(NID_id_smime_spq_ets_sqt_uri, ASN1_SIMPLE(QEL_ESI_SIG_POLICY_QUALIFIER_INFO, d.uri, ASN1_IA5STRING)),
    ADB_ENTRY(NID_id_smime_spq_ets_sqt_unotice,
              ASN1_SIMPLE(QEL_ESI_SIG_POLICY_QUALIFIER_INFO, d.notice, USERNOTICE)),
} ASN1_ADB_END(QEL_ESI_SIG_POLICY_QUALIFIER_INFO, 0, sigPolicyQualifierId, 0, &qel_spq_default_tt, NULL);

ASN1_SEQUENCE(QEL_ESI_SIG_POLICY_QUALIFIER_INFO) = {
    ASN1_SIMPLE(QEL_ESI_SIG_POLICY_QUALIFIER_INFO, sigPolicyQualifierId, ASN1_OBJECT),
    ASN1_ADB_OBJECT(QEL_ESI_SIG_POLICY_QUALIFIER_INFO),
} ASN1_SEQUENCE_END(QEL_ESI_SIG_POLICY_QUALIFIER_INFO)

ASN1_SEQUENCE(QEL_ESI_SIGNATURE_POLICY_ID) = {
    ASN1_SIMPLE(QEL_ESI_SIGNATURE_POLICY_ID, sigPolicyId, ASN1_OBJECT),
    ASN1_SIMPLE(QEL_ESI_SIGNATURE_POLICY_ID, sigPolicyHash, QEL_ESI_OTHER_HASH_ALG_AND_VALUE),
    ASN1_SEQUENCE_OF_OPT(QEL_ESI_SIGNATURE_POLICY_ID, sigPolicyQualifiers, QEL_ESI_SIG_POLICY_QUALIFIER_INFO),
} ASN1_SEQUENCE_END(QEL_ESI_SIGNATURE_POLICY_ID)

ASN1_CHOICE(QEL_ESI_SIGNATURE_POLICY_IDENTIFIER) = {
    ASN1_SIMPLE(QEL_ESI_SIGNATURE_POLICY_IDENTIFIER, d.signaturePolicyId, QEL_ESI_SIGNATURE_POLICY_ID),
    ASN1_SIMPLE(QEL_ESI_SIGNATURE_POLICY_IDENTIFIER, d.signaturePolicyImplied, ASN1_NULL),
} ASN1_CHOICE_END(QEL_ESI_SIGNATURE_POLICY_IDENTIFIER)

IMPLEMENT_ASN1_FUNCTIONS(QEL_ESS_ISSUER_SERIAL)
IMPLEMENT_ASN1_FUNCTIONS(QEL_ESS_CERT_ID)
IMPLEMENT_ASN1_FUNCTIONS(QEL_ESS_CERT_ID_V2)
IMPLEMENT_ASN1_FUNCTIONS(QEL_ESS_SIGNING_CERT)
IMPLEMENT_ASN1_FUNCTIONS(QEL_ESS_SIGNING_CERT_V2)
IMPLEMENT_ASN1_FUNCTIONS(QEL_ESI_OTHER_HASH_ALG_AND_VALUE)
IMPLEMENT_ASN1_FUNCTIONS(QEL_ESI_SIG_POLICY_QUALIFIER_INFO)
IMPLEMENT_ASN1_FUNCTIONS(QEL_ESI_SIGNATURE_POLICY_ID)
IMPLEMENT_ASN1_FUNCTIONS(QEL_ESI_SIGNATURE_POLICY_IDENTIFIER)

/* The digest's algorithm identifier without a parameters field. */
static X509_ALGOR* DigestAlgorithm(const EVP_MD* md)
{
    X509_ALGOR* algorithm = X509_ALGOR_new();
    if (algorithm && !X509_ALGOR_set0(algorithm, OBJ_nid2obj(EVP_MD_get_type(md)), V_ASN1_UNDEF, NULL)) {
        X509_ALGOR_free(algorithm);
        return NULL;
    }
    return algorithm;
}

static QEL_ESS_ISSUER_SERIAL* IssuerSerial(X509* cert)
{
    QEL_ESS_ISSUER_SERIAL* result = QEL_ESS_ISSUER_SERIAL_new();
    GENERAL_NAME* name = GENERAL_NAME_new();
    X509_NAME* issuer = X509_NAME_dup(X509_get_issuer_name(cert));
    ASN1_INTEGER* serial = ASN1_INTEGER_dup(X509_get0_serialNumber(cert));
    if (!result || !name || !issuer || !serial)
        goto err;
    GENERAL_NAME_set0_value(name, GEN_DIRNAME, issuer);
    issuer = NULL;
    if (!sk_GENERAL_NAME_push(result->issuer, name))
        goto err;
    name = NULL;
    ASN1_INTEGER_free(result->serial);
    result->serial = serial;
    return result;
err:
    X509_NAME_free(issuer);
    GENERAL_NAME_free(name);
    ASN1_INTEGER_free(serial);
    QEL_ESS_ISSUER_SERIAL_free(result);
    return NULL;
}

QEL_ESS_CERT_ID_V2* QEL_ESS_CERT_ID_V2_new_init(X509* cert, int issuer_serial, const EVP_MD* md)
{
    qel_bt_record* frame = qel_bt_enter(__FILE__, __LINE__, __func__);
    unsigned char hash[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    QEL_ESS_CERT_ID_V2* id = NULL;
    if (!cert) {
        qel_bt_error("parametr funkce");
        goto err;
    }
    if (!md)
        md = EVP_sha1();
    /* Caches the certificate's extension data and SHA-1 digest. */
    X509_check_purpose(cert, -1, 0);
    if (!X509_digest(cert, md, hash, &length))
        goto err;
    id = QEL_ESS_CERT_ID_V2_new();
    if (!id)
        goto err;
    if (EVP_MD_get_type(md) != NID_sha256) {
        id->hash_alg = DigestAlgorithm(md);
        if (!id->hash_alg)
            goto err;
    }
    if (!ASN1_OCTET_STRING_set(id->hash, hash, (int)length))
        goto err;
    if (issuer_serial) {
        id->issuer_serial = IssuerSerial(cert);
        if (!id->issuer_serial)
            goto err;
    }
    qel_bt_leave(frame, 0);
    return id;
err:
    QEL_ESS_CERT_ID_V2_free(id);
    qel_bt_result(1);
    qel_bt_leave(frame, 0);
    return NULL;
}

QEL_ESS_SIGNING_CERT_V2* QEL_Attr_SigningCertificateV2_Create(X509* signer, STACK_OF(X509) * certs,
                                                             const EVP_MD* md, int issuer_serial)
{
    qel_bt_record* frame = qel_bt_enter(__FILE__, __LINE__, __func__);
    QEL_ESS_SIGNING_CERT_V2* result = QEL_ESS_SIGNING_CERT_V2_new();
    QEL_ESS_CERT_ID_V2* id = NULL;
    int i;
    if (!result)
        goto err;
    id = QEL_ESS_CERT_ID_V2_new_init(signer, issuer_serial, md);
    if (!id || !sk_QEL_ESS_CERT_ID_V2_push(result->cert_ids, id))
        goto err;
    id = NULL;
    for (i = 0; certs && i < sk_X509_num(certs); ++i) {
        id = QEL_ESS_CERT_ID_V2_new_init(sk_X509_value(certs, i), issuer_serial, md);
        if (!id || !sk_QEL_ESS_CERT_ID_V2_push(result->cert_ids, id))
            goto err;
        id = NULL;
    }
    qel_bt_leave(frame, 0);
    return result;
err:
    QEL_ESS_CERT_ID_V2_free(id);
    QEL_ESS_SIGNING_CERT_V2_free(result);
    qel_bt_result(1);
    qel_bt_leave(frame, 0);
    return NULL;
}

static int AddUriQualifier(STACK_OF(QEL_ESI_SIG_POLICY_QUALIFIER_INFO) * list, const char* uri)
{
    QEL_ESI_SIG_POLICY_QUALIFIER_INFO* info = QEL_ESI_SIG_POLICY_QUALIFIER_INFO_new();
    if (!info)
        return 0;
    info->sigPolicyQualifierId = OBJ_nid2obj(NID_id_smime_spq_ets_sqt_uri);
    info->d.uri = ASN1_IA5STRING_new();
    if (!info->d.uri || !ASN1_STRING_set(info->d.uri, uri, (int)strlen(uri)) ||
        !sk_QEL_ESI_SIG_POLICY_QUALIFIER_INFO_push(list, info)) {
        QEL_ESI_SIG_POLICY_QUALIFIER_INFO_free(info);
        return 0;
    }
    return 1;
}

static int AddNoticeQualifier(STACK_OF(QEL_ESI_SIG_POLICY_QUALIFIER_INFO) * list, const char* notice)
{
    QEL_ESI_SIG_POLICY_QUALIFIER_INFO* info = QEL_ESI_SIG_POLICY_QUALIFIER_INFO_new();
    if (!info)
        return 0;
    info->sigPolicyQualifierId = OBJ_nid2obj(NID_id_smime_spq_ets_sqt_unotice);
    info->d.notice = USERNOTICE_new();
    if (info->d.notice)
        info->d.notice->exptext = ASN1_UTF8STRING_new();
    if (!info->d.notice || !info->d.notice->exptext ||
        !ASN1_STRING_set(info->d.notice->exptext, notice, (int)strlen(notice)) ||
        !sk_QEL_ESI_SIG_POLICY_QUALIFIER_INFO_push(list, info)) {
        QEL_ESI_SIG_POLICY_QUALIFIER_INFO_free(info);
        return 0;
    }
    return 1;
}

QEL_ESI_SIGNATURE_POLICY_IDENTIFIER* QEL_Attr_SignaturePolicyIdentifier_Create(const char* oid, const EVP_MD* md,
                                                                             const unsigned char* hash,
                                                                             int hash_length, const char* uri,
                                                                             const char* notice)
{
    qel_bt_record* frame = qel_bt_enter(__FILE__, __LINE__, __func__);
    QEL_ESI_SIGNATURE_POLICY_IDENTIFIER* result = NULL;
    QEL_ESI_SIGNATURE_POLICY_ID* id = NULL;
    if (!oid || !md || !hash) {
        qel_bt_error("parametr funkce");
        qel_bt_leave(frame, 0);
        return NULL;
    }
    if (hash_length < EVP_MD_get_size(md)) {
        qel_bt_error("kratky hash politiky (%d)", hash_length);
        qel_bt_leave(frame, 0);
        return NULL;
    }
    id = QEL_ESI_SIGNATURE_POLICY_ID_new();
    if (!id)
        goto err;
    ASN1_OBJECT_free(id->sigPolicyId);
    id->sigPolicyId = OBJ_txt2obj(oid, 1);
    if (!id->sigPolicyId)
        goto err;
    X509_ALGOR_free(id->sigPolicyHash->hashAlgorithm);
    id->sigPolicyHash->hashAlgorithm = DigestAlgorithm(md);
    if (!id->sigPolicyHash->hashAlgorithm ||
        !ASN1_OCTET_STRING_set(id->sigPolicyHash->hashValue, hash, EVP_MD_get_size(md)))
        goto err;
    if ((uri && *uri) || (notice && *notice)) {
        id->sigPolicyQualifiers = sk_QEL_ESI_SIG_POLICY_QUALIFIER_INFO_new_null();
        if (!id->sigPolicyQualifiers)
            goto err;
        if (uri && *uri && !AddUriQualifier(id->sigPolicyQualifiers, uri))
            goto err;
        if (notice && *notice && !AddNoticeQualifier(id->sigPolicyQualifiers, notice))
            goto err;
    }
    result = QEL_ESI_SIGNATURE_POLICY_IDENTIFIER_new();
    if (!result)
        goto err;
    result->type = 0;
    result->d.signaturePolicyId = id;
    qel_bt_leave(frame, 0);
    return result;
err:
    QEL_ESI_SIGNATURE_POLICY_ID_free(id);
    qel_bt_result(1);
    qel_bt_leave(frame, 0);
    return NULL;
}
