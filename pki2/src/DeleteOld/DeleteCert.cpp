#include "pki2/DeleteCert.h"

#include "DeleteOld/ObjectsToDelete.h"
#include "GUI/DeleteOldDialogs.h"

#include "pki2/ICertStore.h"
#include "pki2/ICertificate.h"
#include "pki2/IPrivateKey.h"
#include "pki2/IProvider.h"
#include "pki2/Log.h"
#include "pki2/ProviderCSP.h"
#include "pki2/ProviderManager.h"
#include "pki2/QelPKI2Exception.h"
#include "pki2/Utils.h"

#include <map>

namespace QelDeleteOldCertLibNS {

using namespace QelPKI2Lib;

namespace {

const char kTextsFile[] = "GUI_deleteOld_texts.json";

} // namespace

DeleteCert::DeleteCert()
{
    Log::Debug() << "DeleteOldCert Constructor";
    const std::string folder = Utils::GetDllPath();
    const std::string first = folder + kTextsFile;
    if (!LoadFile(first) && !LoadFile(folder + "../../../res/all/" + kTextsFile))
        QelPKI2Exception::ThrowAndLog(102, Utils::MultiByte2WideChar("Can not load translator file '" + first + "'",
                                                                     "UTF-8"));
    Log::Debug() << "Translations loaded: " << first;
}

DeleteCert::~DeleteCert()
{
    try {
        Log::Debug() << "DeleteOldCert Destructor";
    } catch (...) {
    }
}

int DeleteCert::Delete(unsigned profile, const WString& providerName, const WString& readerName,
                       beforeDeleteOperations operation, int language, void* parentWindow, bool before)
{
    auto scope = Log::MakeFuncScope(__FILE__, __LINE__, "QelDeleteOldCertLibNS::DeleteCert::Delete", Log::LevelDebug);
    const int asSigned = static_cast<int>(profile);
    if (!IsDefaultProfile(asSigned) && !IsZobrelProfile(asSigned)) {
        Log::Error() << "This profile is not alowed to automatic delete! Profile = " << profile;
        return -1;
    }
    ProviderManager::GetInstance();
    DeleteCert engine;
    engine.SetProvider(providerName);
    engine.SetReader(readerName);
    engine.SetOperationFlag(operation);
    engine.SetLang(language);
    engine.SetParentWindow(parentWindow);
    engine.SetBefore(before);
    engine.SetUserProfile(profile);
    Log::Debug() << "Starting automatic delete!";
    const int16_t result = RunAutoDelete(engine);
    Log::Debug() << "AutoDelete dialog returns: " << result;
    if (result > 0) {
        Log::Debug() << "There are more objects to delete, starting second dialog.";
        RunChooseCert(engine);
    }
    return engine.GetDeletedCounter();
}

int DeleteCert::Delete(unsigned profile, const WString& providerName, const WString& readerName,
                       beforeDeleteOperations operation, qelstd::QelBasicString<char> language, void* parentWindow,
                       bool before)
{
    const int index = TranslationDictionary().GetLanguageIndex(language.empty() ? std::string("en_US") : language);
    return Delete(profile, providerName, readerName, operation, index, parentWindow, before);
}

void DeleteCert::SetUserProfile(unsigned profile)
{
    m_userProfile = profile;
    SetCurrentProfile(static_cast<int>(profile));
}

void DeleteCert::SetLang(int language)
{
    if (!SetLanguageByIndex(language))
        QelPKI2Exception::ThrowAndLog(102, L"Wrong language!");
}

std::string DeleteCert::GetOperation() const
{
    return Translate(m_operationFlag == KeyGeneration ? "Gen" : "Imp");
}

void DeleteCert::ClearLoadedObjects()
{
    m_deletedCounter = 0;
    m_certs.clear();
    m_containers.clear();
    m_partnerCerts.clear();
    m_rootCerts.clear();
    m_keys.clear();
}

void DeleteCert::CheckProviderIsValid() const
{
    if (!m_provider)
        QelPKI2Exception::Throw(228, L"Can not load this provider!");
}

bool DeleteCert::LoadCSP()
{
    if (m_providerName.empty())
        return false;
    ClearLoadedObjects();
    try {
        m_provider = ProviderManager::GetInstance().GetProvider(m_providerName);
        CheckProviderIsValid();
        m_isCSP = dynamic_cast<ProviderCSP*>(m_provider.get()) != nullptr;
        m_provider->SetReaderName(m_readerName);
        m_providerVersion = Utils::WideChar2QelString(m_provider->GetVersion().c_str(), "UTF-8");
        LoadAllKeys();
        LoadRootCerts();
        LoadPartnersCerts();
        LoadPossibleDeletingObjects();
    } catch (const QelPKI2Exception& e) {
        Log::Error() << e.ToString();
        return false;
    }
    return true;
}

bool DeleteCert::IsOldTarnelCSP()
{
    return m_isCSP && Utils::IsLessThanVersion(m_providerVersion, "2.64");
}

void DeleteCert::LoadAllKeys()
{
    if (m_keys.empty())
        m_keys = m_provider->GetAllKeys();
}

void DeleteCert::LoadRootCerts()
{
    if (!m_rootCerts.empty())
        return;
    std::unique_ptr<ICertStore> store = m_provider->GetRootCertStore();
    if (!store)
        QelPKI2Exception::Throw(228, L"RootStore is NULL pointer!");
    for (std::unique_ptr<ICertificate>& certificate : store->EnumerateCerts())
        m_rootCerts.emplace_back(std::move(certificate));
}

void DeleteCert::LoadPartnersCerts()
{
    if (!m_partnerCerts.empty())
        return;
    for (std::unique_ptr<ICertificate>& certificate : m_provider->GetPartnerCertificates())
        m_partnerCerts.emplace_back(std::move(certificate));
}

void DeleteCert::LoadPossibleDeletingObjects()
{
    auto scope = Log::MakeFuncScope(__FILE__, __LINE__, "QelDeleteOldCertLibNS::DeleteCert::LoadPossibleDeletingObjects",
                                    Log::LevelDebug);
    CheckProviderIsValid();
    const bool old = IsOldTarnelCSP();
    Log::Debug() << "Is OldTarnel: " << (old ? "TRUE" : "FALSE");
    auto appendExpired = [&](const std::vector<std::shared_ptr<ICertificate>>& certificates) {
        size_t appended = 0;
        for (const std::shared_ptr<ICertificate>& certificate : certificates) {
            if (!certificate->IsExpired())
                continue;
            if (std::unique_ptr<Cert> object = Cert::CreateInstanceByProfile(certificate.get(), old, this)) {
                m_certs.emplace_back(std::move(object));
                ++appended;
            }
        }
        return appended;
    };
    Log::Debug() << "Found expired root certs: " << appendExpired(m_rootCerts);
    Log::Debug() << "Found expired partners certs: " << appendExpired(m_partnerCerts);

    std::map<std::wstring, std::shared_ptr<Container>> byName;
    for (const std::shared_ptr<IPrivateKey>& key : m_keys) {
        if (!key)
            continue;
        const std::wstring name = key->GetKeyID();
        auto found = byName.find(name);
        if (found != byName.end())
            found->second->SetSecondKey(key.get());
        else
            byName.emplace(name, std::make_shared<Container>(key.get(), m_provider, old, this));
    }
    for (auto& [name, container] : byName)
        if (container->IsToDeleteAutomatically() || container->IsToOffer())
            m_containers.push_back(container);
    Log::Debug() << "Found containers with objects to delete: " << m_containers.size();
}

} // namespace QelDeleteOldCertLibNS
