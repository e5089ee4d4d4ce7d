#include "common/QelX509Req.h"

#include "common/QelHelpers.h"

#include <openssl/evp.h>
#include <openssl/sha.h>

int QEL_X509Req_GetSKID(X509_REQ* request, char** hexOut)
{
    qel_bt_record* frame = qel_bt_enter(__FILE__, __LINE__, __func__);
    if (!request || !hexOut) {
        qel_bt_error("parametry funkce");
        qel_bt_leave(frame, 0);
        return -1;
    }
    X509_PUBKEY* key = X509_REQ_get_X509_PUBKEY(request);
    const unsigned char* bits = NULL;
    int length = 0;
    if (!key || X509_PUBKEY_get0_param(NULL, &bits, &length, NULL, key) != 1 || !bits) {
        qel_bt_error("zadost neobsahuje verejny klic");
        qel_bt_leave(frame, 0);
        return 1;
    }
    unsigned char digest[SHA_DIGEST_LENGTH];
    unsigned int digestLength = 0;
    if (EVP_Digest(bits, (size_t)length, digest, &digestLength, EVP_sha1(), NULL) != 1) {
        qel_bt_result(1);
        qel_bt_leave(frame, 0);
        return 1;
    }
    char* hex = QEL_str2hex(digest, digestLength, NULL);
    if (!hex) {
        qel_bt_error("funkce QEL_str2hex");
        qel_bt_leave(frame, 0);
        return -1;
    }
    *hexOut = hex;
    qel_bt_leave(frame, 0);
    return 0;
}
