/* subjectAltName printing with the otherName types of the authority and of
 * Microsoft. OpenSSL's own subjectAltName handler cannot be replaced, so
 * this printer is called explicitly. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <openssl/objects.h>
#include <openssl/x509v3.h>

#include "QelX509ExtInternal.h"
#include "common/QelHelpers.h"
#include "common/QelX509Ext.h"

/* The terminator is not included, so buffers are declared one byte larger. */
#define OTHERNAME_TEXT_MAX 255

/* Only otherNames of these types have their value printed; the comparison uses the dotted form, so
   entries must be written that way and not as names. */
static const char* const kTextOtherNames[] = {
    "1.3.6.1.4.1.311.20.2.3", /* msUPN */
    "1.3.6.1.4.1.58213.4.6",  /* Qel User ID */
    "1.3.6.1.4.1.11801.2.1",  /* Brel IK */
    "1.3.6.1.4.1.11801.2.3",  /* Brel IDS */
};

static int IsTextOtherName(const ASN1_OBJECT* type)
{
    /* The longest entry in the table has 22 characters, so an OID cut to fit this buffer cannot
       match by accident. A longer entry must still fit here with its terminator. */
    char dotted[80];
    if (OBJ_obj2txt(dotted, sizeof dotted, type, 1) <= 0)
        return 0;
    for (size_t i = 0; i < sizeof kTextOtherNames / sizeof kTextOtherNames[0]; ++i)
        if (strcmp(dotted, kTextOtherNames[i]) == 0)
            return 1;
    return 0;
}

/* True for types whose value OpenSSL keeps as an ASN1_STRING. Callers must check this before
   reading value.asn1_string, because other types use different members of the same union. */
static int IsStringType(int type)
{
    switch (type) {
    case V_ASN1_UTF8STRING:
    case V_ASN1_IA5STRING:
    case V_ASN1_PRINTABLESTRING:
    case V_ASN1_VISIBLESTRING:
    case V_ASN1_T61STRING:
    case V_ASN1_BMPSTRING:
    case V_ASN1_UNIVERSALSTRING:
    case V_ASN1_OCTET_STRING:
        return 1;
    default:
        return 0;
    }
}

/* type + suffix into text, cut to OTHERNAME_TEXT_MAX characters. */
static void Join(char* text, const char* type, const char* suffix)
{
    /* The count is shared by both loops, so the suffix gets only what the type leaves over. A type
       of 250 characters followed by ":<too long>" keeps just ":<too", 255 characters in all, and
       the terminator takes the last byte. */
    size_t used = 0;
    for (const char* p = type; *p && used < OTHERNAME_TEXT_MAX; ++p)
        text[used++] = *p;
    for (const char* p = suffix; *p && used < OTHERNAME_TEXT_MAX; ++p)
        text[used++] = *p;
    text[used] = '\0';
}

/* "<type name>:<value>", "<type name>:<too long>", ":<no data>" or
 * ":<unsupported>" into text (OTHERNAME_TEXT_MAX + 1 bytes). */
static void OtherNameText(const OTHERNAME* name, char* text)
{
    char type[OTHERNAME_TEXT_MAX + 1];
    /* A long type name is cut to fit and still terminated, so the strlen below stays within the
       buffer. */
    if (OBJ_obj2txt(type, sizeof type, name->type_id, 0) <= 0)
        strcpy(type, "<unknown>");
    size_t typeLength = strlen(type);

    if (!IsTextOtherName(name->type_id)) {
        Join(text, type, ":<unsupported>");
        return;
    }
    const ASN1_TYPE* value = name->value;
    /* This test must come before the one on the string type, since it guards against a null value
       and gives an ASN.1 NULL its own text. */
    if (!value || value->type == V_ASN1_NULL) {
        Join(text, type, ":<no data>");
        return;
    }
    if (!IsStringType(value->type)) {
        Join(text, type, ":<unsupported>");
        return;
    }
    const ASN1_STRING* string = value->value.asn1_string;
    int length = ASN1_STRING_length(string);
    /* The 1 stands for the colon. With a type name of 20 characters a value of 234 bytes just
       fits, as 20 + 1 + 234 = 255, and one of 235 is reported as too long. */
    if (typeLength + 1 + (size_t)length > OTHERNAME_TEXT_MAX) {
        Join(text, type, ":<too long>");
        return;
    }
    memcpy(text, type, typeLength);
    text[typeLength] = ':';
    const unsigned char* bytes = ASN1_STRING_get0_data(string);
    char* p = text + typeLength + 1;
    /* Works on single bytes without decoding them: a character stored as two UTF-8 bytes appears
       as two dots. Control characters are replaced too, so a value cannot break the printed line. */
    for (int i = 0; i < length; ++i)
        *p++ = (bytes[i] < ' ' || bytes[i] > '~') ? '.' : (char)bytes[i];
    *p = '\0';
}

