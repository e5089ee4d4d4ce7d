/* SignedData read field by field so that its certificate set can be
 * edited: every field but the certificate set stays as it was encoded. */
#include "common/QelCmsSignedData.h"

#include <openssl/asn1t.h>
#include <openssl/objects.h>

#include "common/QelHelpers.h"

/* Each ASN1_ANY field holds one whole element with its own tag, so the code neither interprets it
   nor rebuilds it from parsed parts. */
typedef struct {
    ASN1_TYPE* version;
    ASN1_TYPE* digest_algorithms;
    ASN1_TYPE* encap_content_info;
    STACK_OF(ASN1_TYPE) * certificates; /* [0] IMPLICIT, order kept */
    STACK_OF(ASN1_TYPE) * crls;         /* [1] IMPLICIT, order kept */
    ASN1_TYPE* signer_infos;
} QEL_SIGNED_DATA_RAW;

typedef struct {
    ASN1_OBJECT* content_type;
    QEL_SIGNED_DATA_RAW* content;
} QEL_CONTENT_INFO_RAW;

/* The fields are listed in encoding order. SEQUENCE OF is used for the two sets because a SET OF
   encoder would sort the entries; the implicit tag replaces the universal one, so the bytes on the
   wire look the same. */
ASN1_SEQUENCE(QEL_SIGNED_DATA_RAW) = {
    ASN1_SIMPLE(QEL_SIGNED_DATA_RAW, version, ASN1_ANY),
    ASN1_SIMPLE(QEL_SIGNED_DATA_RAW, digest_algorithms, ASN1_ANY),
    ASN1_SIMPLE(QEL_SIGNED_DATA_RAW, encap_content_info, ASN1_ANY),
    ASN1_IMP_SEQUENCE_OF_OPT(QEL_SIGNED_DATA_RAW, certificates, ASN1_ANY, 0),
    ASN1_IMP_SEQUENCE_OF_OPT(QEL_SIGNED_DATA_RAW, crls, ASN1_ANY, 1),
    ASN1_SIMPLE(QEL_SIGNED_DATA_RAW, signer_infos, ASN1_ANY),
} static_ASN1_SEQUENCE_END(QEL_SIGNED_DATA_RAW)

ASN1_SEQUENCE(QEL_CONTENT_INFO_RAW) = {
    ASN1_SIMPLE(QEL_CONTENT_INFO_RAW, content_type, ASN1_OBJECT),
    ASN1_EXP(QEL_CONTENT_INFO_RAW, content, QEL_SIGNED_DATA_RAW, 0),
} static_ASN1_SEQUENCE_END(QEL_CONTENT_INFO_RAW)

/* CertificateChoices v1AttrCert [1] and v2AttrCert [2], both constructed. */
static int IsAttributeCertificate(const ASN1_TYPE* entry)
{
    /* An element with a context tag arrives as V_ASN1_OTHER, its string holding the full encoding
       with the header. A plain certificate is a universal SEQUENCE and so stops here. */
    if (entry == NULL || entry->type != V_ASN1_OTHER || entry->value.asn1_string == NULL ||
        ASN1_STRING_length(entry->value.asn1_string) < 1)
        return 0;
    /* The first byte is the tag: 0x80 (context) + 0x20 (constructed) + 1 gives 0xA1, and with 2 it
       gives 0xA2. Entries tagged 0xA3 are kept. */
    const unsigned char tag = ASN1_STRING_get0_data(entry->value.asn1_string)[0];
    return tag == 0xA1 || tag == 0xA2;
}

/* Returns a new object that the caller frees, or NULL on failure. The input is only encoded, so it
   keeps its attribute certificates and stays with the caller. */
CMS_ContentInfo* QEL_CMS_SignedData_RemoveAttributeCertificates(CMS_ContentInfo* cms)
{
    qel_bt_record* frame = qel_bt_enter(__FILE__, __LINE__, __func__);
    if (cms == NULL) {
        qel_bt_error("parametr funkce");
        qel_bt_leave(frame, 0);
        return NULL;
    }
    if (OBJ_obj2nid(CMS_get0_type(cms)) != NID_pkcs7_signed) {
        qel_bt_error("parametr neobsahuje CMS typu '%s'", "pkcs7-signedData");
        qel_bt_leave(frame, 0);
        return NULL;
    }
    CMS_ContentInfo* result = NULL;
    unsigned char* der = NULL;
    unsigned char* edited = NULL;
    QEL_CONTENT_INFO_RAW* raw = NULL;
    int length = i2d_CMS_ContentInfo(cms, &der);
    /* Decoding advances p, so der keeps the start of the block for the release at the end. */
    const unsigned char* p = der;
    if (length > 0)
        raw = (QEL_CONTENT_INFO_RAW*)ASN1_item_d2i(NULL, &p, length, ASN1_ITEM_rptr(QEL_CONTENT_INFO_RAW));
    if (raw == NULL || raw->content == NULL) {
        qel_bt_result(1);
        goto done;
    }
    int removed = 0;
    STACK_OF(ASN1_TYPE)* certificates = raw->content->certificates;
    /* Counting down keeps the indexes still to be visited valid after a deletion. An absent set
       counts as -1, so the loop does not run. */
    for (int i = sk_ASN1_TYPE_num(certificates) - 1; i >= 0; --i) {
        if (IsAttributeCertificate(sk_ASN1_TYPE_value(certificates, i))) {
            /* Deletion only unlinks the entry and returns it; it must be freed here. */
            ASN1_TYPE_free(sk_ASN1_TYPE_delete(certificates, i));
            ++removed;
        }
    }
    length = ASN1_item_i2d((const ASN1_VALUE*)raw, &edited, ASN1_ITEM_rptr(QEL_CONTENT_INFO_RAW));
    p = edited;
    if (length > 0)
        result = d2i_CMS_ContentInfo(NULL, &p, length);
    if (result == NULL) {
        qel_bt_result(1);
        goto done;
    }
    qel_bt_print("pocet odstranenych atributovych certifikatu: %i", removed);
/* Success and failure both end here; the pointers start as NULL, which the free functions accept. */
done:
    ASN1_item_free((ASN1_VALUE*)raw, ASN1_ITEM_rptr(QEL_CONTENT_INFO_RAW));
    OPENSSL_free(der);
    OPENSSL_free(edited);
    qel_bt_leave(frame, 0);
    return result;
}
