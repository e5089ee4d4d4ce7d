/* Handlers of the authority's own extensions and of the Common PKI and
 * expired-certificates-on-CRL extensions. */
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <openssl/asn1t.h>
#include <openssl/objects.h>
#include <openssl/x509v3.h>

#include "QelX509ExtInternal.h"
#include "common/QelHelpers.h"
#include "common/QelX509Ext.h"

/* Teaches OpenSSL to decode and print a set of certificate extensions, and gives callers direct
   access to the values of two of them. Each OID is paired with an ASN.1 template and a printer,
   which the _Add functions pass to AddHandler for registration. OpenSSL then decodes an extension
   with the template and hands the resulting structure to the printer. QEL_X509Ext_AddAll installs
   the whole set. The _GetData functions unpack an extension with the templates themselves, so they
   do not depend on the registration. */
#define OID_COMMON_PKI_CERT_HASH "1.3.36.8.3.13"
#define OID_EXPIRED_CERTS_ON_CRL "2.5.29.60"
#define OID_QEL_CERT_INTERCONNECTION "1.3.6.1.4.1.58213.4.7"
#define OID_QEL_STATEMENTS "1.3.6.1.4.1.58213.5"
#define OID_QEL_MOBILE_SIGNATURE "1.3.6.1.4.1.58213.4.5"
#define OID_QEL_DUORA_ID "1.3.6.1.4.1.58213.4.3"

/* ---- ASN.1 types ---- */

typedef struct {
    X509_ALGOR* hashAlgorithm;
    ASN1_OCTET_STRING* certificateHash;
} COMMON_PKI_CERT_HASH;

/* The field order here is the order in the DER, and the names must match the struct above. */
ASN1_SEQUENCE(COMMON_PKI_CERT_HASH) = {
    ASN1_SIMPLE(COMMON_PKI_CERT_HASH, hashAlgorithm, X509_ALGOR),
    ASN1_SIMPLE(COMMON_PKI_CERT_HASH, certificateHash, ASN1_OCTET_STRING),
} static_ASN1_SEQUENCE_END(COMMON_PKI_CERT_HASH)

typedef struct {
    ASN1_UTF8STRING* id;
    ASN1_INTEGER* certCount;
    /* A plain int, not a pointer: OpenSSL stores 0 for false, 255 for true and -1 for unset, which
       is why the readers below test for > 0. */
    ASN1_BOOLEAN masterCert;
    /* NULL when the extension does not carry it; readers must check. */
    ASN1_UTF8STRING* productName;
} QEL_CERT_INTERCONNECTION;

ASN1_SEQUENCE(QEL_CERT_INTERCONNECTION) = {
    ASN1_SIMPLE(QEL_CERT_INTERCONNECTION, id, ASN1_UTF8STRING),
    ASN1_SIMPLE(QEL_CERT_INTERCONNECTION, certCount, ASN1_INTEGER),
    ASN1_SIMPLE(QEL_CERT_INTERCONNECTION, masterCert, ASN1_BOOLEAN),
    ASN1_OPT(QEL_CERT_INTERCONNECTION, productName, ASN1_UTF8STRING),
} static_ASN1_SEQUENCE_END(QEL_CERT_INTERCONNECTION)

typedef STACK_OF(ASN1_STRING) QEL_STATEMENTS;

/* DISPLAYTEXT accepts several string types and decodes them all to ASN1_STRING, so the list
   elements can share one printer. */
ASN1_ITEM_TEMPLATE(QEL_STATEMENTS) =
    ASN1_EX_TEMPLATE_TYPE(ASN1_TFLG_SEQUENCE_OF, 0, QelStatements, DISPLAYTEXT)
static_ASN1_ITEM_TEMPLATE_END(QEL_STATEMENTS)

typedef struct {
    ASN1_STRING* appName;
} QEL_MOBILE_SIGN_INFO;

ASN1_SEQUENCE(QEL_MOBILE_SIGN_INFO) = {
    ASN1_SIMPLE(QEL_MOBILE_SIGN_INFO, appName, DISPLAYTEXT),
} static_ASN1_SEQUENCE_END(QEL_MOBILE_SIGN_INFO)

typedef STACK_OF(QEL_MOBILE_SIGN_INFO) QEL_MOBILE_SIGN;

/* Encoded as a SET OF, unlike the SEQUENCE OF above, though both decode to a stack. */
ASN1_ITEM_TEMPLATE(QEL_MOBILE_SIGN) =
    ASN1_EX_TEMPLATE_TYPE(ASN1_TFLG_SET_OF, 0, QelMobileSign, QEL_MOBILE_SIGN_INFO)
