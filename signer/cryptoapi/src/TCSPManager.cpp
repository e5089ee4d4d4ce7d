#include "signer/cryptoapi/TCSPManager.h"

#include "signer/TUtil.h"

void TCSPManager::BuildCspTable() {
    cspTable_ = {
        {"Microsoft Base Smart Card Crypto Provider", 0x14, 1},
        {"ComfortChip CSP", 0x1C, 1},
        {"TarnelCSP", 0x3C, 1},
        {"Qel Kelvra CSP v1.0", 0x04, 1},
        {"Isabel SC Cryptographic Provider 1", 0x94, 1},
        {"Microsoft Enhanced Cryptographic Provider v1.0", 0x03, 1},
        {"Microsoft Strong Cryptographic Provider", 0x03, 1},
        {"Microsoft Enhanced RSA and AES Cryptographic Provider (Prototype)", 0x03, 1},
        {"Microsoft Enhanced RSA and AES Cryptographic Provider", 0x03, 1},
    };
}

bool TCSPManager::FindCsp(const std::string& name, TCspEntry& entry) const {
    for (const TCspEntry& candidate : cspTable_) {
        if (!candidate.name.empty() && TUtil::CompareNoCase(candidate.name, name) == 0) {
            entry = candidate;
            return true;
        }
    }
    return false;
}

bool TCSPManager::HasCapability(const std::string& name, uint32_t mask) const {
    TCspEntry entry;
    return FindCsp(name, entry) && (entry.capabilities & mask) != 0;
}

bool TCSPManager::IsCapable(const std::string& name, uint32_t mask) const {
    TCspEntry entry;
    return FindCsp(name, entry) && (entry.capabilities & mask) != 0 && entry.enabled != 0;
}

bool TCSPManager::CurrentHasCapability(uint32_t mask) const {
    return HasCapability(currentProvider_.GetName(), mask);
}

size_t TCSPManager::ListCsps(std::vector<std::string>& names, uint32_t mask, bool installedOnly) const {
    size_t count = 0;
    for (const TCspEntry& entry : cspTable_) {
        if (entry.enabled == 0 || (entry.capabilities & mask) == 0)
            continue;
        if (installedOnly && !IsProviderInstalled(entry.name, 0))
            continue;
        names.push_back(entry.name);
        ++count;
    }
    return count;
}

int TCSPManager::SelectProvider(const std::string& name, const std::string& reader, bool loadCertificates) {
    const bool card = HasCapability(name, 0x04);
    const bool store = HasCapability(name, 0x80);
    const uint32_t type = GetProviderType(name);
    int code = type == 0 ? 5008 : SelectProviderWithReader(name, type, loadCertificates && card, store, reader);
    if (code != 0)
        SelectDefaultProvider(1);
    return code;
}