int QEL_X509Ext_SubjectAltName_Print(BIO* out, X509_EXTENSION* extension, unsigned long flags, int indent)
{
    if (!out || !extension)
        return 0;
    GENERAL_NAMES* names = ASN1_item_unpack(X509_EXTENSION_get_data(extension), ASN1_ITEM_rptr(GENERAL_NAMES));
    if (!names)
        return X509V3_EXT_print(out, extension, flags, indent); /* OpenSSL reports what it cannot parse */
    /* All names are gathered in this one list, which the add functions create on first use. */
    STACK_OF(CONF_VALUE)* values = NULL;
    int ok = 1;
    for (int i = 0; ok && i < sk_GENERAL_NAME_num(names); ++i) {
        GENERAL_NAME* name = sk_GENERAL_NAME_value(names, i);
        if (name->type == GEN_OTHERNAME) {
            char text[OTHERNAME_TEXT_MAX + 1];
            OtherNameText(name->d.otherName, text);
            /* X509V3_add_value stores its own copy, so the text buffer may go out of scope after
               each round. */
            ok = X509V3_add_value("othername", text, &values);
        } else {
            /* i2v_GENERAL_NAME appends to the list it is given. Its result goes into a separate
               variable because a null would otherwise overwrite the only pointer to the names
               collected so far, and they could not be freed below. */
            STACK_OF(CONF_VALUE)* more = i2v_GENERAL_NAME(NULL, name, values);
            ok = more != NULL;
            if (ok)
                values = more;
        }
    }
    /* Output starts only after every name was converted, so a failed conversion writes nothing.
       The final 0 asks for a single line instead of one line per name. */
    if (ok)
        X509V3_EXT_val_prn(out, values, indent, 0);
    sk_CONF_VALUE_pop_free(values, X509V3_conf_free);
    GENERAL_NAMES_free(names);
    return ok;
}

int QEL_X509V3_EXT_print(BIO* out, X509_EXTENSION* extension, unsigned long flags, int indent)
{
    if (!extension)
        return 0;
    /* Only subjectAltName is diverted to the local printer; every other extension goes to the
       handler registered with OpenSSL, which includes the one for qcStatements once it has been
       added. */
    if (OBJ_obj2nid(X509_EXTENSION_get_object(extension)) == NID_subject_alt_name)
        return QEL_X509Ext_SubjectAltName_Print(out, extension, flags, indent);
    return X509V3_EXT_print(out, extension, flags, indent);
}

/* Installs no handler and only sees to it that the objects are present, so the result is that of
   QelX509Ext_EnsureObjects. */
int QEL_X509Ext_SubjectAltName_Add(void)
{
    qel_bt_record* frame = qel_bt_enter(__FILE__, __LINE__, __func__);
    int result = QelX509Ext_EnsureObjects();
    qel_bt_leave(frame, 0);
    return result;
}

const char* qel_genname_type_text(int type)
{
    /* Indexed by OpenSSL's GEN_ constants, so the order must follow their values: GEN_DNS is 2 and
       gives "dns". Values outside 0 to 8 give "unknown". The strings are static and must not be
       freed. */
    static const char* const kTexts[] = {"othername", "email", "dns", "x400", "dirname",
                                         "ediparty",  "uri",   "ip",  "rid"};
    qel_bt_record* frame = qel_bt_enter(__FILE__, __LINE__, __func__);
    const char* text = type >= 0 && type < (int)(sizeof kTexts / sizeof kTexts[0]) ? kTexts[type] : "unknown";
    qel_bt_leave(frame, 0);
    return text;
}

static char* CopyBytes(const unsigned char* bytes, int length)
{
    /* Zero or negative length still yields an allocated empty string, so null from this function
       means only that memory ran out. */
    char* copy = malloc((size_t)(length > 0 ? length : 0) + 1);
    if (copy) {
        if (length > 0)
            memcpy(copy, bytes, (size_t)length);
        copy[length > 0 ? length : 0] = '\0';
    }
    return copy;
}