static_ASN1_ITEM_TEMPLATE_END(QEL_MOBILE_SIGN)

/* ---- printers ---- */

static int PrintCommonPkiCertHash(const X509V3_EXT_METHOD* method, void* ext, BIO* out, int indent)
{
    (void)method;
    const COMMON_PKI_CERT_HASH* hash = ext;
    /* "%*s" with an empty string writes `indent` spaces, the way each printer here indents its
       lines. Printers return 1 on success and 0 as soon as a write fails. */
    if (BIO_printf(out, "%*sAlgorithm: ", indent, "") <= 0 || i2a_ASN1_OBJECT(out, hash->hashAlgorithm->algorithm) <= 0 ||
        BIO_printf(out, "\n%*sHash: ", indent, "") <= 0)
        return 0;
    const unsigned char* bytes = ASN1_STRING_get0_data(hash->certificateHash);
    /* Two digits per byte without separators: 0x0A 0xFF gives "0AFF". */
    for (int i = 0; i < ASN1_STRING_length(hash->certificateHash); ++i)
        if (BIO_printf(out, "%02X", bytes[i]) <= 0)
            return 0;
    return 1;
}

static int PrintExpiredCertsOnCrl(const X509V3_EXT_METHOD* method, void* ext, BIO* out, int indent)
{
    (void)method;
    /* Only a negative result is an error here, since with indent 0 nothing is printed and the
       count is 0. */
    return BIO_printf(out, "%*s", indent, "") >= 0 && ASN1_GENERALIZEDTIME_print(out, ext);
}

static int PrintCertInterconnection(const X509V3_EXT_METHOD* method, void* ext, BIO* out, int indent)
{
    (void)method;
    const QEL_CERT_INTERCONNECTION* link = ext;
    if (BIO_printf(out, "%*sID: ", indent, "") <= 0 || !QelX509Ext_PrintString(out, link->id))
        return 0;
    if (link->masterCert > 0 && BIO_puts(out, " (master)") <= 0)
        return 0;
    if (BIO_printf(out, "\n%*sCertCount: %li", indent, "", ASN1_INTEGER_get(link->certCount)) <= 0)
        return 0;
    /* The line is left out entirely when the optional name is absent. */
    if (link->productName &&
        (BIO_printf(out, "\n%*sProductName: ", indent, "") <= 0 || !QelX509Ext_PrintString(out, link->productName)))
        return 0;
    return 1;
}

static int PrintQelStatements(const X509V3_EXT_METHOD* method, void* ext, BIO* out, int indent)
{
    (void)method;
    QEL_STATEMENTS* statements = ext;
    for (int i = 0; i < sk_ASN1_STRING_num(statements); ++i) {
        /* The newline goes before every entry but the first, so the output has no trailing one.
           The indent test is < 0 because zero spaces is a valid result. */
        if ((i > 0 && BIO_puts(out, "\n") <= 0) || BIO_printf(out, "%*s", indent, "") < 0 ||
            !QelX509Ext_PrintString(out, sk_ASN1_STRING_value(statements, i)))
            return 0;
    }
    return 1;
}

static int PrintMobileSignature(const X509V3_EXT_METHOD* method, void* ext, BIO* out, int indent)
{
    (void)method;
    const STACK_OF(QEL_MOBILE_SIGN_INFO)* infos = ext;
    /* The untyped stack calls are used with casts because no typed accessors are defined here for
       QEL_MOBILE_SIGN_INFO. */
    for (int i = 0; i < OPENSSL_sk_num((const OPENSSL_STACK*)infos); ++i) {
        const QEL_MOBILE_SIGN_INFO* info = OPENSSL_sk_value((const OPENSSL_STACK*)infos, i);
        if ((i > 0 && BIO_puts(out, "\n") <= 0) || BIO_printf(out, "%*sAppName: ", indent, "") <= 0 ||
            !QelX509Ext_PrintString(out, info->appName))
            return 0;
    }
    return 1;
}

