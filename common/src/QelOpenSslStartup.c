/* OpenSSL start-up, the legacy provider, and the error-queue text. */
#include "common/QelX509Ext.h"

#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/opensslv.h>
#include <openssl/provider.h>

#include "common/QelHelpers.h"

#include <platform/WipingAllocator.h>

static void* QelMalloc(size_t size, const char* file, int line)
{
    (void)file;
    (void)line;
    return malloc(size);
}

/* OpenSSL gives back some copies of passwords unwiped (the PKCS#12 key
 * derivation's buffers): every block it frees is wiped first. */
static void* QelRealloc(void* p, size_t size, const char* file, int line)
{
    (void)file;
    (void)line;
    return qel_wiping_realloc(p, size);
}

static void QelFree(void* p, const char* file, int line)
{
    (void)file;
    (void)line;
    qel_wiping_free(p);
}

void QEL_OpenSSL_Crypto_Startup(void)
{
    qel_bt_record* frame = qel_bt_enter(__FILE__, __LINE__, __func__);
    qel_bt_print("Compilation: %s", OPENSSL_VERSION_TEXT);
    qel_bt_print("Runtime: %s", OpenSSL_version(OPENSSL_VERSION));
    /* Refused once OpenSSL has allocated anything: then its blocks go back
     * unwiped. */
    if (!CRYPTO_set_mem_functions(QelMalloc, QelRealloc, QelFree))
        qel_bt_print("CRYPTO_set_mem_functions: allocator already in use");
    OPENSSL_init_crypto(OPENSSL_INIT_LOAD_CRYPTO_STRINGS | OPENSSL_INIT_ADD_ALL_CIPHERS |
                            OPENSSL_INIT_ADD_ALL_DIGESTS | OPENSSL_INIT_NO_LOAD_CONFIG,
                        NULL);
    qel_bt_leave(frame, 0);
}

static CRYPTO_ONCE g_legacyOnce = CRYPTO_ONCE_STATIC_INIT;
static OSSL_PROVIDER* g_legacy = NULL;

static void LoadLegacy(void)
{
    /* retain_fallbacks keeps the default provider usable beside it */
    g_legacy = OSSL_PROVIDER_try_load(NULL, "legacy", 1);
}

int QEL_OpenSSL_LegacyProvider_Load(void)
{
    if (!CRYPTO_THREAD_run_once(&g_legacyOnce, LoadLegacy) || !g_legacy) {
        ERR_raise_data(ERR_LIB_USER, ERR_R_UNSUPPORTED,
                       "the OpenSSL legacy provider (MD4, DES, RC2) could not be loaded");
        qel_bt_error("OpenSSL legacy provider not available (needed for MD4, DES and RC2)");
        return -1;
    }
    return 0;
}

/* MD4, RC2 and single DES (DES-*, DESX) live in the legacy provider;
 * triple DES stays in the default one. */
static int NeedsLegacy(const char* name)
{
    if (strcasecmp(name, "MD4") == 0 || strncasecmp(name, "RC2", 3) == 0 || strncasecmp(name, "RC4", 3) == 0)
        return 1;
    if (strncasecmp(name, "DES-EDE", 7) == 0 || strncasecmp(name, "DES3", 4) == 0)
        return 0;
    return strncasecmp(name, "DES", 3) == 0;
}

EVP_MD* QEL_EVP_MD_fetch(const char* name)
{
    if (!name)
        return NULL;
    if (NeedsLegacy(name) && QEL_OpenSSL_LegacyProvider_Load() != 0)
        return NULL;
    return EVP_MD_fetch(NULL, name, NULL);
}

EVP_CIPHER* QEL_EVP_CIPHER_fetch(const char* name)
{
    if (!name)
        return NULL;
    if (NeedsLegacy(name) && QEL_OpenSSL_LegacyProvider_Load() != 0)
        return NULL;
    return EVP_CIPHER_fetch(NULL, name, NULL);
}

char* QEL_OpenSSL_ErrorText(void)
{
    BIO* bio = BIO_new(BIO_s_mem());
    if (!bio)
        return NULL;
    ERR_print_errors(bio);
    char* data = NULL;
    long length = BIO_get_mem_data(bio, &data);
    char* text = NULL;
    if (length > 0) {
        text = malloc((size_t)length + 1);
        if (text) {
            memcpy(text, data, (size_t)length);
            text[length] = '\0';
        }
    }
    BIO_free(bio);
    return text;
}
