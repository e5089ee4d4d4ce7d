#include "pki2/CNGApi.h"

// The NCrypt headers do not share a unit with the CryptoAPI ones: the names
// built with the library's helpers are in CNGApiNames.cpp.
#include "pki2/CardIdentifier.h"
#include "pki2/GlobalOpts.h"
#include "pki2/Log.h"
#include "pki2/PrivateKeyCNG.h"
#include "pki2/QelPKI2Exception.h"
#include "pki2/UnfinishedKey.h"

#include <platform/NCrypt.h>
#include <platform/TextConv.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace QelPKI2Lib {

using namespace qelwin;

namespace {

// Frees what NCryptEnumKeys hands out.
class KeyEnumeration {
public:
    KeyEnumeration() = default;
    ~KeyEnumeration()
    {
        if (m_name != nullptr)
            NCryptFreeBuffer(m_name);
        if (m_state != nullptr)
            NCryptFreeBuffer(m_state);
    }
    KeyEnumeration(const KeyEnumeration&) = delete;
    KeyEnumeration& operator=(const KeyEnumeration&) = delete;

    SECURITY_STATUS Next(NCRYPT_PROV_HANDLE provider, const wchar_t* scope, DWORD flags)
    {
        if (m_name != nullptr) {
            NCryptFreeBuffer(m_name);
            m_name = nullptr;
        }
        return NCryptEnumKeys(provider, scope, &m_name, &m_state, flags);
    }
    const NCryptKeyName& Name() const { return *m_name; }

private:
    NCryptKeyName* m_name = nullptr;
    void* m_state = nullptr;
};

} // namespace

CNGApi::CNGApi(WString providerName) : m_providerName(std::move(providerName))
{
    NCRYPT_PROV_HANDLE provider = 0;
    const SECURITY_STATUS status = NCryptOpenStorageProvider(&provider, m_providerName.c_str(), 0);
    if (status != 0)
        QelPKI2Exception::Throw(201, L"Provider creation failed! - " + std::wstring(m_providerName), status);
    m_provider = provider;
}

CNGApi::~CNGApi()
{
    if (m_provider != 0)
        NCryptFreeObject(m_provider);
}

uint32_t CNGApi::GetSilentFlag() const
{
    return GlobalOpts::GetInstance().m_silent ? NCRYPT_SILENT_FLAG : 0;
}

void CNGApi::SetReaderNameToProviderHandle(const WString& readerName)
{
    const std::wstring reader(readerName.c_str()); // up to the first NUL
    // UTF-16 with its two-byte NUL, both bytes of it in the buffer.
    std::string bytes = WideToUtf16LeBytes(reader);
    bytes.append(2, '\0');
    SetProperty(NCRYPT_READER_PROPERTY, bytes.data(), static_cast<uint32_t>(bytes.size()), 0);
}

std::unique_ptr<UnfinishedKey> CNGApi::CreatePersistedKey(const WString& algorithm, const WString& keyName,
                                                          uint32_t legacyKeySpec, uint32_t flags)
{
    QELPKI2_FUNC_SCOPE();
    const WString fullName = FullKeyName(keyName);
    Log::Debug() << "Keyname: " << fullName << ", algorithm: " << algorithm << ", legacyKeySpec: " << legacyKeySpec
                 << ", flags: " << flags;
    NCRYPT_KEY_HANDLE key = 0;
    const SECURITY_STATUS status =
        NCryptCreatePersistedKey(m_provider, &key, algorithm.c_str(), fullName.c_str(), legacyKeySpec, flags);
    if (status == NTE_FAIL || status == NTE_NO_MEMORY || status == static_cast<SECURITY_STATUS>(SCARD_E_NO_MEMORY))
        QelPKI2Exception::ThrowAndLog(
            229, L"NCryptCreatePersistedKey failed! There is probably not enought free space on card!", status);
    if (status != 0)
        QelPKI2Exception::Throw(208, L"NCryptCreatePersistedKey failed!", status);
    auto unfinished = std::make_unique<UnfinishedKey>(key);
    unfinished->SetKeyName(keyName);
    return unfinished;
}

