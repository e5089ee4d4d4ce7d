// TCryptoapi: the current provider and the list of installed providers.
#include <strings.h>

#include "platform/CryptoApiProvider.h"
#include "signer/SignerModule.h"
#include "signer/cryptoapi/TCryptoapi.h"

namespace {

const TCryptProvider* StaticProvider(const char* name) {
    for (const TCryptProvider& p : SignerModule::Providers())
        if (p.GetName() == name)
            return &p;
    return nullptr;
}

} // namespace

TCryptoapi::~TCryptoapi() { SetProviderHandle(0); }

void TCryptoapi::SetProviderHandle(HCRYPTPROV handle) {
    if (providerHandle_ != 0)
        CryptReleaseContext(providerHandle_, 0);
    providerHandle_ = handle;
}

void TCryptoapi::LoadProviderList(bool force) {
    std::vector<TCryptProvider>& known = SignerModule::InstalledProviders();
    if (!known.empty() && !force)
        return;
    EnumProviders(known, qelwin::PROV_RSA_FULL);
    EnumProviders(known, qelwin::PROV_RSA_AES);
}

size_t TCryptoapi::EnumProviders(std::vector<TCryptProvider>& list, uint32_t type) {
    for (qelwin::DWORD index = 0;; ++index) {
        qelwin::DWORD providerType = 0;
        qelwin::DWORD size = 0;
        if (!qelwin::CryptEnumProvidersA(index, nullptr, 0, &providerType, nullptr, &size))
            break;
        std::string name(size, '\0');
        if (!qelwin::CryptEnumProvidersA(index, nullptr, 0, &providerType, name.data(), &size))
            break;
        name.resize(name.find('\0') == std::string::npos ? name.size() : name.find('\0'));
        if (type == 0 || providerType == type)
            list.emplace_back(name, providerType);
    }
    // The maker's own provider and the smart-card provider over its
    // minidriver are found by their files, which this system does not have.
    return list.size();
}

bool TCryptoapi::IsInList(const TCryptProvider& provider, const std::vector<TCryptProvider>& list) {
    for (const TCryptProvider& entry : list)
        if (strcasecmp(entry.GetName().c_str(), provider.GetName().c_str()) == 0 &&
            (provider.GetType() == 0 || entry.GetType() == provider.GetType()))
            return true;
    return false;
}

void TCryptoapi::AddIfUsable(std::vector<TCryptProvider>& list, const TCryptProvider& provider) {
    if (IsInList(provider, list))
        return;
    HCRYPTPROV handle = 0;
    if (qelwin::CryptAcquireContextA(&handle, nullptr, provider.GetName().c_str(), provider.GetType(),
                                     qelwin::CRYPT_VERIFYCONTEXT)) {
        qelwin::CryptReleaseContext(handle, 0);
        list.push_back(provider);
    }
}

bool TCryptoapi::IsProviderInstalled(const std::string& name, uint32_t type) {
    LoadProviderList(false);
    return IsInList(TCryptProvider(name, type), SignerModule::InstalledProviders());
}

uint32_t TCryptoapi::GetProviderType(const std::string& name) {
    LoadProviderList(false);
    for (const TCryptProvider& p : SignerModule::InstalledProviders())
        if (strcasecmp(p.GetName().c_str(), name.c_str()) == 0)
            return p.GetType();
    return 0;
}

bool TCryptoapi::GetDefaultProvider(uint32_t type, std::string& name) {
    qelwin::DWORD size = 0;
    if (!qelwin::CryptGetDefaultProviderA(type, nullptr, qelwin::CRYPT_MACHINE_DEFAULT, nullptr, &size))
        return false;
    std::string buffer(size, '\0');
    if (!qelwin::CryptGetDefaultProviderA(type, nullptr, qelwin::CRYPT_MACHINE_DEFAULT, buffer.data(), &size))
        return false;
    name = buffer.c_str();
    return true;
}

bool TCryptoapi::GetProviderVersion(const std::string& name, uint32_t type, uint32_t& version) {
    HCRYPTPROV handle = 0;
    if (!qelwin::CryptAcquireContextA(&handle, nullptr, name.c_str(), type, qelwin::CRYPT_VERIFYCONTEXT))
        return false;
    qelwin::DWORD value = 0;
    qelwin::DWORD size = sizeof value;
    const bool ok = qelwin::CryptGetProvParam(handle, qelwin::PP_VERSION, reinterpret_cast<BYTE*>(&value), &size, 0);
    qelwin::CryptReleaseContext(handle, 0);
    if (ok)
        version = value;
    return ok;
}

bool TCryptoapi::SetTarnelProviderParam(uint32_t param) {
    const TCryptProvider* tarnel = StaticProvider("TarnelCSP");
    HCRYPTPROV handle = 0;
    if (tarnel == nullptr || !qelwin::CryptAcquireContextA(&handle, nullptr, tarnel->GetName().c_str(),
                                                           tarnel->GetType(), qelwin::CRYPT_VERIFYCONTEXT))
        return false;
    const bool ok = qelwin::CryptSetProvParam(handle, param, nullptr, 0);
    qelwin::CryptReleaseContext(handle, 0);
    return ok;
}

bool TCryptoapi::ProviderSupportsAlg(HCRYPTPROV provider, ALG_ID algorithm) {
    if (provider == 0)
        return false;
    qelwin::PROV_ENUMALGS_EX row{};
    for (DWORD flags = qelwin::CRYPT_FIRST;; flags = 0) {
        DWORD size = sizeof row;
        if (!qelwin::CryptGetProvParam(provider, qelwin::PP_ENUMALGS_EX, reinterpret_cast<BYTE*>(&row), &size, flags))
            return false;
        if (row.aiAlgid == algorithm)
            return true;
    }
}

bool TCryptoapi::ProviderNameSupportsAlg(const std::string& name, uint32_t type, ALG_ID algorithm) {
    HCRYPTPROV handle = 0;
    if (!qelwin::CryptAcquireContextA(&handle, nullptr, name.c_str(), type, qelwin::CRYPT_VERIFYCONTEXT))
        return false;
    const bool supported = ProviderSupportsAlg(handle, algorithm);
    qelwin::CryptReleaseContext(handle, 0);
    return supported;
}

bool TCryptoapi::FindProviderForAlg(ALG_ID algorithm, TCryptProvider& provider) {
    std::vector<TCryptProvider> candidates;
    std::string defaultName;
    if (GetDefaultProvider(qelwin::PROV_RSA_FULL, defaultName))
        candidates.emplace_back(defaultName, qelwin::PROV_RSA_FULL);
    for (const char* name : {"Microsoft Enhanced RSA and AES Cryptographic Provider (Prototype)",
                             "Microsoft Enhanced RSA and AES Cryptographic Provider",
                             "Microsoft Enhanced Cryptographic Provider v1.0", "TarnelCSP",
                             "Microsoft Base Smart Card Crypto Provider"})
        if (const TCryptProvider* p = StaticProvider(name))
            candidates.push_back(*p);
    for (const TCryptProvider& candidate : candidates)
        if (ProviderNameSupportsAlg(candidate.GetName(), candidate.GetType(), algorithm)) {
            provider = candidate;
            return true;
        }
    return false;
}
