// The process-wide entry to the key providers and the cards they serve:
// the Windows providers first, then the PKCS#11 modules the host adds,
// loaded on first need. Also the installed Tarnel card product's identity.
#pragma once

#include "pki2/AlgInfo.h"
#include "pki2/CardIdentifier.h"
#include "pki2/Export.h"

#include <common/QelContainers.h>

#include <memory>
#include <string>
#include <vector>

namespace QelPKI2Lib {

class IProvider;
class IProviderManagerImpl;

class QELPKI2_EXPORT ProviderManager {
public:
    // Where the card product is found; the defaults are the product's own.
    struct ProductSettings {
        std::string upgradeCode = "{6E1C7D2A-5B0E-4E8F-9A63-2F4C1B7D9E10}";
        std::string uninstallKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tarnel Qel";
        // Below the ProgramData folder.
        std::string iniFile = "Qel Tarnel/Tarnel.ini";
    };
    static ProductSettings& Settings();

    using WString = qelstd::QelBasicString<wchar_t>;
    using CardList = qelstd::QelVector<std::unique_ptr<CardIdentifier>>;
    using ProviderList = qelstd::QelVector<std::shared_ptr<IProvider>>;

    // The process-wide manager, made on first use.
    static ProviderManager& GetInstance();

    // The PKCS#11 implementation's answer.
    bool LoadProviders();
    // Filled once and kept.
    ProviderList EnumerateProviders();
    // Empty when unknown.
    std::shared_ptr<IProvider> GetProvider(WString providerName);
    std::shared_ptr<IProvider> GetProvider(CardIdentifier* card);
    // An empty reader name: every reader; Windows cards first.
    CardList GetCards(const WString& readerName);
    // None, the only card of that provider (exact name), or the one chosen
    // in the card dialog.
    std::unique_ptr<CardIdentifier> GetCard(const WString& providerName);
    // Empties the key caches of the providers the implementations hold;
    // loads nothing.
    void EraseKeyCache();
    // An empty path does nothing; 101 "Failed to load PKCS#11 provider
    // <path>" when the module file cannot be opened.
    void AddPkcs11Provider(const WString& modulePath);
    void RemovePkcs11Provider(const WString& modulePath);
    void printProviders();
    void printFoundCards();
    void TestGUI() {}
    // The details dialog of the second certificate, the selection over both,
    // then the details of the chosen one (DER certificates).
    static void TestSystemDialogs(const qelstd::QelArray<unsigned char>& first,
                                  const qelstd::QelArray<unsigned char>& second);

    // Empty when none is found; never throw.
    static qelstd::QelBasicString<wchar_t> GetTarnelName();
    static qelstd::QelBasicString<wchar_t> GetTarnelVersion();

protected:
    ProviderManager();
    virtual ~ProviderManager();
    void printAlgInfos(const std::vector<AlgInfo>& algorithms);

private:
    void AddKnownPkcs11Providers() {}
    void LoadIfNeeded();

    std::vector<std::shared_ptr<IProviderManagerImpl>> m_implementations;
    ProviderList m_providers;
    bool m_loaded = false;
};

} // namespace QelPKI2Lib
