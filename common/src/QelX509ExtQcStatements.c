/* The qcStatements extension (ETSI EN 319 412-5, ETSI TS 119 495):
 * decoding, printing and creation from configuration. */
#include <string.h>

#include <openssl/asn1t.h>
#include <openssl/conf.h>
#include <openssl/objects.h>
#include <openssl/x509v3.h>

#include "QelX509ExtInternal.h"
#include "common/QelHelpers.h"
#include "common/QelX509Ext.h"

/* Both the printer and the configuration reader choose a statement's handling by comparing these
   dotted forms through IsOid, so the choice does not depend on whether OpenSSL knows the object
   under a name. The PSD2 one is used by the printer alone. */
#define OID_PKIX_QCSYNTAX_V1 "1.3.6.1.5.5.7.11.1"
#define OID_PKIX_QCSYNTAX_V2 "1.3.6.1.5.5.7.11.2"
#define OID_ETSI_QCS_QCPDS "0.4.0.1862.1.5"
#define OID_ETSI_QCS_QCTYPE "0.4.0.1862.1.6"
#define OID_ETSI_PSD2_STATEMENT "0.4.0.19495.2"

/* Longest text of an object name or identifier we print. */
#define NAME_BUFFER 256

/* ---- ASN.1 types ---- */

typedef struct {
    /* ASN1_item_new presets this mandatory field, so r2i_qcstats releases the preset value before
       it stores the configured object. */
    ASN1_OBJECT* statementId;
    /* Null when the statement consists of its identifier alone. Being of type ANY, it keeps the
       contents of statements unknown to this code, so they still decode and their identifiers can
       be printed. */
    ASN1_TYPE* statementInfo;
} QC_STATEMENT;

ASN1_SEQUENCE(QC_STATEMENT) = {
    ASN1_SIMPLE(QC_STATEMENT, statementId, ASN1_OBJECT),
    ASN1_OPT(QC_STATEMENT, statementInfo, ASN1_ANY),
} static_ASN1_SEQUENCE_END(QC_STATEMENT)

DEFINE_STACK_OF(QC_STATEMENT)
typedef STACK_OF(QC_STATEMENT) QC_STATEMENTS;

/* The template makes the extension value the stack itself, not a structure holding one. A stack
   from sk_QC_STATEMENT_new_null can therefore be encoded with this item, and ASN1_item_free with
   it releases the statements too. */
ASN1_ITEM_TEMPLATE(QC_STATEMENTS) =
    ASN1_EX_TEMPLATE_TYPE(ASN1_TFLG_SEQUENCE_OF, 0, QcStatements, QC_STATEMENT)
static_ASN1_ITEM_TEMPLATE_END(QC_STATEMENTS)

typedef struct {
    /* Both fields are optional and null when absent, so each must be tested before use. */
    ASN1_OBJECT* semanticsIdentifier;
    GENERAL_NAMES* nameRegistrationAuthorities;
} SEMANTICS_INFO;

ASN1_SEQUENCE(SEMANTICS_INFO) = {
    ASN1_OPT(SEMANTICS_INFO, semanticsIdentifier, ASN1_OBJECT),
    ASN1_SEQUENCE_OF_OPT(SEMANTICS_INFO, nameRegistrationAuthorities, GENERAL_NAME),
} static_ASN1_SEQUENCE_END(SEMANTICS_INFO)

typedef struct {
    ASN1_IA5STRING* url;
    ASN1_PRINTABLESTRING* language;
} ESI_PDS_LOCATION;

ASN1_SEQUENCE(ESI_PDS_LOCATION) = {
    ASN1_SIMPLE(ESI_PDS_LOCATION, url, ASN1_IA5STRING),
    ASN1_SIMPLE(ESI_PDS_LOCATION, language, ASN1_PRINTABLESTRING),
} static_ASN1_SEQUENCE_END(ESI_PDS_LOCATION)

DEFINE_STACK_OF(ESI_PDS_LOCATION)
typedef STACK_OF(ESI_PDS_LOCATION) ESI_PDS_LOCATIONS;

/* As with QC_STATEMENTS, the C value is a plain stack, which lets GetSection_QcPDS build it with
   the stack functions and release everything through this item. */
ASN1_ITEM_TEMPLATE(ESI_PDS_LOCATIONS) =
    ASN1_EX_TEMPLATE_TYPE(ASN1_TFLG_SEQUENCE_OF, 0, PdsLocations, ESI_PDS_LOCATION)