/* The string's characters, non-printable ones as '.'. */
static char* CopyPrintable(const ASN1_STRING* text, void* (*allocate)(size_t))
{
    int length = ASN1_STRING_length(text);
    const unsigned char* bytes = ASN1_STRING_get0_data(text);
    /* The allocator is a parameter because the copy must match the free of whoever receives it:
       OPENSSL_free inside OpenSSL, free for callers of QEL_X509Ext_QelDuoraId_GetData. */
    char* copy = allocate((size_t)length + 1);
    if (!copy)
        return NULL;
    /* Keeps 0x20 to 0x7E; the bytes 'A', 0x09, 'B' become "A.B". A zero byte also turns into '.',
       so the text's strlen equals the original length. */
    for (int i = 0; i < length; ++i)
        copy[i] = (bytes[i] < ' ' || bytes[i] > '~') ? '.' : (char)bytes[i];
    copy[length] = '\0';
    return copy;
}

static void* OpensslAllocate(size_t size) { return OPENSSL_malloc(size); }

/* OpenSSL releases the string from an i2s handler with OPENSSL_free, so malloc memory must not be
   returned here. */
static char* DuoraIdToString(const X509V3_EXT_METHOD* method, void* ext)
{
    (void)method;
    return CopyPrintable(ext, OpensslAllocate);
}

/* ---- registration ---- */

static int AddHandler(const char* function, const char* oid, ASN1_ITEM_EXP* it, X509V3_EXT_I2S i2s,
                      X509V3_EXT_I2R i2r)
{
    /* The caller's name is passed in, so the trace frame shows the public _Add function and not
       this helper. */
    qel_bt_record* frame = qel_bt_enter(__FILE__, __LINE__, function);
    int result = -1;
    /* The objects must be registered before the lookup, which otherwise may not know the OID.
       Either step failing leaves -1. */
    if (QelX509Ext_EnsureObjects() == 0) {
        int nid = QelX509Ext_Nid(oid);
        if (nid != NID_undef)
            result = QelX509Ext_Register(nid, it, i2s, i2r, NULL);
    }
    qel_bt_leave(frame, 0);
    return result;
}

int QEL_X509Ext_CommonPkiCertHash_Add(void)
{
    return AddHandler(__func__, OID_COMMON_PKI_CERT_HASH, ASN1_ITEM_ref(COMMON_PKI_CERT_HASH), NULL,
                      PrintCommonPkiCertHash);
}

int QEL_X509Ext_ExpiredCertsOnCRL_Add(void)
{
    /* The value is a bare time, so OpenSSL's own template serves and no struct is needed. */
    return AddHandler(__func__, OID_EXPIRED_CERTS_ON_CRL, ASN1_ITEM_ref(ASN1_GENERALIZEDTIME), NULL,
                      PrintExpiredCertsOnCrl);
}

int QEL_X509Ext_QelCertInterconnection_Add(void)
{
    return AddHandler(__func__, OID_QEL_CERT_INTERCONNECTION, ASN1_ITEM_ref(QEL_CERT_INTERCONNECTION), NULL,
                      PrintCertInterconnection);
}

int QEL_X509Ext_QelStatements_Add(void)
{
    return AddHandler(__func__, OID_QEL_STATEMENTS, ASN1_ITEM_ref(QEL_STATEMENTS), NULL, PrintQelStatements);
}

int QEL_X509Ext_QelMobileSignature_Add(void)
{
    return AddHandler(__func__, OID_QEL_MOBILE_SIGNATURE, ASN1_ITEM_ref(QEL_MOBILE_SIGN), NULL,
                      PrintMobileSignature);
}

int QEL_X509Ext_QelDuoraId_Add(void)
{
    /* The one handler here that returns a string (i2s) instead of printing to a BIO (i2r); the
       unused slot is NULL. */
    return AddHandler(__func__, OID_QEL_DUORA_ID, ASN1_ITEM_ref(ASN1_VISIBLESTRING), DuoraIdToString, NULL);
}

int QEL_X509Ext_AddAll(void)
{
    /* Each entry must return 0 on success. A new handler has to be added to this list to be
       installed by QEL_X509Ext_AddAll. */
    static int (*const adders[])(void) = {
        QEL_X509Ext_CommonPkiCertHash_Add, QEL_X509Ext_ExpiredCertsOnCRL_Add, QEL_X509Ext_QelCertInterconnection_Add,
        QEL_X509Ext_QelStatements_Add,     QEL_X509Ext_QelMobileSignature_Add, QEL_X509Ext_QelDuoraId_Add,
        QEL_X509Ext_QcStatements_Add,      QEL_X509Ext_SubjectAltName_Add,
    };
    qel_bt_record* frame = qel_bt_enter(__FILE__, __LINE__, __func__);
    /* The result is not used here: the first adder calls QelX509Ext_EnsureObjects again and
       returns -1 if that fails. */
    if (!QEL_Obj_Added())
        QEL_Obj_AddAll();
    for (size_t i = 0; i < sizeof adders / sizeof adders[0]; ++i) {
        /* Stops at the first failure; handlers installed before it are not removed. */
        if (adders[i]() != 0) {
            qel_bt_leave(frame, 0);
            return -1;
        }
    }
    qel_bt_leave(frame, 0);
    return 0;
}