CNGApi::ProviderHandle CNGApi::OpenKeyHandle(const wchar_t* fullName, uint32_t legacyKeySpec, uint32_t flags)
{
    QELPKI2_FUNC_SCOPE();
    flags |= GetSilentFlag();
    Log::Debug() << "KeyName: " << fullName << ", legacyKeySpec: " << legacyKeySpec << ", flags: " << flags;
    NCRYPT_KEY_HANDLE key = 0;
    if ((flags & NCRYPT_SILENT_FLAG) == 0) {
        // A key that is missing fails here, without the provider's UI.
        const SECURITY_STATUS probe =
            NCryptOpenKey(m_provider, &key, fullName, legacyKeySpec, flags | NCRYPT_SILENT_FLAG);
        if (probe != 0 && probe != NTE_SILENT_CONTEXT)
            QelPKI2Exception::Throw(208, L"NCryptOpenKey failed!", probe);
        if (key != 0)
            NCryptFreeObject(key);
        key = 0;
    }
    const SECURITY_STATUS status = NCryptOpenKey(m_provider, &key, fullName, legacyKeySpec, flags);
    if (status != 0) {
        if (key != 0)
            NCryptFreeObject(key);
        QelPKI2Exception::Throw(208, L"NCryptOpenKey failed!", status);
    }
    return key;
}

PrivateKeyCNG* CNGApi::OpenKey(const WString& keyName, uint32_t legacyKeySpec, uint32_t flags)
{
    const WString fullName = FullKeyName(keyName);
    auto key = std::make_unique<PrivateKeyCNG>(OpenKeyHandle(fullName.c_str(), legacyKeySpec, flags), keyName);
    key->GetAlg();
    return key.release();
}

template <typename Add>
void CNGApi::EnumerateKeysImpl(uint32_t flags, Add add)
{
    const WString scope = ReaderScope();
    KeyEnumeration enumeration;
    for (;;) {
        const SECURITY_STATUS status =
            enumeration.Next(m_provider, scope.empty() ? nullptr : scope.c_str(), flags | GetSilentFlag());
        if (status == 0) {
            add(enumeration.Name());
            continue;
        }
        if (status < 0 && status != NTE_NO_MORE_ITEMS && status != NTE_NOT_FOUND)
            QelPKI2Exception::Throw(208, L"NCryptEnumKeys failed!", status);
        return;
    }
}

qelstd::QelVector<CNGApi::KeyInfo> CNGApi::EnumerateKeys(uint32_t flags)
{
    qelstd::QelVector<KeyInfo> keys;
    EnumerateKeysImpl(flags, [&](const NCryptKeyName& name) {
        keys.push_back(KeyInfo{WString(name.pszName), WString(name.pszAlgid), name.dwLegacyKeySpec});
    });
    return keys;
}

qelstd::QelVector<CNGApi::WString> CNGApi::EnumerateContainers(uint32_t flags)
{
    qelstd::QelVector<WString> names;
    EnumerateKeysImpl(flags, [&](const NCryptKeyName& name) {
        const WString container(name.pszName);
        if (std::find(names.begin(), names.end(), container) == names.end())
            names.push_back(container);
    });
    return names;
}

void CNGApi::GetProperty(const wchar_t* property, unsigned char* buffer, uint32_t* size, uint32_t flags) const
{
    DWORD result = *size;
    const SECURITY_STATUS status =
        NCryptGetProperty(m_provider, property, buffer, *size, &result, flags | GetSilentFlag());
    if (status != 0)
        QelPKI2Exception::Throw(208, L"NCryptGetProperty failed with property: '" + std::wstring(property) + L"'!",
                                status);
    *size = result;
}

void CNGApi::SetProperty(const wchar_t* property, const void* data, uint32_t size, uint32_t flags)
{
    const SECURITY_STATUS status =
        NCryptSetProperty(m_provider, property, static_cast<const BYTE*>(data), size, flags | GetSilentFlag());
    if (status != 0) {
        // The data as narrow text, up to its first NUL.
        std::string text;
        if (data != nullptr) {
            const auto* bytes = static_cast<const char*>(data);
            text.assign(bytes, std::find(bytes, bytes + size, '\0'));
        }
        QelPKI2Exception::Throw(208, L"NCryptSetProperty failed with property: '" + std::wstring(property) +
                                         L"', data:'" + std::wstring(text.begin(), text.end()) + L"'!",
                                status);
    }
}