static_ASN1_ITEM_TEMPLATE_END(ESI_PDS_LOCATIONS)

typedef struct {
    ASN1_OBJECT* qcType;
} ESI_QC_TYPE;

ASN1_SEQUENCE(ESI_QC_TYPE) = {
    ASN1_SIMPLE(ESI_QC_TYPE, qcType, ASN1_OBJECT),
} static_ASN1_SEQUENCE_END(ESI_QC_TYPE)

typedef struct {
    ASN1_OBJECT* roleOfPspOid;
    ASN1_UTF8STRING* roleOfPspName;
} ESI_ROLE_OF_PSP;

ASN1_SEQUENCE(ESI_ROLE_OF_PSP) = {
    ASN1_SIMPLE(ESI_ROLE_OF_PSP, roleOfPspOid, ASN1_OBJECT),
    ASN1_SIMPLE(ESI_ROLE_OF_PSP, roleOfPspName, ASN1_UTF8STRING),
} static_ASN1_SEQUENCE_END(ESI_ROLE_OF_PSP)

DEFINE_STACK_OF(ESI_ROLE_OF_PSP)

typedef struct {
    STACK_OF(ESI_ROLE_OF_PSP) * rolesOfPSP;
    ASN1_UTF8STRING* nCAName;
    ASN1_UTF8STRING* nCAId;
} ESI_PSD2_QC_TYPE;

ASN1_SEQUENCE(ESI_PSD2_QC_TYPE) = {
    ASN1_SEQUENCE_OF(ESI_PSD2_QC_TYPE, rolesOfPSP, ESI_ROLE_OF_PSP),
    ASN1_SIMPLE(ESI_PSD2_QC_TYPE, nCAName, ASN1_UTF8STRING),
    ASN1_SIMPLE(ESI_PSD2_QC_TYPE, nCAId, ASN1_UTF8STRING),
} static_ASN1_SEQUENCE_END(ESI_PSD2_QC_TYPE)

/* ---- helpers ---- */

static int IsOid(const ASN1_OBJECT* object, const char* dotted)
{
    char text[NAME_BUFFER];
    /* The last argument 1 forces the dotted form; with 0 a registered object would yield its name
       and never match. Text too long for the buffer is cut, which does no harm here because the
       constants compared are far shorter. */
    if (OBJ_obj2txt(text, sizeof text, object, 1) <= 0)
        return 0;
    return strcmp(text, dotted) == 0;
}

static int PrintName(BIO* out, const ASN1_OBJECT* object)
{
    char text[NAME_BUFFER];
    /* With 0 as the last argument the result is the registered name if OpenSSL has one, and the
       dotted form otherwise. */
    if (OBJ_obj2txt(text, sizeof text, object, 0) <= 0)
        return 0;
    return BIO_puts(out, text) > 0;
}

/* The statement's info decoded as `it`, or null. */
static void* UnpackInfo(const QC_STATEMENT* statement, const ASN1_ITEM* it)
{
    /* A missing info, one of another ASN.1 type and one that fails to decode all come back as
       null, and the printers treat these cases alike. A non-null result belongs to the caller, who
       frees it with the same item. */
    if (!statement->statementInfo || statement->statementInfo->type != V_ASN1_SEQUENCE)
        return NULL;
    return ASN1_TYPE_unpack_sequence(it, statement->statementInfo);
}

/* ---- printing ---- */

