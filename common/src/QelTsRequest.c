/* TimeStampReq from a hash. */
#include "common/QelTsRequest.h"

#include <openssl/objects.h>
#include <openssl/x509.h>

#include "common/QelHelpers.h"

/* Builds a version 1 time-stamp request around a hash the caller has already computed.
   QEL_TS_CreateRequestFromHash checks the arguments, resolves the digest name and then runs the
   setters in turn, each only while the earlier ones succeeded. The static setters build temporary
   objects, which the TS_ calls copy, so they free their own on success and failure alike. The
   caller owns the returned request. */
static int SetImprint(TS_REQ* request, const EVP_MD* md, const unsigned char* hash, int length)
{
    int ok = 0;
    TS_MSG_IMPRINT* imprint = TS_MSG_IMPRINT_new();
    X509_ALGOR* algorithm = X509_ALGOR_new();
    /* V_ASN1_UNDEF leaves the algorithm parameters out instead of encoding an ASN.1 NULL. */
    if (imprint && algorithm && X509_ALGOR_set0(algorithm, OBJ_nid2obj(EVP_MD_get_type(md)), V_ASN1_UNDEF, NULL) &&
        TS_MSG_IMPRINT_set_algo(imprint, algorithm) && TS_MSG_IMPRINT_set_msg(imprint, (unsigned char*)hash, length) &&
        TS_REQ_set_msg_imprint(request, imprint))
        ok = 1;
    X509_ALGOR_free(algorithm);
    TS_MSG_IMPRINT_free(imprint);
    return ok;
}

static int SetPolicy(TS_REQ* request, const char* policy)
{
    /* The 1 accepts only dotted numbers, so a policy given by name yields NULL and fails the
       request. */
    ASN1_OBJECT* object = OBJ_txt2obj(policy, 1);
    const int ok = object && TS_REQ_set_policy_id(request, object);
    ASN1_OBJECT_free(object);
    return ok;
}

static int SetNonce(TS_REQ* request, const BIGNUM* nonce)
{
    ASN1_INTEGER* value = BN_to_ASN1_INTEGER(nonce, NULL);
    const int ok = value && TS_REQ_set_nonce(request, value);
    ASN1_INTEGER_free(value);
    return ok;
}

TS_REQ* QEL_TS_CreateRequestFromHash(const unsigned char* hash, int hash_length, const char* algorithm,
                                     const char* policy, const BIGNUM* nonce, int cert_req)
{
    qel_bt_record* frame = qel_bt_enter(__FILE__, __LINE__, __func__);
    if (!hash || hash_length <= 0 || !algorithm) {
        qel_bt_error("parametry funkce");
        qel_bt_leave(frame, 0);
        return NULL;
    }
    /* Short names are tried first, then long ones: "SHA256" is found by this lookup, "sha256" by
       the second. */
    int nid = OBJ_sn2nid(algorithm);
    if (nid == NID_undef)
        nid = OBJ_ln2nid(algorithm);
    const EVP_MD* md = nid == NID_undef ? NULL : EVP_get_digestbynid(nid);
    if (!md) {
        qel_bt_error("nepodporovany hash algoritmus '%s'", algorithm);
        qel_bt_leave(frame, 0);
        return NULL;
    }
    qel_bt_print("HashAlg=%s", algorithm);
    if (policy)
        qel_bt_print("ReqPolicy=%s", policy);
    if (nonce) {
        char* text = BN_bn2dec(nonce);
        qel_bt_print("Nonce=%s", text ? text : "");
        OPENSSL_free(text);
    }
    qel_bt_print("CertReq=%i", cert_req);

    TS_REQ* request = TS_REQ_new();
    int ok = request && TS_REQ_set_version(request, 1) && SetImprint(request, md, hash, hash_length);
    if (ok && policy)
        ok = SetPolicy(request, policy);
    if (ok && nonce)
        ok = SetNonce(request, nonce);
    if (ok)
        ok = TS_REQ_set_cert_req(request, cert_req ? 1 : 0);
    /* One exit for every failed step; TS_REQ_free accepts NULL, so a failed TS_REQ_new ends here
       too. */
    if (!ok) {
        TS_REQ_free(request);
        request = NULL;
        qel_bt_result(1);
    }
    qel_bt_leave(frame, 0);
    return request;
}
