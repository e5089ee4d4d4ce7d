#include "pki2/ProviderManager.h"

#include "pki2/IProvider.h"
#include "pki2/Log.h"
#include "pki2/ProviderManagerImplMultiplatform.h"
#include "pki2/ProviderManagerImplWin.h"
#include "pki2/QelPKI2Exception.h"
#include "pki2/QelPKI2_GUI.h"

#include <certmgr/Exceptions.h>

#include <iostream>

namespace QelPKI2Lib {

ProviderManager::ProviderManager()
{
    m_implementations.push_back(std::make_shared<ProviderManagerImplWin>());
    m_implementations.push_back(std::make_shared<ProviderManagerImplMultiplatform>());
    AddKnownPkcs11Providers();
}

ProviderManager::~ProviderManager()
{
    m_providers.clear();
    m_implementations.clear();
}

ProviderManager& ProviderManager::GetInstance()
{
    static ProviderManager* manager = new ProviderManager(); // lives until the process ends
    return *manager;
}

bool ProviderManager::LoadProviders()
{
    QELPKI2_FUNC_SCOPE();
    bool result = false;
    for (const std::shared_ptr<IProviderManagerImpl>& implementation : m_implementations)
        result = implementation->LoadProviders();
    m_loaded = true;
    return result;
}

void ProviderManager::LoadIfNeeded()
{
    if (!m_loaded)
        LoadProviders();
}

ProviderManager::ProviderList ProviderManager::EnumerateProviders()
{
    if (m_providers.empty()) {
        LoadIfNeeded();
        for (const std::shared_ptr<IProviderManagerImpl>& implementation : m_implementations)
            for (const std::shared_ptr<IProvider>& provider : implementation->GetProviders())
                m_providers.push_back(provider);
    }
    return m_providers;
}

std::shared_ptr<IProvider> ProviderManager::GetProvider(WString providerName)
{
    QELPKI2_FUNC_SCOPE();
    if (!m_loaded) {
        Log::Debug() << "Providers not loaded! Loading providers first.";
        LoadProviders();
    }
    Log::Debug() << "Providers loaded! Finding desired provider.";
    for (const std::shared_ptr<IProviderManagerImpl>& implementation : m_implementations)
        if (std::shared_ptr<IProvider> provider = implementation->GetProvider(providerName))
            return provider;
    return nullptr;
}

std::shared_ptr<IProvider> ProviderManager::GetProvider(CardIdentifier* card)
{
    LoadIfNeeded();
    for (const std::shared_ptr<IProviderManagerImpl>& implementation : m_implementations)
        if (std::shared_ptr<IProvider> provider = implementation->GetProvider(card))
            return provider;
    return nullptr;
}

ProviderManager::CardList ProviderManager::GetCards(const WString& readerName)
{
    LoadIfNeeded();
    CardList cards;
    for (const std::shared_ptr<IProviderManagerImpl>& implementation : m_implementations)
        for (std::unique_ptr<CardIdentifier>& card : implementation->GetCards(readerName))
            cards.push_back(std::move(card));
    return cards;
}

std::unique_ptr<CardIdentifier> ProviderManager::GetCard(const WString& providerName)
{
    std::vector<std::unique_ptr<CardIdentifier>> kept;
    for (std::unique_ptr<CardIdentifier>& card : GetCards(WString()))
        if (card->GetProviderName() == providerName)
            kept.push_back(std::move(card));
    if (kept.empty())
        return nullptr;
    if (kept.size() == 1)
        return std::move(kept.front());
    return QelPKI2_GUI::GetInstance().CreateChooseCardDialog(kept);
}

void ProviderManager::EraseKeyCache()
{
    for (const std::shared_ptr<IProviderManagerImpl>& implementation : m_implementations)
        for (const std::shared_ptr<IProvider>& provider : implementation->GetProviders())
            provider->EraseKeyCache();
}

void ProviderManager::AddPkcs11Provider(const WString& modulePath)
{
    if (modulePath.empty())
        return;
    for (const std::shared_ptr<IProviderManagerImpl>& implementation : m_implementations)
        if (auto* pkcs11 = dynamic_cast<ProviderManagerImplMultiplatform*>(implementation.get())) {
            try {
                pkcs11->AddPkcs11Provider(modulePath);
            } catch (const QelCertMgrc::Exceptions::FileOpenFailed&) {
                QelPKI2Exception::Throw(101, L"Failed to load PKCS#11 provider " + modulePath);
            }
            return;
        }
}

void ProviderManager::RemovePkcs11Provider(const WString& modulePath)
{
    for (const std::shared_ptr<IProviderManagerImpl>& implementation : m_implementations)
        if (auto* pkcs11 = dynamic_cast<ProviderManagerImplMultiplatform*>(implementation.get())) {
            pkcs11->RemovePkcs11Provider(modulePath);
            return;
        }
}

void ProviderManager::printProviders()
{
    LoadIfNeeded();
    std::wcout << L"Found providers: " << std::endl;
    for (const std::shared_ptr<IProvider>& provider : EnumerateProviders()) {
        try {
            std::wcout << provider->GetProviderName() << std::endl;
            std::wcout << L"version: " << provider->GetVersion() << std::endl;
            std::wcout << L"type: " << static_cast<int>(provider->GetProviderType()) << std::endl;
            std::wcout << L"hash: " << std::endl;
            printAlgInfos(provider->GetSupportedHashAlgorithms());
            std::wcout << L"keys: " << std::endl;
            printAlgInfos(provider->GetSupportedKeys());
            std::wcout << L"sings: " << std::endl;
            printAlgInfos(provider->GetSupportedSignAlgorithms());
            std::cout << "---------------" << std::endl;
        } catch (const QelPKI2Exception& e) {
            Log::Error() << e.GetErrorMessage() << e.GetSystemErrorStr();
        }
    }
}

void ProviderManager::printAlgInfos(const std::vector<AlgInfo>& algorithms)
{
    for (const AlgInfo& record : algorithms)
        std::cout << '\t' << record.name << ' ' << record.oid << ' ' << record.minLength << '-' << record.maxLength
                  << ' ' << record.type << std::endl;
}

void ProviderManager::printFoundCards()
{
    for (const std::shared_ptr<IProviderManagerImpl>& implementation : m_implementations)
        implementation->printFoundCards();
}

void ProviderManager::TestSystemDialogs(const qelstd::QelArray<unsigned char>& first,
                                        const qelstd::QelArray<unsigned char>& second)
{
    QelPKI2_GUI& gui = QelPKI2_GUI::GetInstance();
    gui.ShowCertSysDialog(second);
    const qelstd::QelVector<qelstd::QelArray<unsigned char>> both = {first, second};
    const int chosen = gui.SelectCertSysDialog(both);
    if (chosen >= 0)
        gui.ShowCertSysDialog(both[static_cast<size_t>(chosen)]);
}

} // namespace QelPKI2Lib
