/* SSL start-up, the thread set-up and OpenSSL's global clean-up. OpenSSL 3
 * locks its own tables, so the thread set-up has no lock table to build; it
 * keeps its trace and its answers for the callers that test them. */
#include "common/QelOpenSslThreads.h"

#include <openssl/conf.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/opensslv.h>
#include <openssl/ssl.h>

#include "common/QelHelpers.h"
#include "common/QelX509Ext.h"

static int g_threadsStarted = 0;

void QEL_OpenSSL_SSL_Startup(void)
{
    qel_bt_record* frame = qel_bt_enter(__FILE__, __LINE__, __func__);
    qel_bt_print("Compilation: %s", OPENSSL_VERSION_TEXT);
    qel_bt_print("Runtime: %s", OpenSSL_version(OPENSSL_VERSION));
    OPENSSL_init_ssl(OPENSSL_INIT_LOAD_SSL_STRINGS | OPENSSL_INIT_ADD_ALL_DIGESTS, NULL);
    qel_bt_leave(frame, 0);
}

int QEL_OpenSSL_Thread_Startup(void)
{
    qel_bt_record* frame = qel_bt_enter(__FILE__, __LINE__, __func__);
    g_threadsStarted = 1;
    qel_bt_leave(frame, 0);
    return 0;
}

int QEL_OpenSSL_Thread_Cleanup(void)
{
    qel_bt_record* frame = qel_bt_enter(__FILE__, __LINE__, __func__);
    g_threadsStarted = 0;
    qel_bt_leave(frame, 0);
    return 0;
}

int QEL_OpenSSL_Threads_Started(void)
{
    return g_threadsStarted;
}

void QEL_OpenSSL_Crypto_Cleanup(void)
{
    qel_bt_record* frame = qel_bt_enter(__FILE__, __LINE__, __func__);
    /* OpenSSL 3 frees its global state itself at process exit and cannot be
     * started again after OPENSSL_cleanup, so only the per-thread state goes
     * here; the object registrations are forgotten so that a later start
     * registers again what OpenSSL no longer knows. */
    CONF_modules_unload(1);
    OPENSSL_thread_stop();
    ERR_clear_error();
    QEL_Obj_ClearAdded();
    qel_bt_leave(frame, 0);
}