CNGApi::WString CNGApi::GetCardNumber()
{
    // A card number is short; a provider's size is not trusted further.
    constexpr uint32_t kNumberLimit = 1024;
    uint32_t size = 0;
    GetProperty(NCRYPT_SMARTCARD_GUID_PROPERTY, nullptr, &size, 0);
    std::vector<unsigned char> bytes(std::min(size, kNumberLimit));
    size = static_cast<uint32_t>(bytes.size());
    GetProperty(NCRYPT_SMARTCARD_GUID_PROPERTY, bytes.data(), &size, 0);
    bytes.resize(std::min<size_t>(size, bytes.size()));
    const auto end = std::find(bytes.begin(), bytes.end(), 0);
    const std::string text(bytes.begin(), end);
    return FromUtf8(text);
}

CNGApi::WString CNGApi::GetCardNumber(const WString& readerName)
{
    CNGApi bound(m_providerName);
    bound.SetReaderNameToProviderHandle(readerName);
    return bound.GetCardNumber();
}

CertStoreHandle* CNGApi::GetCertStore(const wchar_t* property)
{
    try {
        CertStoreHandle* store = nullptr;
        uint32_t size = sizeof store;
        GetProperty(property, reinterpret_cast<unsigned char*>(&store), &size, 0);
        return size == sizeof store ? store : nullptr;
    } catch (const qelstd::QelException& e) {
        Log::Warning() << e.ToString();
    } catch (...) {
        Log::Error() << "Unspecified error occured while opening store: " << property;
    }
    return nullptr;
}

CertStoreHandle* CNGApi::CardCertStore(const wchar_t* property)
{
    const WString reader = GetReaderName();
    if (reader.empty())
        return GetCertStore(property);
    CNGApi bound(m_providerName);
    bound.SetReaderNameToProviderHandle(reader);
    return bound.GetCertStore(property);
}

CertStoreHandle* CNGApi::GetUserCertStore()
{
    return CardCertStore(NCRYPT_USER_CERTSTORE_PROPERTY);
}

CertStoreHandle* CNGApi::GetRootCertStore()
{
    return CardCertStore(NCRYPT_ROOT_CERTSTORE_PROPERTY);
}

CNGApi::WString CNGApi::GetVersion()
{
    DWORD version = 0;
    uint32_t size = sizeof version;
    GetProperty(NCRYPT_VERSION_PROPERTY, reinterpret_cast<unsigned char*>(&version), &size, 0);
    return WString(std::to_wstring(version >> 16) + L"." + std::to_wstring(version & 0xFFFF));
}

uint32_t CNGApi::EnumAlgorithms(AlgTypes types, NCryptAlgorithmName** list, uint32_t flags)
{
    DWORD operations = 0;
    if (types == AlgTypeKey)
        operations = NCRYPT_ASYMMETRIC_ENCRYPTION_OPERATION | NCRYPT_SECRET_AGREEMENT_OPERATION;
    else if (types == AlgTypeSignature)
        operations = NCRYPT_SIGNATURE_OPERATION;
    else
        QelPKI2Exception::Throw(203, L"LoadAlgorithmsInfo wrong AlgType: " + std::to_wstring(static_cast<int>(types)),
                                0);
    DWORD count = 0;
    const SECURITY_STATUS status = NCryptEnumAlgorithms(m_provider, operations, &count, list, flags);
    if (status != 0)
        QelPKI2Exception::Throw(208, L"NCryptEnumAlgorithms failed!", status);
    return count;
}

uint32_t CNGApi::BEnumHashAlgorithms(BCRYPT_ALGORITHM_IDENTIFIER** list, uint32_t flags)
{
    ULONG count = 0;
    const SECURITY_STATUS status = BCryptEnumAlgorithms(BCRYPT_HASH_OPERATION, &count, list, flags);
    if (status != 0)
        QelPKI2Exception::Throw(208, L"BCryptEnumAlgorithms failed!", status);
    return count;
}

uint32_t CNGApi::EnumStorageProviders(NCryptProviderName** list, uint32_t flags)
{
    DWORD count = 0;
    const SECURITY_STATUS status = list != nullptr ? NCryptEnumStorageProviders(&count, list, flags) : NTE_INVALID_PARAMETER;
    if (status != 0 || list == nullptr)
        QelPKI2Exception::Throw(208, L"NCryptEnumStorageProviders failed!", status);
    return count;
}

bool CNGApi::FindAlgInTable(const std::string& name, AlgInfo& info)
{
    if (FindCngAlgorithm(name, info))
        return true;
    Log::Warning() << "ProviderCNG::FindAlgInTable(): Unknown algorithm to find in table: " << name;
    return false;
}

} // namespace QelPKI2Lib
