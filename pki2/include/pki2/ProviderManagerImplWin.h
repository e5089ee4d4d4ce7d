// The Windows providers installed on the machine: every CryptoAPI provider
// of type PROV_RSA_FULL or PROV_RSA_AES, then the key storage providers;
// names are found ignoring letter case. With the conversions between the
// library's codes and the Windows key specs and provider types.
#pragma once

#include "pki2/Export.h"
#include "pki2/IProviderManagerImpl.h"

#include <cstdint>

namespace QelPKI2Lib {

class QELPKI2_EXPORT ProviderManagerImplWin : public IProviderManagerImpl {
public:
    // Rebuilds the list; providers held elsewhere stay alive. False when
    // the rebuild failed.
    bool LoadProviders() override;
    // Loads first when the list is empty.
    CardList GetCards(const WString& readerName) override;
    std::shared_ptr<IProvider> GetProvider(CardIdentifier* card) override;
    std::shared_ptr<IProvider> GetProvider(const WString& providerName) override;
    ProviderList GetProviders() override;
    void printFoundCards() override;

    static int ConvertKeyFlagsToDefaultWindowsKeySpec(uint32_t flags);
    static int ConvertKeyFlagsToKeySpec(uint32_t flags);
    static uint32_t ConvertKeySpecToKeyFlags(uint32_t keySpec);
    static uint32_t ConvertProvTypePkiToWin(uint32_t providerType);
    static int ConvertProvTypeWinToPki(uint32_t windowsType);

private:
    ProviderList m_providers;
};

} // namespace QelPKI2Lib