static int PrintSemantics(BIO* out, const QC_STATEMENT* statement, int indent)
{
    SEMANTICS_INFO* info = UnpackInfo(statement, ASN1_ITEM_rptr(SEMANTICS_INFO));
    /* Null counts as success: i2r_qcstats has already written the statement's name, and printing
       goes on with the next statement. */
    if (!info)
        return 1;
    int ok = 1;
    /* The width argument with an empty string produces the indentation: an indent of 4 gives a new
       line, six spaces and then the label. */
    if (info->semanticsIdentifier)
        ok = BIO_printf(out, "\n%*sIdentifier: ", indent + 2, "") > 0 && PrintName(out, info->semanticsIdentifier);
    if (ok && info->nameRegistrationAuthorities) {
        ok = BIO_printf(out, "\n%*sRegistrationAuthorities:", indent + 2, "") > 0;
        for (int i = 0; ok && i < sk_GENERAL_NAME_num(info->nameRegistrationAuthorities); ++i) {
            /* Passing a null list makes i2v_GENERAL_NAME start a new one for each name, so it is
               freed inside the loop, also when printing has just failed. */
            STACK_OF(CONF_VALUE)* values =
                i2v_GENERAL_NAME(NULL, sk_GENERAL_NAME_value(info->nameRegistrationAuthorities, i), NULL);
            /* For a null list sk_CONF_VALUE_num returns -1, so a name that could not be converted
               adds no lines. */
            for (int j = 0; ok && j < sk_CONF_VALUE_num(values); ++j) {
                const CONF_VALUE* value = sk_CONF_VALUE_value(values, j);
                ok = BIO_printf(out, "\n%*s%s: %s", indent + 4, "", value->name ? value->name : "",
                                value->value ? value->value : "") > 0;
            }
            sk_CONF_VALUE_pop_free(values, X509V3_conf_free);
        }
    }
    /* Reached on success and failure alike, since a failed write only clears ok instead of
       returning early. */
    ASN1_item_free((ASN1_VALUE*)info, ASN1_ITEM_rptr(SEMANTICS_INFO));
    return ok;
}

static int PrintPds(BIO* out, const QC_STATEMENT* statement, int indent)
{
    ESI_PDS_LOCATIONS* locations = UnpackInfo(statement, ASN1_ITEM_rptr(ESI_PDS_LOCATIONS));
    if (!locations)
        return 1;
    int ok = 1;
    for (int i = 0; ok && i < sk_ESI_PDS_LOCATION_num(locations); ++i) {
        const ESI_PDS_LOCATION* location = sk_ESI_PDS_LOCATION_value(locations, i);
        /* Each location takes a line of its own, with the language first, then a colon and the
           url. */
        ok = BIO_printf(out, "\n%*s", indent + 2, "") >= 0 && QelX509Ext_PrintString(out, location->language) &&
             BIO_puts(out, ": ") > 0 && QelX509Ext_PrintString(out, location->url);
    }
    ASN1_item_free((ASN1_VALUE*)locations, ASN1_ITEM_rptr(ESI_PDS_LOCATIONS));
    return ok;
}

static int PrintQcType(BIO* out, const QC_STATEMENT* statement, int indent)
{
    ESI_QC_TYPE* type = UnpackInfo(statement, ASN1_ITEM_rptr(ESI_QC_TYPE));
    if (!type)
        return 1;
    int ok = BIO_printf(out, "\n%*s", indent + 2, "") >= 0 && PrintName(out, type->qcType);
    ASN1_item_free((ASN1_VALUE*)type, ASN1_ITEM_rptr(ESI_QC_TYPE));
    return ok;
}

static int PrintPsd2(BIO* out, const QC_STATEMENT* statement, int indent)
{
    ESI_PSD2_QC_TYPE* psd2 = UnpackInfo(statement, ASN1_ITEM_rptr(ESI_PSD2_QC_TYPE));
    if (!psd2)
        return 1;
    int ok = BIO_printf(out, "\n%*sRoles: ", indent + 2, "") > 0;
    /* Roles share one line: for two roles the loop writes the first name, then ", " and the
       second. Only the role names are shown, not their OIDs. */
    for (int i = 0; ok && i < sk_ESI_ROLE_OF_PSP_num(psd2->rolesOfPSP); ++i) {
        const ESI_ROLE_OF_PSP* role = sk_ESI_ROLE_OF_PSP_value(psd2->rolesOfPSP, i);
        ok = (i == 0 || BIO_puts(out, ", ") > 0) && QelX509Ext_PrintString(out, role->roleOfPspName);
    }
    /* The chain stops at the first failed write, and the leading ok keeps it from starting after a
       failure in the loop above. The line reads "NCA: name (id)". */
    ok = ok && BIO_printf(out, "\n%*sNCA: ", indent + 2, "") > 0 && QelX509Ext_PrintString(out, psd2->nCAName) &&
         BIO_puts(out, " (") > 0 && QelX509Ext_PrintString(out, psd2->nCAId) && BIO_puts(out, ")") > 0;
    ASN1_item_free((ASN1_VALUE*)psd2, ASN1_ITEM_rptr(ESI_PSD2_QC_TYPE));
    return ok;
}

