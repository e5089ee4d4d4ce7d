/* The authority's smart-card-info request attributes (the card's key-origin
 * proof) as OpenSSL ASN.1 items, their constructors, and the items that
 * describe the layout of the qualified device's cryptogram. */
#ifndef QEL_COMMON_QELSMARTCARDINFO_H
#define QEL_COMMON_QELSMARTCARDINFO_H

#include <openssl/asn1t.h>

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* SEQUENCE { version INTEGER, formatVersion INTEGER, cardNumber OCTET
 * STRING, encryptedData OCTET STRING } */
typedef struct {
    ASN1_INTEGER* version;
    ASN1_INTEGER* formatVersion;
    ASN1_OCTET_STRING* cardNumber;
    ASN1_OCTET_STRING* encryptedData;
} QEL_SMART_CARD_INFO;

/* SEQUENCE { version INTEGER, formatVersion INTEGER, cardName UTF8String,
 * cardApplication INTEGER, cardNumber OCTET STRING, cryptogram OCTET
 * STRING } */
typedef struct {
    ASN1_INTEGER* version;
    ASN1_INTEGER* formatVersion;
    ASN1_UTF8STRING* cardName;
    ASN1_INTEGER* cardApplication;
    ASN1_OCTET_STRING* cardNumber;
    ASN1_OCTET_STRING* cryptogram;
} QEL_SMART_CARD_INFO_QSCD;

/* SEQUENCE { chip_sn [3] IMPLICIT INTEGER } */
typedef struct {
    ASN1_INTEGER* chip_sn;
} QEL_SCIQSCD_SIGTPL;

/* SEQUENCE { modulus [1] IMPLICIT OCTET STRING, pub_exp [2] IMPLICIT OCTET
 * STRING } */
typedef struct {
    ASN1_OCTET_STRING* modulus;
    ASN1_OCTET_STRING* pub_exp;
} QEL_SCIQSCD_PUBKEY;

/* SEQUENCE { sig_tpl [22] IMPLICIT, pub_key [APPLICATION 73] IMPLICIT,
 * key_gen_flag [PRIVATE 0] IMPLICIT INTEGER, signature [30] IMPLICIT OCTET
 * STRING } */
typedef struct {
    QEL_SCIQSCD_SIGTPL* sig_tpl;
    QEL_SCIQSCD_PUBKEY* pub_key;
    ASN1_INTEGER* key_gen_flag;
    ASN1_OCTET_STRING* signature;
} QEL_SMART_CARD_INFO_QSCD_CRYPTOGRAM_BODY;

DECLARE_ASN1_FUNCTIONS(QEL_SMART_CARD_INFO)
DECLARE_ASN1_FUNCTIONS(QEL_SMART_CARD_INFO_QSCD)
DECLARE_ASN1_FUNCTIONS(QEL_SCIQSCD_SIGTPL)
DECLARE_ASN1_FUNCTIONS(QEL_SCIQSCD_PUBKEY)
DECLARE_ASN1_FUNCTIONS(QEL_SMART_CARD_INFO_QSCD_CRYPTOGRAM_BODY)

/* Version 1, format version 10753 (0x2A01), both octet strings copied.
 * Null for a null pointer or when the structure cannot be made. */
QEL_SMART_CARD_INFO* QEL_Attr_QelSmartCardInfo_Create(const unsigned char* cardNumber, size_t cardNumberLength,
                                                      const unsigned char* encryptedData,
                                                      size_t encryptedDataLength);
/* Version 1; the card name is NUL-terminated UTF-8 text. */
QEL_SMART_CARD_INFO_QSCD* QEL_Attr_QelSmartCardInfoQscd_CreateEx(long formatVersion, const char* cardName,
                                                                 long cardApplication,
                                                                 const unsigned char* cardNumber,
                                                                 size_t cardNumberLength,
                                                                 const unsigned char* cryptogram,
                                                                 size_t cryptogramLength);

#ifdef __cplusplus
}
#endif

#endif
