#include "core/CoreStartup.h"

#include <openssl/evp.h>

#include "common/QelX509Ext.h"
#include "core/AsyncCalls.h"
#include "core/ConfigCore.h"
#include "core/ConfigGlobal.h"
#include "core/ProofKeys.h"
#include "core/ReaderWatcher.h"
#include "core/SecureMessagingKeys.h"

namespace Tarnel {
namespace Core {

void LoadConfig(ModuleHandle module)
{
    GetConfigGlobal().Load(module);
    GetConfigCore().Load(module);
    GetSecureMessagingKeys().Load(module);
    GetProofKeys().Load(module);
    QEL_OpenSSL_Crypto_Startup();
    QEL_X509Ext_AddAll();
}

void ShutdownCore()
{
    StopReaderWatcher();
    StopAsyncThreadPool();
    // OpenSSL 3 releases its tables itself at exit; nothing may be freed
    // here that a later LoadConfig in the same process would still need.
    EVP_cleanup();
}

} // namespace Core
} // namespace Tarnel