/* ---- decoders for callers ---- */

static void* CAllocate(size_t size) { return malloc(size); }

/* Returns a malloc copy the caller frees, or NULL for a missing extension, undecodable data or no
   memory. Characters are replaced as in the printed form. */
char* QEL_X509Ext_QelDuoraId_GetData(X509_EXTENSION* extension)
{
    qel_bt_record* frame = qel_bt_enter(__FILE__, __LINE__, __func__);
    char* copy = NULL;
    if (!extension) {
        qel_bt_error("parametry funkce");
    } else {
        ASN1_STRING* id = ASN1_item_unpack(X509_EXTENSION_get_data(extension), ASN1_ITEM_rptr(ASN1_VISIBLESTRING));
        if (id)
            copy = CopyPrintable(id, CAllocate);
        else
            qel_bt_result(1);
        /* Runs on the failure path too, as ASN1_STRING_free accepts NULL. */
        ASN1_STRING_free(id);
    }
    qel_bt_leave(frame, 0);
    return copy;
}

/* Copies the bytes unchanged, unlike CopyPrintable, because UTF-8 uses bytes above 0x7E. The
   result is malloc memory. */
static char* CopyUtf8(const ASN1_STRING* text)
{
    int length = ASN1_STRING_length(text);
    char* copy = malloc((size_t)length + 1);
    if (copy) {
        memcpy(copy, ASN1_STRING_get0_data(text), (size_t)length);
        copy[length] = '\0';
    }
    return copy;
}

/* The count when it fits in four bytes, else -1. */
static long CountOf(const ASN1_INTEGER* count)
{
    int64_t value = 0;
    /* The fixed limits give the same answer whether long has four or eight bytes: 2147483647 is
       returned, 3000000000 becomes -1. A stored -1 cannot be told from a count that does not fit. */
    if (ASN1_INTEGER_get_int64(&value, count) != 1 || value < INT32_MIN || value > INT32_MAX)
        return -1;
    return (long)value;
}

/* Fills the requested outputs from a decoded value; 0 or -1 (no memory). */
static int FillInterconnection(const QEL_CERT_INTERCONNECTION* link, char** id, long* certCount, int* master,
                               char** productName)
{
    /* Both copies are made before any output is written, so running out of memory leaves every
       output as it was. */
    char* idCopy = id ? CopyUtf8(link->id) : NULL;
    char* nameCopy = (productName && link->productName) ? CopyUtf8(link->productName) : NULL;
    /* A NULL copy counts as a failure only if there was something to copy; an absent product name
       is a success and sets *productName to NULL. */
    if ((id && !idCopy) || (productName && link->productName && !nameCopy)) {
        free(idCopy);
        free(nameCopy);
        return -1;
    }
    if (id)
        *id = idCopy;
    if (productName)
        *productName = nameCopy;
    if (certCount)
        *certCount = CountOf(link->certCount);
    /* Folds the stored 255 to 1, and both 0 and -1 to 0. */
    if (master)
        *master = link->masterCert > 0 ? 1 : 0;
    return 0;
}

/* Any output pointer may be NULL when that value is not wanted. The strings are released by the
   caller with free. */
int QEL_X509Ext_QelCertInterconnection_GetData(X509_EXTENSION* extension, char** id, long* certCount, int* master,
                                               char** productName)
{
    qel_bt_record* frame = qel_bt_enter(__FILE__, __LINE__, __func__);
    int result = -1;
    if (!extension) {
        qel_bt_error("parametry funkce");
        qel_bt_leave(frame, 0);
        return -1;
    }
    QEL_CERT_INTERCONNECTION* link =
        ASN1_item_unpack(X509_EXTENSION_get_data(extension), ASN1_ITEM_rptr(QEL_CERT_INTERCONNECTION));
    if (!link)
        qel_bt_result(1);
    else
        result = FillInterconnection(link, id, certCount, master, productName);
    /* Reached with NULL after a failed decode, which ASN1_item_free accepts. The outputs stay
       valid because they are copies. */
    ASN1_item_free((ASN1_VALUE*)link, ASN1_ITEM_rptr(QEL_CERT_INTERCONNECTION));
    qel_bt_leave(frame, 0);
    return result;
}
