// The steps the CryptoAPI provider and the CNG provider take alike, each over
// its own API object (CSPApi or CNGApi): the card bound to the provider and
// to its API object, the version read once, the eSign test, card
// administration through the authority's minidriver, the refusal of what a
// provider does not support, and the card's certificate stores. Each
// provider method keeps its own trace scope and calls a step; the steps
// trace nothing themselves.
#pragma once

#include "pki2/IProvider.h"
#include "pki2/QelMinidriver.h"
#include "pki2/QelPKI2Exception.h"

#include <memory>

namespace QelPKI2Lib {

class ICertStore;

// `Provider` is ProviderCSP or ProviderCNG, whose friend this is.
template <class Provider>
class WindowsProviderSteps {
public:
    using WString = IProvider::WString;

    // The base binds the card; the API object takes it too, unless it is null.
    static void UseCard(Provider& provider, CardIdentifier* card)
    {
        provider.IProvider::UseCard(card);
        if (card != nullptr)
            provider.m_api->UseCard(card);
    }

    static void RemoveCard(Provider& provider)
    {
        provider.IProvider::RemoveCard();
        provider.m_api->RemoveCard();
    }

    // Read once through the API object, then kept in the base.
    static WString GetVersion(Provider& provider)
    {
        if (provider.m_version.empty())
            provider.m_version = provider.m_api->GetVersion();
        return provider.m_version;
    }

    // The minidriver's word on a minidriver provider, otherwise the base's
    // test of the flags.
    static bool IsEsignKey(Provider& provider, const WString& keyName, uint32_t flags)
    {
        if (provider.IsMinidriver())
            return provider.GetMinidriverPtr()->IsEsignKey(keyName);
        return provider.IProvider::IsEsignKey(flags);
    }

    // The minidriver line of a minidriver provider; on another, 210 for `what`.
    static QelMinidriver& Minidriver(Provider& provider, const wchar_t* what)
    {
        if (!provider.IsMinidriver())
            Unsupported(provider, what);
        return *provider.GetMinidriverPtr();
    }

    // 210 with "<what> is not supported for provider '<name>'!".
    [[noreturn]] static void Unsupported(const Provider& provider, const wchar_t* what)
    {
        QelPKI2Exception::Throw(210, WString(what) + L" is not supported for provider '" +
                                         provider.m_providerName + L"'!");
    }

    // The card's user or root store that the API object hands, with the
    // fallbacks of OpenWindowsProviderStore (WindowsProviderStores.h: the
    // CryptoAPI side, apart from the CNG names).
    static std::unique_ptr<ICertStore> OpenCertStore(Provider& provider, bool user);
};

} // namespace QelPKI2Lib
