/* SSL start-up, thread set-up and clean-up of OpenSSL. Start: the crypto
 * start-up (QelX509Ext.h), QEL_OpenSSL_SSL_Startup, then, when the host runs
 * several threads, QEL_OpenSSL_Thread_Startup. End: QEL_OpenSSL_Crypto_Cleanup,
 * then QEL_OpenSSL_Thread_Cleanup. Each writes enter and leave entries into
 * the calling thread's trace. */
#ifndef QEL_COMMON_QELOPENSSLTHREADS_H
#define QEL_COMMON_QELOPENSSLTHREADS_H

#ifdef __cplusplus
extern "C" {
#endif

/* Traces the compiled and run-time versions, loads the SSL error strings and
 * all digests. */
void QEL_OpenSSL_SSL_Startup(void);
/* 0; OpenSSL 3 guards its own tables. */
int QEL_OpenSSL_Thread_Startup(void);
/* 0, also when called again. */
int QEL_OpenSSL_Thread_Cleanup(void);
/* 1 between the thread start-up and its clean-up. */
int QEL_OpenSSL_Threads_Started(void);
/* Unloads the configuration modules, the thread's OpenSSL state and error
 * queue, and forgets the added object registrations. */
void QEL_OpenSSL_Crypto_Cleanup(void);

#ifdef __cplusplus
}
#endif

#endif
