// The certificate stores of a Windows provider (CSP or KSP): the card's own
// store when the provider answers one, otherwise the current user's "MY"
// (writable) or "CA" (read-only) store.
#pragma once

#include "pki2/ICertStore.h"

#include "WindowsProviderSteps.h"

#include <platform/CryptoApiCertContext.h>

#include <functional>
#include <memory>

namespace QelPKI2Lib {

class IProvider;

// Takes the handle over (closed here in every case). A user store that
// cannot be opened becomes the one `unsupported` makes; failures are logged
// and give null.
std::unique_ptr<ICertStore> OpenWindowsProviderStore(qelwin::HCERTSTORE handle, IProvider* provider, bool user,
                                                     const std::function<std::unique_ptr<ICertStore>()>& unsupported);

template <class Provider>
std::unique_ptr<ICertStore> WindowsProviderSteps<Provider>::OpenCertStore(Provider& provider, bool user)
{
    return OpenWindowsProviderStore(user ? provider.m_api->GetUserCertStore() : provider.m_api->GetRootCertStore(),
                                    &provider, user, [&provider] { return provider.HandleUnsupportedCertStore(); });
}

} // namespace QelPKI2Lib
