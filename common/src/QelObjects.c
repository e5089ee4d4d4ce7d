/* The object identifiers of the authority's certificates. */
#include "common/QelX509Ext.h"

#include <openssl/objects.h>

#include "common/QelHelpers.h"
#include "QelX509ExtInternal.h"

/* One row holds the arguments of one OBJ_create call. The strings are literals, so nothing here is
   ever freed. */
struct QelObject {
    const char* oid;
    /* Either name may be NULL when the object has just one. */
    const char* shortName;
    const char* longName;
};

/* OpenSSL assigns the numeric NIDs at run time, so a row's position says nothing about its NID;
   look it up by identifier or name. A new row needs names that no other object uses, because a
   name already taken makes OBJ_create fail and ends the registration. */
static const struct QelObject kObjects[] = {
    {"2.5.4.97", "organizationIdentifier", "organizationIdentifier"},
    {"1.3.36.8.3.13", NULL, "Common PKI CertHash"},
    {"1.2.203.7064.1.1.12.20180406", "eOP KeyOriginProof", "eOP Proof of the Origin of the Key"},
    {"1.3.6.1.4.1.58213.4.1", NULL, "Qel Smart Card Info (ST 3.0)"},
    {"1.3.6.1.4.1.58213.4.8", NULL, "Qel Smart Card Info QSCD (ST 3.5)"},
    {"1.3.6.1.4.1.58213.4.10", NULL, "Qel Smart Card Info QSCD (ST 3.7)"},
    {"1.3.6.1.4.1.58213.4.9", NULL, "Qel Service QSCD Info"},
    {"1.3.6.1.4.1.58213.4.7", NULL, "Qel Certificates Interconnection"},
    {"1.3.6.1.4.1.58213.4.2", NULL, "Qel Crypto Service Provider"},
    {"1.3.6.1.4.1.58213.4.3", NULL, "Qel Duora ID"},
    {"1.3.6.1.4.1.58213.4.4", NULL, "Qel RA ID"},
    {"1.3.6.1.4.1.58213.4.5", NULL, "Qel Mobile Signature"},
    {"1.3.6.1.4.1.58213.4.6", NULL, "Qel User ID"},
    {"1.3.6.1.4.1.58213.5", NULL, "Qel Statements"},
    {"2.5.29.60", "expiredCertsOnCRL", "X509v3 Expired Certificates On CRL"},
    {"1.3.6.1.4.1.11801.2.3", NULL, "Brel IDS"},
    {"1.3.6.1.4.1.11801.2.1", NULL, "Brel IK"},
    {"1.3.6.1.4.1.311.10.3.12", "msDocumentSigning", "Microsoft Document Signing"},
    {"1.2.840.113549.1.9.16.2.47", "id-smime-aa-signingCertificateV2", NULL},

    /* ETSI EN 319 412-5 and ETSI TS 119 495 objects under their standard names */
    {"1.3.6.1.5.5.7.11.2", "id-qcs-pkixQCSyntax-v2", "id-qcs-pkixQCSyntax-v2"},
    {"0.4.0.1862.1", "id-etsi-qcs", "id-etsi-qcs"},
    {"0.4.0.1862.1.1", "id-etsi-qcs-QcCompliance", "id-etsi-qcs-QcCompliance"},
    {"0.4.0.1862.1.2", "id-etsi-qcs-QcLimitValue", "id-etsi-qcs-QcLimitValue"},
    {"0.4.0.1862.1.3", "id-etsi-qcs-QcRetentionPeriod", "id-etsi-qcs-QcRetentionPeriod"},
    {"0.4.0.1862.1.4", "id-etsi-qcs-QcSSCD", "id-etsi-qcs-QcSSCD"},
    {"0.4.0.1862.1.5", "id-etsi-qcs-QcPDS", "id-etsi-qcs-QcPDS"},
    {"0.4.0.1862.1.6", "id-etsi-qcs-QcType", "id-etsi-qcs-QcType"},
    {"0.4.0.1862.1.6.1", "id-etsi-qct-esign", "id-etsi-qct-esign"},
    {"0.4.0.1862.1.6.2", "id-etsi-qct-eseal", "id-etsi-qct-eseal"},
    {"0.4.0.1862.1.6.3", "id-etsi-qct-web", "id-etsi-qct-web"},
    {"0.4.0.19495.1", "etsi-psd2-roles", "etsi-psd2-roles"},
    {"0.4.0.19495.2", "id-etsi-psd2-qcStatement", "id-etsi-psd2-qcStatement"},
    {"0.4.0.19495.1.1", "id-psd2-role-psp-as", "id-psd2-role-psp-as"},
    {"0.4.0.19495.1.2", "id-psd2-role-psp-pi", "id-psd2-role-psp-pi"},
    {"0.4.0.19495.1.3", "id-psd2-role-psp-ai", "id-psd2-role-psp-ai"},
    {"0.4.0.19495.1.4", "id-psd2-role-psp-ic", "id-psd2-role-psp-ic"},
};

/* Set only after the whole table has been gone through, so a partly finished run does not count as
   done. */
static int g_objectsAdded = 0;

/* Returns 0 when the table is registered, now or by an earlier call, and -1 at the first row that
   OpenSSL refuses. Rows added before the failure stay registered. */
int QEL_Obj_AddAll(void)
{
    qel_bt_record* frame = qel_bt_enter(__FILE__, __LINE__, __func__);
    if (g_objectsAdded) {
        qel_bt_print("OID byla jiz pridana");
        qel_bt_leave(frame, 0);
        return 0;
    }
    /* The count comes from the array's size, so rows can be added without a terminator or a
       separate number to update. */
    for (size_t i = 0; i < sizeof kObjects / sizeof kObjects[0]; ++i) {
        /* The lookup gives NID_undef for an unknown identifier, and only such rows reach
           OBJ_create. */
        const struct QelObject* o = &kObjects[i];
        /* OpenSSL refuses an identifier (or name) it knows already; the ones
         * it ships, such as organizationIdentifier, stay as they are. A
         * later call after a failure skips what was added before. */
        if (OBJ_txt2nid(o->oid) != NID_undef)
            continue;
        if (OBJ_create(o->oid, o->shortName, o->longName) == NID_undef) {
            qel_bt_error("OBJ_create(%s) failed", o->oid);
            qel_bt_ext_error(1);
            qel_bt_leave(frame, 0);
            return -1;
        }
    }
    /* Also reached when every row was skipped because OpenSSL knew them all. */
    g_objectsAdded = 1;
    qel_bt_leave(frame, 0);
    return 0;
}

int QEL_Obj_Added(void) { return g_objectsAdded; }

/* Resets the flag and removes nothing from OpenSSL. The next QEL_Obj_AddAll walks the table again
   and adds just the identifiers that are unknown by then. */
void QEL_Obj_ClearAdded(void) { g_objectsAdded = 0; }
