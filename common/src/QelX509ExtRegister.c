/* Building and installing extension handlers. */
#include "QelX509ExtInternal.h"

#include <openssl/crypto.h>
#include <openssl/objects.h>

#include "common/QelHelpers.h"
#include "common/QelX509Ext.h"

/* Returns 0 without adding anything when the objects are present, so it can be called repeatedly;
   otherwise the result of QEL_Obj_AddAll is passed on. */
int QelX509Ext_EnsureObjects(void)
{
    if (QEL_Obj_Added())
        return 0;
    return QEL_Obj_AddAll();
}

int QelX509Ext_Nid(const char* oid)
{
    int nid = OBJ_txt2nid(oid);
    if (nid == NID_undef)
        qel_bt_error("OBJ_txt2nid(%s): unknown object", oid);
    return nid;
}

int QelX509Ext_Register(int nid, ASN1_ITEM_EXP* it, X509V3_EXT_I2S i2s, X509V3_EXT_I2R i2r, X509V3_EXT_R2I r2i)
{
    /* The first handler of a NID is kept and a repeated call returns 0, so success does not prove
       that these callbacks are the installed ones. */
    if (X509V3_EXT_get_nid(nid) != NULL) {
        qel_bt_print("handler of %s installed already", OBJ_nid2ln(nid));
        return 0;
    }
    /* Zeroed memory leaves the callbacks not set below null, which OpenSSL takes as not provided. */
    X509V3_EXT_METHOD* method = OPENSSL_zalloc(sizeof *method);
    if (!method) {
        qel_bt_error("out of memory");
        return -1;
    }
    method->ext_nid = nid;
    /* OpenSSL frees dynamic handlers when it cleans up */
    method->ext_flags = X509V3_EXT_DYNAMIC;
    method->it = it;
    method->i2s = i2s;
    method->i2r = i2r;
    method->r2i = r2i;
    if (!X509V3_EXT_add(method)) {
        qel_bt_error("X509V3_EXT_add");
        qel_bt_ext_error(1);
        /* Only after a failed add does the method still belong to this function. */
        OPENSSL_free(method);
        return -1;
    }
    return 0;
}

int QelX509Ext_PrintString(BIO* out, const ASN1_STRING* text)
{
    /* An absent string counts as printed, so callers can chain this call with && without testing
       optional text first. */
    if (!text)
        return 1;
    return ASN1_STRING_print(out, text);
}