static char* IpText(const ASN1_OCTET_STRING* address)
{
    const unsigned char* b = ASN1_STRING_get0_data(address);
    char text[64];
    if (ASN1_STRING_length(address) == 4) {
        snprintf(text, sizeof text, "%d.%d.%d.%d", b[0], b[1], b[2], b[3]);
    } else if (ASN1_STRING_length(address) == 16) {
        size_t used = 0;
        /* Writes eight groups in upper-case hex without leading zeros and without shortening runs
           of zero groups: the bytes 20 01 0D B8 begin the text as "2001:DB8". At most 8 * 4 + 7 =
           39 characters result, which fits the buffer. */
        for (int i = 0; i < 8; ++i)
            used += (size_t)snprintf(text + used, sizeof text - used, i ? ":%X" : "%X", b[2 * i] << 8 | b[2 * i + 1]);
    } else {
        /* An address of any other length becomes an empty text, so the name still counts as an
           entry. */
        text[0] = '\0';
    }
    return CopyBytes((const unsigned char*)text, (int)strlen(text));
}

/* The text of one name of the requested type, or NULL with *skip set when
 * the name does not count (an otherName of another type OID). */
static char* NameText(const GENERAL_NAME* name, const char* otherNameOid, int* skip)
{
    *skip = 0;
    switch (name->type) {
    case GEN_OTHERNAME: {
        const OTHERNAME* other = name->d.otherName;
        /* Without a requested OID every otherName is accepted, whatever its type. */
        if (otherNameOid) {
            char dotted[80];
            if (OBJ_obj2txt(dotted, sizeof dotted, other->type_id, 1) <= 0 || strcmp(dotted, otherNameOid) != 0) {
                *skip = 1;
                return NULL;
            }
        }
        const ASN1_TYPE* value = other->value;
        /* A value that is missing or not a string gives an empty text instead of null, because
           CollectNames would take null without skip as a failure of the whole call. */
        if (!value || !IsStringType(value->type))
            return CopyBytes(NULL, 0);
        return CopyBytes(ASN1_STRING_get0_data(value->value.asn1_string), ASN1_STRING_length(value->value.asn1_string));
    }
    case GEN_EMAIL:
    case GEN_DNS:
    case GEN_URI:
        return CopyBytes(ASN1_STRING_get0_data(name->d.ia5), ASN1_STRING_length(name->d.ia5));
    case GEN_IPADD:
        return IpText(name->d.iPAddress);
    /* Null with skip at 0 reads as a failure to the caller, so a type without a case here must be
       turned away earlier, as QEL_X509Ext_SubjectAltName_GetData does. */
    default:
        return NULL;
    }
}

/* The texts of the names of `type` in `names`, null-terminated; NULL when
 * memory runs out. */
static char** CollectNames(const GENERAL_NAMES* names, int type, const char* otherNameOid)
{
    int count = sk_GENERAL_NAME_num(names);
    qel_bt_print("pocet polozek: %i", count);
    /* One slot more than there are names, all zeroed, so the list is null-terminated however many
       match: with three names there are four slots. */
    char** items = calloc((size_t)count + 1, sizeof *items);
    int used = 0;
    int failed = items == NULL;
    for (int i = 0; !failed && i < count; ++i) {
        const GENERAL_NAME* name = sk_GENERAL_NAME_value(names, i);
        if (name->type != type)
            continue;
        int skip;
        char* text = NameText(name, otherNameOid, &skip);
        /* Must be tested before the null check, since a skipped name also comes back as null but
           is no failure. */
        if (skip)
            continue;
        if (!text)
            failed = 1;
        else
            items[used++] = text;
    }
    /* The result is all or nothing: one failed copy releases the texts already collected. */
    if (failed) {
        for (int i = 0; items && i < used; ++i)
            free(items[i]);
        free(items);
        return NULL;
    }
    qel_bt_print("pocet polozek typu %s: %i", qel_genname_type_text(type), used);
    return items;
}

/* Null means an error, while an extension without matching names gives an array whose first entry
   is null. The array and each text in it come from the C allocator, and the caller has to free
   them one by one. */
char** QEL_X509Ext_SubjectAltName_GetData(X509_EXTENSION* extension, int type, const char* otherNameOid)
{
    qel_bt_record* frame = qel_bt_enter(__FILE__, __LINE__, __func__);
    char** items = NULL;
    if (!extension) {
        qel_bt_error("parametry funkce");
    } else if (type != GEN_OTHERNAME && type != GEN_EMAIL && type != GEN_DNS && type != GEN_URI &&
               type != GEN_IPADD) {
        qel_bt_error("nepodporovany typ %s", qel_genname_type_text(type));
    } else {
        GENERAL_NAMES* names = ASN1_item_unpack(X509_EXTENSION_get_data(extension), ASN1_ITEM_rptr(GENERAL_NAMES));
        if (names)
            items = CollectNames(names, type, otherNameOid);
        else
            qel_bt_result(1);
        GENERAL_NAMES_free(names);
    }
    qel_bt_leave(frame, 0);
    return items;
}
