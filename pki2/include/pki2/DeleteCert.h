// The old-certificate cleanup of a full card: expired certificates of the
// provider's root and partner stores, and key containers whose keys belong
// to expired certificates or hold no certificate, deleted automatically or
// after the user's choice, by customer profile (3 the default profile, 1 and
// 2 the bank profiles; every other profile runs no cleanup).
#pragma once

#include "pki2/Export.h"
#include "pki2/TranslationDictionary.h"

#include <common/QelContainers.h>

#include <memory>
#include <string>
#include <vector>

namespace QelPKI2Lib {
class ICertificate;
class IPrivateKey;
class IProvider;
} // namespace QelPKI2Lib

namespace QelDeleteOldCertLibNS {

// The host operation the cleanup prepares.
enum beforeDeleteOperations : int { KeyGeneration = 1, CertificateImport = 2 };

class Cert;
class Container;

class QELPKI2_EXPORT DeleteCert : public QelPKI2Lib::TranslationDictionary {
public:
    using WString = qelstd::QelBasicString<wchar_t>;

    // Loads "GUI_deleteOld_texts.json" beside the library, else from
    // "../../../res/all/" below it; 102 when neither opens.
    DeleteCert();
    ~DeleteCert();
    DeleteCert(const DeleteCert&) = delete;
    DeleteCert& operator=(const DeleteCert&) = delete;

    // The whole cleanup through its dialogs: the number of deleted objects,
    // -1 for a profile that may not delete (no dialog).
    static int Delete(unsigned profile, const WString& providerName, const WString& readerName,
                      beforeDeleteOperations operation, int language, void* parentWindow, bool before);
    // The language by name; an unsupported name gives en_US.
    static int Delete(unsigned profile, const WString& providerName, const WString& readerName,
                      beforeDeleteOperations operation, qelstd::QelBasicString<char> language, void* parentWindow,
                      bool before);

    // Loads the provider, its keys and certificates and selects what may go;
    // false (logged) when that fails.
    bool LoadCSP();
    // The maker's older CryptoAPI provider (below version 2.64), whose key
    // deletion removes the whole container.
    bool IsOldTarnelCSP();
    bool IsInitialize() const { return !m_providerName.empty(); }

    void SetProvider(const WString& name) { m_providerName = name; }
    void SetReader(const WString& name) { m_readerName = name; }
    void SetUserProfile(unsigned profile);
    unsigned GetUserProfile() const { return m_userProfile; }
    void SetLang(int language);
    void SetOperationFlag(beforeDeleteOperations flag) { m_operationFlag = flag; }
    beforeDeleteOperations GetOperationFlag() const { return m_operationFlag; }
    std::string GetOperation() const;
    void SetParentWindow(void* window) { m_parentWindow = window; }
    void* GetParentWindow() const { return m_parentWindow; }
    bool IsParentWindow() const { return m_parentWindow != nullptr; }
    void SetBefore(bool before) { m_before = before; }
    bool GetBefore() const { return m_before; }
    void AddDeletedCounter(int count) { m_deletedCounter += count; }
    int GetDeletedCounter() const { return m_deletedCounter; }
    qelstd::QelVector<std::shared_ptr<Cert>>& GetCerts() { return m_certs; }
    qelstd::QelVector<std::shared_ptr<Container>>& GetContainers() { return m_containers; }
    const std::shared_ptr<QelPKI2Lib::IProvider>& GetProvider() const { return m_provider; }

private:
    void ClearLoadedObjects();
    void CheckProviderIsValid() const;
    void LoadAllKeys();
    void LoadRootCerts();
    void LoadPartnersCerts();
    void LoadPossibleDeletingObjects();

    int m_deletedCounter = 0;
    qelstd::QelVector<std::shared_ptr<Cert>> m_certs;
    qelstd::QelVector<std::shared_ptr<Container>> m_containers;
    std::shared_ptr<QelPKI2Lib::IProvider> m_provider;
    std::vector<std::shared_ptr<QelPKI2Lib::ICertificate>> m_partnerCerts;
    std::vector<std::shared_ptr<QelPKI2Lib::ICertificate>> m_rootCerts;
    std::vector<std::shared_ptr<QelPKI2Lib::IPrivateKey>> m_keys;
    WString m_providerName;
    WString m_readerName;
    void* m_parentWindow = nullptr;
    beforeDeleteOperations m_operationFlag = CertificateImport;
    bool m_before = false;
    bool m_isCSP = false;
    unsigned m_userProfile = 0;
    std::string m_providerVersion;
};

} // namespace QelDeleteOldCertLibNS
