/*
 * Keeps a list of PKCS#11 providers and answers lookups by walking it in the order the modules
 * were added, so the first match wins. AddPkcs11Provider is what fills the list; LoadProviders
 * only refreshes the providers already in it and does nothing until a module has been added. A
 * lookup by card also selects that card in its provider, while a lookup by name leaves the
 * provider's card alone.
 */
#include "pki2/ProviderManagerImplMultiplatform.h"

#include "pki2/ProviderPkcs11.h"
#include "pki2/QelPKI2Exception.h"

#include <algorithm>
#include <iostream>

namespace QelPKI2Lib {

namespace {

// The cast is unchecked. It holds because AddPkcs11Provider puts nothing but ProviderPkcs11
// objects in the list.
ProviderPkcs11* AsPkcs11(const std::shared_ptr<IProvider>& provider)
{
    return static_cast<ProviderPkcs11*>(provider.get());
}

} // namespace

ProviderManagerImplMultiplatform::ProviderManagerImplMultiplatform() = default;

ProviderManagerImplMultiplatform::~ProviderManagerImplMultiplatform()
{
    // A provider unloads its module through m_modules when it is destroyed, so the list lets go of
    // its providers while m_modules still exists.
    m_providers.clear();
}

void ProviderManagerImplMultiplatform::AddPkcs11Provider(const WString& modulePath)
{
    for (const std::shared_ptr<IProvider>& provider : m_providers)
        if (AsPkcs11(provider)->GetModulePath() == modulePath)
            return;
    m_providers.push_back(std::make_shared<ProviderPkcs11>(m_modules, modulePath));
}

void ProviderManagerImplMultiplatform::RemovePkcs11Provider(const WString& modulePath)
{
    const auto found = std::find_if(m_providers.begin(), m_providers.end(), [&](const std::shared_ptr<IProvider>& p) {
        return AsPkcs11(p)->GetModulePath() == modulePath;
    });
    if (found == m_providers.end())
        QelPKI2Exception::Throw(102, L"Tried to remove nonexistent PKCS#11 provider", 0);
    m_providers.erase(found);
}

bool ProviderManagerImplMultiplatform::LoadProviders()
{
    for (const std::shared_ptr<IProvider>& provider : m_providers)
        AsPkcs11(provider)->ReloadData();
    return true;
}

IProviderManagerImpl::CardList ProviderManagerImplMultiplatform::GetCards(const WString& readerName)
{
    return CardsOf(m_providers, readerName);
}

std::shared_ptr<IProvider> ProviderManagerImplMultiplatform::GetProvider(CardIdentifier* card)
{
    // A null card belongs to no provider and ends in nullptr; an owned card whose reader is gone
    // makes UseCard throw.
    for (const std::shared_ptr<IProvider>& provider : m_providers)
        if (AsPkcs11(provider)->OwnsCardIdentifier(card)) {
            provider->UseCard(card);
            return provider;
        }
    return nullptr;
}

std::shared_ptr<IProvider> ProviderManagerImplMultiplatform::GetProvider(const WString& providerName)
{
    for (const std::shared_ptr<IProvider>& provider : m_providers)
        if (provider->GetProviderName() == providerName)
            return provider;
    return nullptr;
}

IProviderManagerImpl::ProviderList ProviderManagerImplMultiplatform::GetProviders()
{
    return m_providers;
}

void ProviderManagerImplMultiplatform::printFoundCards()
{
    for (const std::shared_ptr<IProvider>& provider : m_providers)
        for (const std::unique_ptr<CardIdentifier>& card : provider->GetCards(WString())) {
            ProviderPkcs11::PrintCardIdentifier(card.get(), std::cout);
            std::cout << '\n';
        }
}

} // namespace QelPKI2Lib
