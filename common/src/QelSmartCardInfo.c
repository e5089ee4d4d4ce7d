#include "common/QelSmartCardInfo.h"

#include "common/QelHelpers.h"

#include <limits.h>
#include <string.h>

ASN1_SEQUENCE(QEL_SMART_CARD_INFO) = {
    ASN1_SIMPLE(QEL_SMART_CARD_INFO, version, ASN1_INTEGER),
    ASN1_SIMPLE(QEL_SMART_CARD_INFO, formatVersion, ASN1_INTEGER),
    ASN1_SIMPLE(QEL_SMART_CARD_INFO, cardNumber, ASN1_OCTET_STRING),
    ASN1_SIMPLE(QEL_SMART_CARD_INFO, encryptedData, ASN1_OCTET_STRING),
} ASN1_SEQUENCE_END(QEL_SMART_CARD_INFO)

ASN1_SEQUENCE(QEL_SMART_CARD_INFO_QSCD) = {
    ASN1_SIMPLE(QEL_SMART_CARD_INFO_QSCD, version, ASN1_INTEGER),
    ASN1_SIMPLE(QEL_SMART_CARD_INFO_QSCD, formatVersion, ASN1_INTEGER),
    ASN1_SIMPLE(QEL_SMART_CARD_INFO_QSCD, cardName, ASN1_UTF8STRING),
    ASN1_SIMPLE(QEL_SMART_CARD_INFO_QSCD, cardApplication, ASN1_INTEGER),
    ASN1_SIMPLE(QEL_SMART_CARD_INFO_QSCD, cardNumber, ASN1_OCTET_STRING),
    ASN1_SIMPLE(QEL_SMART_CARD_INFO_QSCD, cryptogram, ASN1_OCTET_STRING),
} ASN1_SEQUENCE_END(QEL_SMART_CARD_INFO_QSCD)

ASN1_SEQUENCE(QEL_SCIQSCD_SIGTPL) = {
    ASN1_IMP(QEL_SCIQSCD_SIGTPL, chip_sn, ASN1_INTEGER, 3),
} ASN1_SEQUENCE_END(QEL_SCIQSCD_SIGTPL)

ASN1_SEQUENCE(QEL_SCIQSCD_PUBKEY) = {
    ASN1_IMP(QEL_SCIQSCD_PUBKEY, modulus, ASN1_OCTET_STRING, 1),
    ASN1_IMP(QEL_SCIQSCD_PUBKEY, pub_exp, ASN1_OCTET_STRING, 2),
} ASN1_SEQUENCE_END(QEL_SCIQSCD_PUBKEY)

ASN1_SEQUENCE(QEL_SMART_CARD_INFO_QSCD_CRYPTOGRAM_BODY) = {
    ASN1_IMP(QEL_SMART_CARD_INFO_QSCD_CRYPTOGRAM_BODY, sig_tpl, QEL_SCIQSCD_SIGTPL, 22),
    /* ASN1_IMP_EX would add the context class bits to the class given. */
    ASN1_EX_TYPE(ASN1_TFLG_IMPTAG | ASN1_TFLG_APPLICATION, 73, QEL_SMART_CARD_INFO_QSCD_CRYPTOGRAM_BODY, pub_key,
                 QEL_SCIQSCD_PUBKEY),
    ASN1_EX_TYPE(ASN1_TFLG_IMPTAG | ASN1_TFLG_PRIVATE, 0, QEL_SMART_CARD_INFO_QSCD_CRYPTOGRAM_BODY, key_gen_flag,
                 ASN1_INTEGER),
    ASN1_IMP(QEL_SMART_CARD_INFO_QSCD_CRYPTOGRAM_BODY, signature, ASN1_OCTET_STRING, 30),
} ASN1_SEQUENCE_END(QEL_SMART_CARD_INFO_QSCD_CRYPTOGRAM_BODY)

IMPLEMENT_ASN1_FUNCTIONS(QEL_SMART_CARD_INFO)
IMPLEMENT_ASN1_FUNCTIONS(QEL_SMART_CARD_INFO_QSCD)
IMPLEMENT_ASN1_FUNCTIONS(QEL_SCIQSCD_SIGTPL)
IMPLEMENT_ASN1_FUNCTIONS(QEL_SCIQSCD_PUBKEY)
IMPLEMENT_ASN1_FUNCTIONS(QEL_SMART_CARD_INFO_QSCD_CRYPTOGRAM_BODY)

static int SetOctets(ASN1_OCTET_STRING* target, const unsigned char* bytes, size_t length)
{
    return length <= INT_MAX && ASN1_OCTET_STRING_set(target, bytes, (int)length) == 1;
}

QEL_SMART_CARD_INFO* QEL_Attr_QelSmartCardInfo_Create(const unsigned char* cardNumber, size_t cardNumberLength,
                                                      const unsigned char* encryptedData,
                                                      size_t encryptedDataLength)
{
    qel_bt_record* frame = qel_bt_enter(__FILE__, __LINE__, __func__);
    if (!cardNumber || !encryptedData) {
        qel_bt_error("parametr funkce");
        qel_bt_leave(frame, 0);
        return NULL;
    }
    QEL_SMART_CARD_INFO* info = QEL_SMART_CARD_INFO_new();
    if (!info || ASN1_INTEGER_set(info->version, 1) != 1 || ASN1_INTEGER_set(info->formatVersion, 10753) != 1 ||
        !SetOctets(info->cardNumber, cardNumber, cardNumberLength) ||
        !SetOctets(info->encryptedData, encryptedData, encryptedDataLength)) {
        QEL_SMART_CARD_INFO_free(info);
        info = NULL;
        qel_bt_result(1);
    }
    qel_bt_leave(frame, 0);
    return info;
}

QEL_SMART_CARD_INFO_QSCD* QEL_Attr_QelSmartCardInfoQscd_CreateEx(long formatVersion, const char* cardName,
                                                                 long cardApplication,
                                                                 const unsigned char* cardNumber,
                                                                 size_t cardNumberLength,
                                                                 const unsigned char* cryptogram,
                                                                 size_t cryptogramLength)
{
    qel_bt_record* frame = qel_bt_enter(__FILE__, __LINE__, __func__);
    if (!cardName || !cardNumber || !cryptogram) {
        qel_bt_error("parametr funkce");
        qel_bt_leave(frame, 0);
        return NULL;
    }
    const size_t nameLength = strlen(cardName);
    QEL_SMART_CARD_INFO_QSCD* info = QEL_SMART_CARD_INFO_QSCD_new();
    if (!info || ASN1_INTEGER_set(info->version, 1) != 1 ||
        ASN1_INTEGER_set(info->formatVersion, formatVersion) != 1 || nameLength > INT_MAX ||
        ASN1_STRING_set(info->cardName, cardName, (int)nameLength) != 1 ||
        ASN1_INTEGER_set(info->cardApplication, cardApplication) != 1 ||
        !SetOctets(info->cardNumber, cardNumber, cardNumberLength) ||
        !SetOctets(info->cryptogram, cryptogram, cryptogramLength)) {
        QEL_SMART_CARD_INFO_QSCD_free(info);
        info = NULL;
        qel_bt_result(1);
    }
    qel_bt_leave(frame, 0);
    return info;
}
