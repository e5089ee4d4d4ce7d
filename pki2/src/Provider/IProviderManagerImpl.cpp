#include "pki2/IProviderManagerImpl.h"

namespace QelPKI2Lib {

IProviderManagerImpl::~IProviderManagerImpl() = default;

IProviderManagerImpl::CardList IProviderManagerImpl::CardsOf(const ProviderList& providers, const WString& readerName)
{
    CardList cards;
    for (const std::shared_ptr<IProvider>& provider : providers)
        for (std::unique_ptr<CardIdentifier>& card : provider->GetCards(readerName))
            cards.push_back(std::move(card));
    return cards;
}

} // namespace QelPKI2Lib
