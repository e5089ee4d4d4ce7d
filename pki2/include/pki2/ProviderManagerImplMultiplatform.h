// The PKCS#11 providers a host adds by module path, in the order added,
// sharing one module list; names are found exactly.
#pragma once

#include "pki2/Export.h"
#include "pki2/IProviderManagerImpl.h"

#include <certmgr/ModuleList.h>

namespace QelPKI2Lib {

class QELPKI2_EXPORT ProviderManagerImplMultiplatform : public IProviderManagerImpl {
public:
    ProviderManagerImplMultiplatform();
    // The providers go before the modules they use.
    ~ProviderManagerImplMultiplatform() override;

    // A path already added (exactly) adds nothing; a module that cannot be
    // loaded raises and adds nothing.
    void AddPkcs11Provider(const WString& modulePath);
    // 102 for a path never added.
    void RemovePkcs11Provider(const WString& modulePath);

    // Refreshes the providers' slots.
    bool LoadProviders() override;
    CardList GetCards(const WString& readerName) override;
    std::shared_ptr<IProvider> GetProvider(CardIdentifier* card) override;
    std::shared_ptr<IProvider> GetProvider(const WString& providerName) override;
    ProviderList GetProviders() override;
    void printFoundCards() override;

private:
    QelCertMgrc::ModuleList m_modules;
    ProviderList m_providers;
};

} // namespace QelPKI2Lib
