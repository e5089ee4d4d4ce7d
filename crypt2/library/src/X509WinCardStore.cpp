#include "library/X509WinCardStore.h"

#include "library/ProviderKeyLoader.h"
#include "library/WinCard.h"

#include <crypt2/CryptException.h>

#include <platform/TextConv.h>

#include <vector>

namespace QelCrypt2Lib {
namespace {

const wchar_t* const kKnownProviders[] = {
    L"TarnelCSP",
    L"ComfortChip CSP",
    L"Qel Kelvra CSP v1.0",
    L"Microsoft Base Smart Card Crypto Provider",
    L"Microsoft Smart Card Key Storage Provider",
};

constexpr qelwin::DWORD kProviderNameBytes = 260;
// A certificate kept with a key is a few kilobytes.
constexpr qelwin::DWORD kCertificateLimit = 64 * 1024;

// A provider handle of its own for one read.
class ProviderHandle {
public:
    explicit ProviderHandle(const std::wstring& name)
    {
        if (qelwin::NCryptOpenStorageProvider(&m_handle, name.c_str(), 0) != qelwin::ERROR_SUCCESS)
            m_handle = 0;
    }
    ~ProviderHandle()
    {
        if (m_handle != 0)
            qelwin::NCryptFreeObject(m_handle);
    }
    ProviderHandle(const ProviderHandle&) = delete;
    ProviderHandle& operator=(const ProviderHandle&) = delete;
    qelwin::NCRYPT_PROV_HANDLE Get() const { return m_handle; }

private:
    qelwin::NCRYPT_PROV_HANDLE m_handle = 0;
};

} // namespace

X509WinCardStore::X509WinCardStore() = default;

X509WinCardStore::~X509WinCardStore()
{
    CloseNative();
}

bool X509WinCardStore::IsKnownProvider(const std::wstring& name)
{
    for (const wchar_t* known : kKnownProviders)
        if (name == known)
            return true;
    return false;
}

bool X509WinCardStore::Open()
{
    WinCard card;
    qelstd::QelVector<WinCardState> states;
    if (!card.EnumerateReaders(states) || states.empty())
        ThrowCryptException(126, L"");
    if (!card.ReadCardStates(states, 0))
        ThrowCryptException(127, L"");
    for (const WinCardState& state : states) {
        if (!state.present)
            continue;
        // Card types of other vendors' providers are passed over.
        for (const WinCardParam& param : state.params) {
            if (IsKnownProvider(param.kspName)) {
                CloseNative();
                if (qelwin::NCryptOpenStorageProvider(&m_provider, param.kspName.c_str(), 0) != qelwin::ERROR_SUCCESS)
                    m_provider = 0;
                return m_provider != 0;
            }
            if (IsKnownProvider(param.cspName))
                return false; // no CryptoAPI provider is installed here
        }
    }
    return false;
}

void X509WinCardStore::CloseNative()
{
    if (m_provider != 0)
        qelwin::NCryptFreeObject(m_provider);
    m_provider = 0;
}

void X509WinCardStore::CloseStore()
{
    X509Store::CloseStore();
    CloseNative();
}

std::wstring X509WinCardStore::GetProviderName() const
{
    if (m_provider == 0)
        return std::wstring();
    std::vector<qelwin::BYTE> name(kProviderNameBytes);
    qelwin::DWORD size = 0;
    if (qelwin::NCryptGetProperty(m_provider, qelwin::NCRYPT_NAME_PROPERTY, name.data(), kProviderNameBytes, &size,
                                  0) != qelwin::ERROR_SUCCESS ||
        size > kProviderNameBytes)
        ThrowCryptException(101, L"");
    std::string utf16(name.begin(), name.begin() + size);
    while (utf16.size() >= 2 && utf16[utf16.size() - 1] == 0 && utf16[utf16.size() - 2] == 0)
        utf16.resize(utf16.size() - 2);
    const std::optional<std::wstring> wide = qelwin::Utf16LeBytesToWide(utf16);
    if (!wide)
        ThrowCryptException(101, L"");
    return *wide;
}

uint32_t X509WinCardStore::GetProviderType() const
{
    return 0; // a key storage provider, or nothing open
}

qelstd::QelVector<std::wstring> X509WinCardStore::ListContainers() const
{
    qelstd::QelVector<std::wstring> containers;
    if (m_provider == 0)
        return containers;
    void* state = nullptr;
    qelwin::NCryptKeyName* name = nullptr;
    qelwin::SECURITY_STATUS status = qelwin::ERROR_SUCCESS;
    while ((status = qelwin::NCryptEnumKeys(m_provider, nullptr, &name, &state, 0)) == qelwin::ERROR_SUCCESS) {
        containers.push_back(name->pszName);
        qelwin::NCryptFreeBuffer(name);
    }
    if (state != nullptr)
        qelwin::NCryptFreeBuffer(state);
    if (status != qelwin::NTE_NO_MORE_ITEMS)
        ThrowCryptException(101, L"");
    return containers;
}

bool X509WinCardStore::HasSignatureKeys() const
{
    const std::wstring name = GetProviderName();
    if (name.empty())
        ThrowCryptException(101, L"");
    return name != L"Qel Kelvra v1.0" && name != L"Qel Kelvra CSP v1.0" && name != L"ComfortChip CSP";
}

bool X509WinCardStore::ReadCertificate(const std::wstring& container, uint32_t keySpec, X509Certificate& cert) const
{
    const std::wstring provider = GetProviderName();
    if (provider.empty())
        ThrowCryptException(101, L"");
    ProviderHandle handle(provider);
    if (handle.Get() == 0)
        return false;
    qelwin::NCRYPT_KEY_HANDLE key = 0;
    if (qelwin::NCryptOpenKey(handle.Get(), &key, container.c_str(), keySpec, 0) != qelwin::ERROR_SUCCESS)
        return false;
    qelwin::DWORD size = 0;
    std::vector<qelwin::BYTE> der;
    if (qelwin::NCryptGetProperty(key, qelwin::NCRYPT_CERTIFICATE_PROPERTY, nullptr, 0, &size, 0) ==
            qelwin::ERROR_SUCCESS &&
        size > 0 && size <= kCertificateLimit) {
        der.resize(size);
        if (qelwin::NCryptGetProperty(key, qelwin::NCRYPT_CERTIFICATE_PROPERTY, der.data(), size, &size, 0) !=
                qelwin::ERROR_SUCCESS ||
            size > der.size())
            der.clear();
        else
            der.resize(size);
    }
    qelwin::NCryptFreeObject(key);
    if (der.empty())
        return false;
    cert.Import(der.data(), static_cast<int>(der.size()));
    return true;
}

EVP_PKEY* X509WinCardStore::LoadPrivateKey(const std::wstring& container, uint32_t keySpec) const
{
    return LoadProviderKey(GetProviderName(), GetProviderType(), keySpec, container);
}

bool X509WinCardStore::FindCertificate(X509Certificate& cert, bool loadKey)
{
    if (m_provider == 0)
        return false;
    const bool signatureKeys = HasSignatureKeys();
    for (const std::wstring& container : ListContainers()) {
        uint32_t matched = 0;
        X509Certificate read;
        if (ReadCertificate(container, 1, read) && read.Equals(cert))
            matched = 1;
        else if (signatureKeys && ReadCertificate(container, 2, read) && read.Equals(cert))
            matched = 2;
        if (matched == 0)
            continue;
        if (loadKey)
            AttachPrivateKey(cert, LoadPrivateKey(container, matched));
        return true;
    }
    return false;
}

qelstd::QelVector<X509Certificate> X509WinCardStore::GetCertificates()
{
    qelstd::QelVector<X509Certificate> certificates;
    if (m_provider == 0)
        return certificates;
    const bool signatureKeys = HasSignatureKeys();
    for (const std::wstring& container : ListContainers()) {
        X509Certificate exchange;
        if (ReadCertificate(container, 1, exchange))
            certificates.push_back(exchange);
        X509Certificate signature;
        if (signatureKeys && ReadCertificate(container, 2, signature))
            certificates.push_back(signature);
    }
    return certificates;
}

} // namespace QelCrypt2Lib