static int i2r_qcstats(const X509V3_EXT_METHOD* method, void* ext, BIO* out, int indent)
{
    (void)method;
    QC_STATEMENTS* statements = ext;
    for (int i = 0; i < sk_QC_STATEMENT_num(statements); ++i) {
        const QC_STATEMENT* statement = sk_QC_STATEMENT_value(statements, i);
        /* The line break precedes each statement but the first, so no newline is left at the end.
           An indent of 0 writes no characters and may return 0, which is why only a negative
           result of BIO_printf is a failure. */
        if ((i > 0 && BIO_puts(out, "\n") <= 0) || BIO_printf(out, "%*s", indent, "") < 0 ||
            !PrintName(out, statement->statementId))
            return 0;
        int ok = 1;
        const ASN1_OBJECT* id = statement->statementId;
        /* A statement matching none of these identifiers keeps ok at 1 and is shown by its name
           alone. */
        if (IsOid(id, OID_PKIX_QCSYNTAX_V1) || IsOid(id, OID_PKIX_QCSYNTAX_V2))
            ok = PrintSemantics(out, statement, indent);
        else if (IsOid(id, OID_ETSI_QCS_QCPDS))
            ok = PrintPds(out, statement, indent);
        else if (IsOid(id, OID_ETSI_QCS_QCTYPE))
            ok = PrintQcType(out, statement, indent);
        else if (IsOid(id, OID_ETSI_PSD2_STATEMENT))
            ok = PrintPsd2(out, statement, indent);
        if (!ok)
            return 0;
    }
    return 1;
}

/* ---- creation from configuration ---- */

static void TraceOpenSslFailure(const char* function)
{
    qel_bt_error("%s", function);
    qel_bt_extension_text(1);
}

/* The section named by "@name", or null (traced). */
static STACK_OF(CONF_VALUE) * OpenSection(X509V3_CTX* ctx, const char* value)
{
    /* A reference such as "@pds" is required; the text after the '@' is the section name, here
       "pds". A null value is traced as empty text, so that no null reaches the "%s". */
    if (!value || value[0] != '@') {
        qel_bt_error("hodnota '%s' z cfg neobsahuje znak '@' (uvozujici sekci)", value ? value : "");
        return NULL;
    }
    /* Callers must hand a non-null section back with X509V3_section_free on the same context. */
    STACK_OF(CONF_VALUE)* section = X509V3_get_section(ctx, value + 1);
    if (!section)
        qel_bt_error("chybna sekce %s", value + 1);
    return section;
}

/* Returns a new structure owned by the caller, or null after any bad entry, with the partly filled
   structure released. A section without entries gives a structure with both optional fields
   absent, which is still a valid result. */
static SEMANTICS_INFO* GetSection_SemanticsInformation(const X509V3_EXT_METHOD* method, X509V3_CTX* ctx,
                                                      const char* value)
{
    STACK_OF(CONF_VALUE)* section = OpenSection(ctx, value);
    if (!section)
        return NULL;
    SEMANTICS_INFO* info = (SEMANTICS_INFO*)ASN1_item_new(ASN1_ITEM_rptr(SEMANTICS_INFO));
    int ok = info != NULL;
    for (int i = 0; ok && i < sk_CONF_VALUE_num(section); ++i) {
        const CONF_VALUE* entry = sk_CONF_VALUE_value(section, i);
        if (strcmp(entry->name, "semanticsIdentifier") == 0) {
            /* Freeing the previous object lets a repeated key replace the earlier one without a
               leak, so the last entry counts. If the conversion then fails, the field is null and
               the final ASN1_item_free copes with it. */
            ASN1_OBJECT_free(info->semanticsIdentifier);
            info->semanticsIdentifier = OBJ_txt2obj(entry->value, 0);
            if (!info->semanticsIdentifier) {
                TraceOpenSslFailure("OBJ_txt2obj");
                ok = 0;
            }
        } else if (strcmp(entry->name, "nameRegistrationAuthorities") == 0) {
            /* The value is itself a comma-separated list of general names in OpenSSL's
               configuration syntax, so one entry can supply several authorities. */
            STACK_OF(CONF_VALUE)* list = X509V3_parse_list(entry->value);
            if (!list) {
                TraceOpenSslFailure("X509V3_parse_list");
                ok = 0;
                /* Leaves only the loop, so that the section and the structure are still released
                   below. */
                break;
            }
            GENERAL_NAMES* names = v2i_GENERAL_NAMES(method, ctx, list);
            /* The parsed list is needed no longer whether or not the names were built, so it is
               freed before the result is tested. */
            sk_CONF_VALUE_pop_free(list, X509V3_conf_free);
            if (!names) {
                TraceOpenSslFailure("v2i_GENERAL_NAMES");
                ok = 0;
                break;
            }
            /* As with the identifier, a later entry replaces the names of an earlier one; the two
               lists are not merged. */
            GENERAL_NAMES_free(info->nameRegistrationAuthorities);
            info->nameRegistrationAuthorities = names;
        } else {
            qel_bt_error("hodnota '%s' z cfg obsahuje nepovolenou hodnotu (povoleno '%s' nebo '%s')", entry->name,
                         "semanticsIdentifier", "nameRegistrationAuthorities");
            ok = 0;
        }
    }
    X509V3_section_free(ctx, section);
    if (!ok) {
        ASN1_item_free((ASN1_VALUE*)info, ASN1_ITEM_rptr(SEMANTICS_INFO));
        return NULL;
    }
    return info;
}

