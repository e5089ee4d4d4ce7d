// The library's PKCS#11 provider over softhsm2, as a host adds the module,
// bound to the token of one label with a PIN dialog of the test's own.
#pragma once

#include "pki2/GlobalOpts.h"
#include "pki2/IProvider.h"
#include "pki2/Pkcs11CardIdentifier.h"
#include "pki2/ProviderManager.h"
#include "pki2/ProviderPkcs11.h"
#include "pki2/Utils.h"

#include <testsupport/SoftHsm.h>

#include <memory>

namespace PKI2Test {

// The provider of the token labelled `label`, its reader in `reader`, the
// card of that reader in use with `pin` as its PIN dialog; null when the
// token is not listed. The card-choice dialog is switched off.
inline std::shared_ptr<QelPKI2Lib::IProvider> SoftHsmProvider(const std::wstring& label,
                                                              QelCertMgrc::PINDialog& pin,
                                                              QelPKI2Lib::IProvider::WString& reader)
{
    using namespace QelPKI2Lib;
    GlobalOpts::GetInstance().m_guiFlags |= GlobalOpts::NoChooseCardDialog;
    ProviderManager& manager = ProviderManager::GetInstance();
    manager.AddPkcs11Provider(Utils::MultiByte2WideChar(SoftHsm::kModule, "UTF-8"));
    std::shared_ptr<IProvider> provider;
    for (std::unique_ptr<CardIdentifier>& card : manager.GetCards(IProvider::WString()))
        if (auto* token = dynamic_cast<Pkcs11CardIdentifier*>(card.get()); token && token->GetTokenLabel() == label) {
            reader = token->GetReaderName();
            provider = manager.GetProvider(card.get());
        }
    if (provider) {
        provider->SetReaderName(reader);
        static_cast<ProviderPkcs11*>(provider.get())->GetCurrentCard().SetPINDialog(&pin);
    }
    return provider;
}

} // namespace PKI2Test
