#include "DeleteOld/ObjectsToDelete.h"

#include "pki2/ICertificate.h"
#include "pki2/IPrivateKey.h"
#include "pki2/Log.h"
#include "pki2/QelPKI2Exception.h"
#include "pki2/Utils.h"

#include <ctime>

namespace QelDeleteOldCertLibNS {

using namespace QelPKI2Lib;

namespace {

// A key without certificate whose name was dated at most this many days ago
// is young: it is not offered.
constexpr int kYoungKeyDays = 5;

std::wstring Date(int64_t time, const DeleteCert& context)
{
    return Utils::MultiByte2WideChar(Utils::GetDateTimeStr(time, true, "date2", context.GetLanguage()), "UTF-8");
}

void LogFailure(const char* unspecified)
{
    try {
        throw;
    } catch (const qelstd::QelException& e) {
        Log::Error() << e.ToString();
    } catch (...) {
        Log::Error() << unspecified;
    }
}

} // namespace

// Certificates ----------------------------------------------------------------

std::unique_ptr<Cert> Cert::CreateInstanceByProfile(ICertificate* certificate, bool oldTarnel, DeleteCert* context)
{
    auto scope = Log::MakeFuncScope(__FILE__, __LINE__, "QelDeleteOldCertLibNS::Cert::CreateInstanceByProfile",
                                    Log::LevelDebug);
    if (context == nullptr || certificate == nullptr)
        QelPKI2Exception::ThrowAndLog(102, L"Context or CertPtr is set to NULL!");
    const int profile = static_cast<int>(context->GetUserProfile());
    if (IsDefaultProfile(profile))
        return std::unique_ptr<Cert>(new CertDefaultImpl(certificate, oldTarnel, context));
    if (IsZobrelProfile(profile))
        return std::unique_ptr<Cert>(new CertZobrelImpl(certificate, oldTarnel, context));
    return nullptr;
}

std::unique_ptr<Cert> Cert::CreateInstanceByProfile(Bytes der, IPrivateKey* key, bool oldTarnel, DeleteCert* context)
{
    auto scope = Log::MakeFuncScope(__FILE__, __LINE__, "QelDeleteOldCertLibNS::Cert::CreateInstanceByProfile",
                                    Log::LevelDebug);
    if (context == nullptr || der.empty())
        QelPKI2Exception::ThrowAndLog(102, L"Context or CertPtr is set to NULL!");
    if (key == nullptr)
        QelPKI2Exception::ThrowAndLog(102, L"Context or KeyPtr is set to NULL!");
    const int profile = static_cast<int>(context->GetUserProfile());
    if (IsDefaultProfile(profile))
        return std::unique_ptr<Cert>(new CertDefaultImpl(der, key, oldTarnel, context));
    if (IsZobrelProfile(profile))
        return std::unique_ptr<Cert>(new CertZobrelImpl(der, key, oldTarnel, context));
    return nullptr;
}

Cert::Cert(ICertificate* certificate, bool oldTarnel, DeleteCert* context) : IObjectToDelete(context, oldTarnel)
{
    if (certificate == nullptr)
        QelPKI2Exception::ThrowAndLog(102, L"Certificate is null pointer!");
    m_certificate = certificate;
    m_x509 = QelCrypt2Lib::X509Certificate(certificate->GetParsedCertificate());
}

Cert::Cert(const Bytes& der, IPrivateKey* key, bool oldTarnel, DeleteCert* context)
    : IObjectToDelete(context, oldTarnel)
{
    if (key == nullptr)
        QelPKI2Exception::ThrowAndLog(102, L"Key is null pointer!");
    m_key = key;
    m_x509.Import(der.data(), static_cast<int>(der.size()));
}

bool Cert::IsExpired() const
{
    return ICertificate::IsExpired(m_x509);
}

bool Cert::IsToDeleteAutomatically()
{
    return IsExpired() && (m_x509.IsCA() || m_x509.HasQualifiedQcStatement());
}

bool CertZobrelImpl::IsToOffer()
{
    return !m_deleted && IsExpired() && (m_x509.IsCA() || !m_x509.HasQualifiedQcStatement());
}

int Cert::Delete(bool /*keepKeys*/)
{
    auto scope = Log::MakeFuncScope(__FILE__, __LINE__, "QelDeleteOldCertLibNS::Cert::Delete", Log::LevelDebug);
    try {
        if (m_certificate != nullptr)
            m_certificate->DeleteCertificate();
        else
            m_key->DeleteCorrespondingCert();
        m_deleted = true;
        return 1;
    } catch (...) {
        LogFailure("Unspecified error while deleting certifiate!");
    }
    m_deleted = false;
    return 0;
}

std::vector<std::wstring> Cert::GetColumnTexts()
{
    const std::wstring keyName = m_key != nullptr ? std::wstring(m_key->GetName()) : std::wstring();
    return {keyName, GetDisplayName(), Utils::MultiByte2WideChar(m_x509.GetSerialNumberStringDec(), "UTF-8"),
            Date(m_x509.GetNotBefore(), *m_context) + L" - " + Date(m_x509.GetNotAfter(), *m_context)};
}

std::wstring Cert::GetDisplayName()
{
    if (!m_subjectParsed) {
        m_subjectName = m_x509.GetSubjectName().GetCommonName();
        m_subjectParsed = true;
    }
    return m_subjectName;
}

void Cert::AppendDescription(std::wstring& text)
{
    text += L" ";
    text += m_context->TranslateW("ExpiredCert");
    text += m_x509.IsCA() ? L" CA " : L" QC ";
    text += L"CN ";
}

// Keys ------------------------------------------------------------------------

std::unique_ptr<Key> Key::CreateInstanceByProfile(IPrivateKey* key, bool single, bool oldTarnel, DeleteCert* context)
{
    auto scope = Log::MakeFuncScope(__FILE__, __LINE__, "QelDeleteOldCertLibNS::Key::CreateInstanceByProfile",
                                    Log::LevelDebug);
    if (context == nullptr || key == nullptr)
        QelPKI2Exception::ThrowAndLog(102, L"Context or KeyPtr is set to NULL!");
    const int profile = static_cast<int>(context->GetUserProfile());
    if (IsDefaultProfile(profile))
        return std::unique_ptr<Key>(new KeyDefaultImpl(key, single, oldTarnel, context));
    if (IsZobrelProfile(profile))
        return std::unique_ptr<Key>(new KeyZobrelImpl(key, single, oldTarnel, context));
    return nullptr;
}

Key::Key(IPrivateKey* key, bool single, bool oldTarnel, DeleteCert* context)
    : IObjectToDelete(context, oldTarnel), m_key(key), m_single(single)
{
    IPrivateKey::Bytes der;
    try {
        der = m_key->GetCorrespondingCert();
    } catch (const QelPKI2Exception& e) {
        if (e.GetErrorNumber() != 220)
            throw;
    }
    if (!der.empty())
        m_cert = Cert::CreateInstanceByProfile(der, m_key, m_oldTarnel, m_context);
}

bool Key::IsToDeleteAutomatically()
{
    return m_cert && m_cert->IsToDeleteAutomatically();
}

bool KeyZobrelImpl::IsToOffer()
{
    if (m_cert)
        return m_cert->IsToOffer();
    if (m_deleted)
        return false;
    const int64_t dated = Utils::GetDateFromContainerName(GetDisplayName());
    const int age = dated == -1 ? -1 : Utils::DiffTime(dated, static_cast<int64_t>(std::time(nullptr)));
    return age < 0 || age > kYoungKeyDays;
}

int Key::Delete(bool /*keepKeys*/)
{
    auto scope = Log::MakeFuncScope(__FILE__, __LINE__, "QelDeleteOldCertLibNS::Key::Delete", Log::LevelDebug);
    int result = 0;
    try {
        if (!m_oldTarnel || m_single || GUIManager::DeleteContainerMsgBoxOldTarnel(m_context, GetDisplayName())) {
            m_key->DeleteKey();
            result = 1;
        }
    } catch (...) {
        LogFailure("Unspecified error while deleting key in QELDELETEODLCERTNS::Key::Delete!");
        result = 0;
    }
    m_deleted = result == 1;
    return result;
}

std::vector<std::wstring> Key::GetColumnTexts()
{
    return {GetDisplayName(), std::wstring(), std::wstring(), std::wstring()};
}

std::wstring Key::GetDisplayName()
{
    return m_key->GetName();
}

void Key::AppendDescription(std::wstring& text)
{
    text += L" ";
    text += m_context->TranslateW("Key");
    text += L" QC ";
}

// Containers ------------------------------------------------------------------

Container::Container(IPrivateKey* key1, std::shared_ptr<IProvider> provider, bool oldTarnel, DeleteCert* context)
    : IObjectToDelete(context, oldTarnel), m_key1(key1), m_provider(std::move(provider))
{
}

const std::vector<std::shared_ptr<IObjectToDelete>>& Container::GetObjects()
{
    if (m_objectsMade)
        return m_objects;
    m_objectsMade = true;
    for (IPrivateKey* key : {m_key1, m_key2}) {
        if (key == nullptr)
            continue;
        std::shared_ptr<Key> object = Key::CreateInstanceByProfile(key, m_key2 == nullptr, m_oldTarnel, m_context);
        if (!object)
            continue;
        if (object->GetCert())
            m_objects.push_back(object->GetCert());
        m_objects.push_back(object);
    }
    return m_objects;
}

bool Container::IsToDeleteAutomatically()
{
    for (const auto& object : GetObjects())
        if (object->IsToDeleteAutomatically())
            return true;
    return false;
}

bool Container::IsToOffer()
{
    for (const auto& object : GetObjects())
        if (object->IsToOffer())
            return true;
    return false;
}

std::shared_ptr<IObjectToDelete> Container::MarkedCertificate()
{
    for (const auto& object : GetObjects())
        if (object->IsCertificate() && object->IsToOffer())
            return object;
    return nullptr;
}

int Container::Delete(bool keepKeys)
{
    auto scope = Log::MakeFuncScope(__FILE__, __LINE__, "QelDeleteOldCertLibNS::Container::Delete", Log::LevelDebug);
    m_deleted = false;
    try {
        return DeleteUnguarded(keepKeys);
    } catch (...) {
        LogFailure("Unspecified error while deleting container in QelDeleteOldCertLibNS::Container::Delete!");
    }
    m_deleted = false;
    return 0;
}

int Container::DeleteUnguarded(bool keepKeys)
{
    const std::shared_ptr<IObjectToDelete> marked = MarkedCertificate();
    if (m_oldTarnel) {
        if (keepKeys) {
            if (marked)
                marked->Delete(false);
            return 1;
        }
        if (!GUIManager::DeleteContainerMsgBoxOldTarnel(m_context, GetDisplayName()))
            return 0;
        const int result = static_cast<int>(GetObjects().size());
        m_key1->DeleteKey();
        m_deleted = true;
        return result;
    }
    auto removable = [keepKeys](const IPrivateKey* key) { return !(keepKeys && key->IsEncryptionKey()); };
    if (marked) {
        std::shared_ptr<IPrivateKey> found;
        IPrivateKey* key = m_key1;
        if (m_key2 != nullptr) {
            found = m_provider->GetKeyByCert(static_cast<Cert&>(*marked).GetDer());
            key = found.get();
        }
        int result = marked->Delete(false);
        if (key != nullptr && removable(key)) {
            key->DeleteKey();
            ++result;
        }
        return result;
    }
    int result = 1;
    if (removable(m_key1)) {
        m_key1->DeleteKey();
        result = 2;
    }
    if (m_key2 != nullptr && removable(m_key2)) {
        m_key2->DeleteKey();
        ++result;
    }
    return result;
}

std::vector<std::wstring> Container::GetColumnTexts()
{
    if (m_deleted)
        return {};
    if (const std::shared_ptr<IObjectToDelete> marked = MarkedCertificate())
        return marked->GetColumnTexts();
    for (const auto& object : GetObjects())
        if (object->IsToOffer())
            return object->GetColumnTexts();
    return {};
}

std::wstring Container::GetDisplayName()
{
    return m_key1 != nullptr ? std::wstring(m_key1->GetName()) : std::wstring();
}

void Container::AppendDescription(std::wstring& text)
{
    text += L" ";
    text += m_context->TranslateW("Container");
    text += L" ";
}

} // namespace QelDeleteOldCertLibNS