static ESI_PDS_LOCATIONS* GetSection_QcPDS(X509V3_CTX* ctx, const char* value)
{
    STACK_OF(CONF_VALUE)* section = OpenSection(ctx, value);
    if (!section)
        return NULL;
    ESI_PDS_LOCATIONS* locations = sk_ESI_PDS_LOCATION_new_null();
    int ok = locations != NULL;
    for (int i = 0; ok && i < sk_CONF_VALUE_num(section); ++i) {
        const CONF_VALUE* entry = sk_CONF_VALUE_value(section, i);
        /* The entry's name is the language and its value the url. Only the length is checked: "cs"
           is accepted, while "ces" ends the whole conversion. */
        if (strlen(entry->name) != 2) {
            qel_bt_error("hodnota '%s' z cfg obsahuje jazyk nepovolene delky (ocekavany jsou 2 znaky)", entry->name);
            ok = 0;
            break;
        }
        ESI_PDS_LOCATION* location = (ESI_PDS_LOCATION*)ASN1_item_new(ASN1_ITEM_rptr(ESI_PDS_LOCATION));
        /* ASN1_item_new has already created both mandatory strings, so they are only filled here.
           The -1 makes OpenSSL measure the url itself, and the 2 agrees with the length check
           above. */
        ok = location && ASN1_STRING_set(location->url, entry->value, -1) &&
             ASN1_STRING_set(location->language, entry->name, 2);
        /* A successful push passes the location to the stack. When ok is 0 after this line the
           location was not pushed, so freeing it below cannot free it twice. */
        if (ok && !sk_ESI_PDS_LOCATION_push(locations, location))
            ok = 0;
        if (!ok) {
            qel_bt_error("out of memory");
            ASN1_item_free((ASN1_VALUE*)location, ASN1_ITEM_rptr(ESI_PDS_LOCATION));
        }
    }
    X509V3_section_free(ctx, section);
    if (!ok) {
        ASN1_item_free((ASN1_VALUE*)locations, ASN1_ITEM_rptr(ESI_PDS_LOCATIONS));
        return NULL;
    }
    return locations;
}

/* Wraps `value` of type `it` as the statement's info; frees `value`. */
static int SetInfo(QC_STATEMENT* statement, const ASN1_ITEM* it, void* value)
{
    /* The readers signal failure with null, so r2i_qcstats can pass their result straight in and
       need only test what this function returns. */
    if (!value)
        return 0;
    /* Packing stores an encoded copy of the value in the statement and creates the ASN1_TYPE if
       there is none yet. That is why the value can be freed right after, whether packing worked or
       not. */
    ASN1_TYPE* packed = ASN1_TYPE_pack_sequence(it, value, &statement->statementInfo);
    ASN1_item_free((ASN1_VALUE*)value, it);
    return packed != NULL;
}

