// One source of providers and of the cards they serve, behind the provider
// manager: the Windows providers installed on the machine, or the PKCS#11
// modules a host adds.
#pragma once

#include "pki2/CardIdentifier.h"
#include "pki2/Export.h"
#include "pki2/IProvider.h"

#include <common/QelContainers.h>

#include <memory>

namespace QelPKI2Lib {

class QELPKI2_EXPORT IProviderManagerImpl {
public:
    using WString = qelstd::QelBasicString<wchar_t>;
    using CardList = qelstd::QelVector<std::unique_ptr<CardIdentifier>>;
    using ProviderList = qelstd::QelVector<std::shared_ptr<IProvider>>;

    virtual ~IProviderManagerImpl();
    // True when loading finished.
    virtual bool LoadProviders() = 0;
    virtual CardList GetCards(const WString& readerName) = 0;
    // Empty when no provider serves the card; the provider found uses it.
    virtual std::shared_ptr<IProvider> GetProvider(CardIdentifier* card) = 0;
    // Empty when there is no such provider.
    virtual std::shared_ptr<IProvider> GetProvider(const WString& providerName) = 0;
    virtual ProviderList GetProviders() = 0;
    virtual void printFoundCards() = 0;

protected:
    // The cards of every provider in list order.
    static CardList CardsOf(const ProviderList& providers, const WString& readerName);
};

} // namespace QelPKI2Lib
