/*
 * Starts and stops the OpenSSL support and provides the single log domain shared by the library's
 * loggers.
 */
#include "tsp/TspLibrary.h"

#include <common/QelOpenSslThreads.h>

namespace QelTsp2Lib {

QelCrypt2Lib::LogDomain& TspLogDomain()
{
    static QelCrypt2Lib::LogDomain domain;
    return domain;
}

bool Initialize(unsigned flags)
{
    QEL_OpenSSL_SSL_Startup();
    // Bit 0 of flags requests thread support; if that fails, the OpenSSL cleanup runs before false
    // is returned.
    if ((flags & 1) && QEL_OpenSSL_Thread_Startup() != 0) {
        QEL_OpenSSL_Crypto_Cleanup();
        return false;
    }
    return true;
}

bool InitializeLogging(const QelCrypt2Lib::LogCallbacks* table)
{
    TspLogDomain().SetLogCallbacks(table);
    TspLogDomain().SetLogRootName(L"QelTsp2");
    return true;
}

bool Finalize()
{
    QEL_OpenSSL_Crypto_Cleanup();
    return QEL_OpenSSL_Thread_Cleanup() == 0;
}

} // namespace QelTsp2Lib