static void* r2i_qcstats(const X509V3_EXT_METHOD* method, X509V3_CTX* ctx, const char* text)
{
    qel_bt_record* frame = qel_bt_enter(__FILE__, __LINE__, __func__);
    /* Items are split at commas, and each at its first colon. "0.4.0.1862.1.5:@pds" gives the name
       "0.4.0.1862.1.5" and the value "@pds", while an item without a colon has a null value. */
    STACK_OF(CONF_VALUE)* items = X509V3_parse_list(text);
    if (!items) {
        TraceOpenSslFailure("X509V3_parse_list");
        qel_bt_leave(frame, 0);
        return NULL;
    }
    QC_STATEMENTS* statements = sk_QC_STATEMENT_new_null();
    int ok = statements != NULL;
    for (int i = 0; ok && i < sk_CONF_VALUE_num(items); ++i) {
        const CONF_VALUE* item = sk_CONF_VALUE_value(items, i);
        QC_STATEMENT* statement = (QC_STATEMENT*)ASN1_item_new(ASN1_ITEM_rptr(QC_STATEMENT));
        /* The statement joins the list before it is filled, so every later failure releases it
           together with the list. Only a statement that could not be pushed has to be freed on its
           own. */
        if (!statement || !sk_QC_STATEMENT_push(statements, statement)) {
            ASN1_item_free((ASN1_VALUE*)statement, ASN1_ITEM_rptr(QC_STATEMENT));
            ok = 0;
            break;
        }
        ASN1_OBJECT_free(statement->statementId);
        /* With 0 as the last argument both registered names and dotted OIDs are accepted in the
           configuration. */
        statement->statementId = OBJ_txt2obj(item->name, 0);
        if (!statement->statementId) {
            TraceOpenSslFailure("OBJ_txt2obj");
            ok = 0;
            break;
        }
        const ASN1_OBJECT* id = statement->statementId;
        if (!item->value)
            continue; /* the statement alone, without info */
        if (IsOid(id, OID_PKIX_QCSYNTAX_V1) || IsOid(id, OID_PKIX_QCSYNTAX_V2)) {
            ok = SetInfo(statement, ASN1_ITEM_rptr(SEMANTICS_INFO),
                         GetSection_SemanticsInformation(method, ctx, item->value));
        } else if (IsOid(id, OID_ETSI_QCS_QCPDS)) {
            ok = SetInfo(statement, ASN1_ITEM_rptr(ESI_PDS_LOCATIONS), GetSection_QcPDS(ctx, item->value));
        } else if (IsOid(id, OID_ETSI_QCS_QCTYPE)) {
            ESI_QC_TYPE* type = (ESI_QC_TYPE*)ASN1_item_new(ASN1_ITEM_rptr(ESI_QC_TYPE));
            if (type) {
                ASN1_OBJECT_free(type->qcType);
                /* Unlike the other two kinds, the value here is the type's OID or name itself, not
                   a reference to a section. */
                type->qcType = OBJ_txt2obj(item->value, 0);
                if (!type->qcType) {
                    TraceOpenSslFailure("OBJ_txt2obj");
                    ASN1_item_free((ASN1_VALUE*)type, ASN1_ITEM_rptr(ESI_QC_TYPE));
                    /* SetInfo turns null into a failure, so neither the freed structure nor a
                       failed allocation can end up as a statement's info. */
                    type = NULL;
                }
            }
            ok = SetInfo(statement, ASN1_ITEM_rptr(ESI_QC_TYPE), type);
        }
        /* other statements: the info is ignored */
    }
    sk_CONF_VALUE_pop_free(items, X509V3_conf_free);
    if (!ok) {
        /* Releases the statements finished so far along with the failing one; a null list is
           accepted as well. */
        ASN1_item_free((ASN1_VALUE*)statements, ASN1_ITEM_rptr(QC_STATEMENTS));
        statements = NULL;
    }
    qel_bt_leave(frame, 0);
    return statements;
}

/* ---- registration ---- */

int QEL_X509Ext_QcStatements_Add(void)
{
    qel_bt_record* frame = qel_bt_enter(__FILE__, __LINE__, __func__);
    /* The same item drives encoding and decoding, so the stack built by r2i_qcstats and the one
       given to i2r_qcstats have the same type. A result of 0 also covers the case that a handler
       was there before, which then stays in place. */
    int result = QelX509Ext_Register(NID_qcStatements, ASN1_ITEM_ref(QC_STATEMENTS), NULL, i2r_qcstats, r2i_qcstats);
    qel_bt_leave(frame, 0);
    return result;
}

/* Calling both functions, in either order, is harmless: the second call finds the handler
   installed and returns 0. */
int QEL_X509Ext_QcStatements_BadPDS_Add(void) { return QEL_X509Ext_QcStatements_Add(); }
