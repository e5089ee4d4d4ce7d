/*
 * Collects the Windows CSP and CNG providers and converts between key flags, key specs and
 * provider types. LoadProviders replaces m_providers as a whole, and the lookup by name walks that
 * list in load order. GetCards loads the list itself when it is empty, but GetProvider and
 * GetProviders do not, so they find nothing before a load. A lookup by card goes through the
 * lookup by provider name and then selects the card in the provider found.
 */
#include "pki2/ProviderManagerImplWin.h"

#include "pki2/CardIdentifierWin.h"
#include "pki2/KeyFlags.h"
#include "pki2/Log.h"
#include "pki2/ProviderCNG.h"
#include "pki2/ProviderCSP.h"
#include "pki2/QelPKI2Exception.h"

#include "Card/Card.h"

#include <iostream>
#include <locale>

namespace QelPKI2Lib {

namespace {
constexpr int AT_KEYEXCHANGE = 1;
constexpr int AT_SIGNATURE = 2;
constexpr uint32_t PROV_RSA_FULL = 1;
constexpr uint32_t PROV_RSA_AES = 24;

// Both names lowered with the global locale's wide facet, then compared.
bool EqualIgnoringCase(const IProviderManagerImpl::WString& a, const IProviderManagerImpl::WString& b)
{
    // The loop below indexes both strings by the length of the first, so unequal lengths have to
    // end here.
    if (a.size() != b.size())
        return false;
    const auto& facet = std::use_facet<std::ctype<wchar_t>>(std::locale());
    for (size_t i = 0; i < a.size(); ++i)
        if (facet.tolower(a[i]) != facet.tolower(b[i]))
            return false;
    return true;
}

// A loader whose failure costs only its own providers.
template <class Loader>
void RunLoader(Loader&& loader)
{
    // Other exception types pass through and end the whole load. Providers the loader had already
    // appended before it failed stay in the caller's vector.
    try {
        loader();
    } catch (const QelPKI2Exception& e) {
        Log::Error() << e.GetErrorMessage() << e.GetSystemErrorStr();
    }
}
} // namespace

bool ProviderManagerImplWin::LoadProviders()
{
    QELPKI2_FUNC_SCOPE();
    Log::Info() << "Loading providers.";
    try {
        m_providers.clear();
        std::vector<std::shared_ptr<IProvider>> loaded;
        RunLoader([&] { ProviderCSP::LoadProviders(loaded); });
        // The key storage providers follow the CryptoAPI ones.
        RunLoader([&] { ProviderCNG::LoadProviders(loaded); });
        // The load order decides lookups: if a CSP and a CNG provider had the same name,
        // GetProvider would return the CSP one.
        m_providers.assign(loaded.begin(), loaded.end());
    } catch (const QelPKI2Exception& e) {
        Log::Error() << e.GetErrorMessage() << e.GetSystemErrorStr();
        return false;
    }
    return true;
}

IProviderManagerImpl::CardList ProviderManagerImplWin::GetCards(const WString& readerName)
{
    // After a load that found nothing the list is still empty, so the next call tries again.
    if (m_providers.empty())
        LoadProviders();
    return CardsOf(m_providers, readerName);
}

std::shared_ptr<IProvider> ProviderManagerImplWin::GetProvider(const WString& providerName)
{
    Log::Debug() << "Count of Win providers: " << m_providers.size() << ", founding '" << providerName << "'";
    for (const std::shared_ptr<IProvider>& provider : m_providers)
        if (EqualIgnoringCase(provider->GetProviderName(), providerName))
            return provider;
    return nullptr;
}

std::shared_ptr<IProvider> ProviderManagerImplWin::GetProvider(CardIdentifier* card)
{
    if (card == nullptr)
        return nullptr;
    std::shared_ptr<IProvider> provider = GetProvider(card->GetProviderName());
    if (provider)
        provider->UseCard(card);
    return provider;
}

IProviderManagerImpl::ProviderList ProviderManagerImplWin::GetProviders()
{
    return m_providers;
}

// Errors of the card listing (no reader at all) reach the caller.
void ProviderManagerImplWin::printFoundCards()
{
    Card card;
    for (const std::unique_ptr<CardIdentifier>& inserted : card.GetInsertedCards(0)) {
        const auto* win = dynamic_cast<const CardIdentifierWin*>(inserted.get());
        if (win == nullptr || !win->IsCardPresent())
            continue;
        std::wcout << L"\n\t card: " << win->GetCardName() << L"\n\t reader: " << win->GetReaderName()
                   << L"\n\t provider: " << win->GetProviderName() << L"\n";
    }
}

int ProviderManagerImplWin::ConvertKeyFlagsToDefaultWindowsKeySpec(uint32_t flags)
{
    int result = 0;
    // The order of the tests settles combined flags: Sign with SignDecrypt gives AT_KEYEXCHANGE,
    // as SignDecrypt is tested before Sign. Flags that match no test give 0, not an error.
    if (flags & (Sign_QELAPP | ESign))
        result = AT_SIGNATURE;
    else if (flags & SignDecrypt)
        result = AT_KEYEXCHANGE;
    else if (flags & Sign)
        result = AT_SIGNATURE;
    Log::Debug() << "ConvertKeyFlagsToDefaultWindowsKeySpec: from " << flags << " to " << result;
    return result;
}

int ProviderManagerImplWin::ConvertKeyFlagsToKeySpec(uint32_t flags)
{
    // The first matching flag wins and the others are lost: ESign with Sign gives 6, which
    // ConvertKeySpecToKeyFlags turns back into ESign alone.
    if (flags & Sign_QELAPP)
        return 10;
    if (flags & ESign)
        return 6;
    if (flags & SignEsign)
        return 3;
    if (flags & SignDecrypt)
        return 1;
    if (flags & Sign)
        return 2;
    if (flags == 0)
        return 0;
    // Reached only by flags that are not zero and hold none of the bits tested above.
    QelPKI2Exception::Throw(102, L"Wrong KeySpec!");
}

uint32_t ProviderManagerImplWin::ConvertKeySpecToKeyFlags(uint32_t keySpec)
{
    switch (keySpec) {
    case 0: return 0;
    case 1: return SignDecrypt;
    case 2: return Sign;
    case 3: return SignEsign;
    case 6: return ESign;
    case 10: return Sign_QELAPP;
    default: QelPKI2Exception::Throw(102, L"Invalid keySpec.");
    }
}

uint32_t ProviderManagerImplWin::ConvertProvTypePkiToWin(uint32_t providerType)
{
    // ConvertProvTypeWinToPki is the exact reverse: 1 becomes 24 here and 24 becomes 1 there. A
    // pair added to one switch has to be added to the other.
    switch (providerType) {
    case 0: return PROV_RSA_FULL;
    case 1: return PROV_RSA_AES;
    case 2: return 0;
    default: QelPKI2Exception::Throw(102, L"Invalid prov type");
    }
}

int ProviderManagerImplWin::ConvertProvTypeWinToPki(uint32_t windowsType)
{
    switch (windowsType) {
    case PROV_RSA_FULL: return 0;
    case PROV_RSA_AES: return 1;
    case 0: return 2;
    default: QelPKI2Exception::Throw(102, L"Invalid prov type");
    }
}

} // namespace QelPKI2Lib
