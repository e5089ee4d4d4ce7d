/*
 * Opens the card's own certificate store from a handle, or a system store when there is none, and
 * turns failures into log lines and a null result.
 */
#include "WindowsProviderStores.h"

#include "pki2/CertStoreWindows.h"
#include "pki2/Log.h"
#include "pki2/QelPKI2Exception.h"
#include "pki2/SystemStoreWindows.h"

#include <common/QelException.h>

namespace QelPKI2Lib {

using namespace qelwin;

std::unique_ptr<ICertStore> OpenWindowsProviderStore(HCERTSTORE handle, IProvider* provider, bool user,
                                                     const std::function<std::unique_ptr<ICertStore>()>& unsupported)
{
    // Declared before the try so that the handle is closed on each way out, after the wrapper has
    // been built from it.
    struct CloseHandle {
        HCERTSTORE handle;
        ~CloseHandle()
        {
            if (handle != nullptr)
                CertCloseStore(handle, 0);
        }
    } close{handle};
    try {
        if (handle != nullptr)
            return std::make_unique<CertStoreWindows>(handle, provider);
        try {
            return std::make_unique<SystemStoreWindows>(user ? StoreNames::My : StoreNames::CA, !user);
        } catch (const QelPKI2Exception& e) {
            Log::Warning() << e.GetErrorDescription();
            // Only a user store gets the substitute; a root store ends as null. If the substitute
            // throws, the outer handlers log it.
            if (user)
                return unsupported();
            return nullptr;
        }
    } catch (const qelstd::QelException& e) {
        Log::Error() << e.GetErrorDescription();
    } catch (...) {
        if (user)
            Log::Error() << "Unspecified error occured while opening UserCert Store!";
        else
            Log::Error() << "Unspecified error occured while opening RootCert Store!";
    }
    return nullptr;
}

} // namespace QelPKI2Lib
