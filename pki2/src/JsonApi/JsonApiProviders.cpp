// "GetProviders", "GetProviderVersion", "GetPresentCard" and
// "GetPresentCardProviders": what a host can work with.
#include "JsonApi/JsonApi.h"

#include "pki2/CardIdentifier.h"
#include "pki2/IProvider.h"
#include "pki2/Log.h"
#include "pki2/ProviderManager.h"
#include "pki2/Utils.h"

#include <common/QelException.h>

namespace QelPKI2Lib {

namespace {

// The filter members are shared by GetProviders and GetPresentCardProviders, so both requests
// accept the same names.
const std::vector<std::string> kFilterMembers = {"ProviderType", "SignatureAlgorithmOID"};

} // namespace

// Lists the providers that pass the type and algorithm filter. Having no provider at all is an
// error, but a filter that matches none is not: the method then returns true and adds no
// "Provider" member.
bool JsonApi::GetProviders(const Json::Value& in, Json::Value& out)
{
    QELPKI2_FUNC_SCOPE();
    if (!CheckMembers(in, kFilterMembers, "") ||
        !CheckMemberRules(in, {{"ProviderType", Json::arrayValue, false},
                               {"SignatureAlgorithmOID", Json::arrayValue, false}}))
        return false;
    const ProviderManager::ProviderList providers = ProviderManager::GetInstance().EnumerateProviders();
    if (providers.empty()) {
        m_LastError = "ProcessJSON::GetProviders: Failed to get providers";
        return false;
    }
    std::vector<int> types;
    std::vector<std::string> oids;
    // A filter element of the wrong type is refused: a filter read only in
    // part would list providers the host excluded.
    if (!PrepareProviderTypesAndAlgOIDs(in["ProviderType"], in["SignatureAlgorithmOID"], types, oids))
        return false;
    for (const std::shared_ptr<IProvider>& provider : providers) {
        // SetCard has to come before the algorithm check below, which asks this provider object
        // what it supports. A QelException from the card is only logged, and the provider still
        // goes through the filter without that card.
        if (provider->GetProviderType() == IProvider::Pkcs11) {
            // The token's algorithms are those of its card.
            try {
                std::unique_ptr<CardIdentifier> card = provider->GetCard(IProvider::WString());
                if (card)
                    provider->SetCard(card);
            } catch (const qelstd::QelException& e) {
                Log::Warning() << "Can not use card for provider "
                               << Utils::EncodeToCodePage(provider->GetProviderName())
                               << " finding supported algorithms may not be supported!"
                               << Utils::EncodeToCodePage(e.ToString());
            }
        }
        if (!IsProviderTypeAndAlgorithmSupported(types, oids, provider.get()))
            continue;
        Json::Value element;
        element["ProviderName"] = Utils::EncodeToCodePage(provider->GetProviderName());
        element["ProviderType"] = static_cast<int>(provider->GetProviderType());
        // append turns the null member into an array at the first match, so no array has to be
        // created beforehand.
        out["Provider"].append(element);
    }
    return true;
}

bool JsonApi::GetProviderVersion(const Json::Value& in, Json::Value& out)
{
    QELPKI2_FUNC_SCOPE();
    if (!CheckMembers(in, {"Provider"}, "") || !CheckMemberType(in["Provider"], "Provider", Json::stringValue, ""))
        return false;
    const std::string name = in["Provider"].asString();
    std::shared_ptr<IProvider> provider = ProviderManager::GetInstance().GetProvider(String2QelStringW(name));
    // The lookup gives an empty pointer for a name it does not find. This test must stay ahead of
    // GetVersion, which is called through that pointer.
    if (!provider) {
        m_LastError = "ProcessJSON::GetProviderVersion: Failed to get provider [" + Utils::Excerpt(name) + "] => Unknown provider!";
        return false;
    }
    out["Version"] = Utils::EncodeToCodePage(provider->GetVersion());
    return true;
}

// Describes the card that one provider finds, optionally in a given reader. An unknown provider is
// an error, while an absent card is a normal answer.
bool JsonApi::GetPresentCard(const Json::Value& in, Json::Value& out)
{
    QELPKI2_FUNC_SCOPE();
    if (!CheckMembers(in, {"ProviderName", "ReaderName"}, "") ||
        !CheckMemberRules(in, {{"ProviderName", Json::stringValue, true}, {"ReaderName", Json::stringValue, false}}))
        return false;
    const std::string name = in["ProviderName"].asString();
    std::shared_ptr<IProvider> provider = ProviderManager::GetInstance().GetProvider(String2QelStringW(name));
    if (!provider) {
        m_LastError = "ProcessJSON::GetPresentCards: Failed to get provider: " + Utils::Excerpt(name);
        return false;
    }
    std::unique_ptr<CardIdentifier> card = provider->GetCard(ReaderNameOf(in));
    // True with nothing added to the reply means "no card". A host tells the two outcomes apart by
    // whether "CardName" is there, not by the return value.
    if (!card) {
        Log::Debug() << "No card was found for provider: " << name;
        return true;
    }
    out["ProviderName"] = Utils::EncodeToCodePage(provider->GetProviderName());
    out["ReaderName"] = Utils::EncodeToCodePage(card->GetReaderName());
    out["CardName"] = Utils::EncodeToCodePage(card->GetCardName());
    out["CardNumber"] = Utils::EncodeToCodePage(card->GetCardNumber());
    return true;
}

// Works from the cards to their providers, the other way round from GetProviders. The reply has
// one element for each card that passes, so a provider name can occur more than once.
bool JsonApi::GetPresentCardProviders(const Json::Value& in, Json::Value& out)
{
    QELPKI2_FUNC_SCOPE();
    if (!CheckMembers(in, kFilterMembers, "") ||
        !CheckMemberRules(in, {{"ProviderType", Json::arrayValue, false},
                               {"SignatureAlgorithmOID", Json::arrayValue, false}}))
        return false;
    ProviderManager& manager = ProviderManager::GetInstance();
    ProviderManager::CardList cards = manager.GetCards(IProvider::WString());
    // This return comes before the filter elements are read, so without a card their types are not
    // looked at and the request succeeds.
    if (cards.empty()) {
        Log::Debug() << "No cards found!";
        return true;
    }
    std::vector<int> types;
    std::vector<std::string> oids;
    if (!PrepareProviderTypesAndAlgOIDs(in["ProviderType"], in["SignatureAlgorithmOID"], types, oids))
        return false;
    for (std::unique_ptr<CardIdentifier>& card : cards) {
        // Copied ahead of the try block because the handler logs it. SetCard takes the unique_ptr
        // itself, so by the time EnumerateContainers throws, card may no longer hold anything.
        const IProvider::WString cardName = card->GetCardName();
        try {
            std::shared_ptr<IProvider> provider = manager.GetProvider(card.get());
            // A card without a matching provider is left out silently, and the loop goes on with
            // the next card.
            if (!provider || !IsProviderTypeAndAlgorithmSupported(types, oids, provider.get()))
                continue;
            Json::Value element;
            element["ProviderName"] = Utils::EncodeToCodePage(provider->GetProviderName());
            element["ProviderType"] = static_cast<int>(provider->GetProviderType());
            element["ReaderName"] = Utils::EncodeToCodePage(card->GetReaderName());
            element["CardName"] = Utils::EncodeToCodePage(cardName);
            // This is the last read of card. Further card members belong above SetCard, after
            // which the pointer may be empty.
            element["CardNumber"] = Utils::EncodeToCodePage(card->GetCardNumber());
            // The count is that of this element's card, which the provider
            // keeps as its card from now on.
            provider->SetCard(card);
            // The count goes out as text, for example "3", unlike "ProviderType", which is a
            // number.
            element["ContainerCount"] = std::to_string(provider->EnumerateContainers().size());
            // The element is appended as the last step. If counting the containers throws, the
            // card is missing from the reply as a whole instead of appearing half filled, and the
            // other cards are still listed.
            out["Provider"].append(element);
        } catch (const qelstd::QelException& e) {
            Log::Debug() << "Exception occuret while trying find provider to card: "
                         << Utils::EncodeToCodePage(cardName) << " -- " << Utils::EncodeToCodePage(e.ToString());
        }
    }
    return true;
}

} // namespace QelPKI2Lib
