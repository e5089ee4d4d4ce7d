/*
 * Keeps a table of provider names with capability bits and an enabled flag, and answers lookups
 * from it. Selecting a provider turns those bits into the way it is opened. The loaded
 * certificates and the keys without one are then weighed to decide whether the card needs a
 * certificate. The two import methods write a certificate either through the minidriver helpers or
 * through CryptoAPI calls, which release their handles before returning.
 */
#include "signer/cryptoapi/TCSPManager.h"

#include <algorithm>
#include <ctime>
#include <tuple>

#include "platform/FileTime.h"
#include "signer/TLog.h"
#include "signer/TUtil.h"
#include "signer/cryptoapi/QualifiedContainer.h"
#include "signer/services/TarnelUtils.h"

// The assignment replaces the whole table. The second value is a bit mask, so 0x14 answers to both
// 0x10 and 0x04.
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

// Names match without regard to case and the first match wins. When nothing matches, entry is left
// untouched.
bool TCSPManager::FindCsp(const std::string& name, TCspEntry& entry) const {
    for (const TCspEntry& candidate : cspTable_) {
        if (!candidate.name.empty() && TUtil::CompareNoCase(candidate.name, name) == 0) {
            entry = candidate;
            return true;
        }
    }
    return false;
}

// One shared bit is enough, so a mask of several bits asks for any of them. The enabled flag is
// ignored here, unlike in IsCapable.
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

// Names are appended to whatever the list already holds, while the result counts just those added
// by this call.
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
    // The bits decide how the provider is treated: 0x94 contains both 0x04 and 0x80 and sets both
    // flags, while 0x03 sets neither. Without the 0x04 bit the request to load certificates is
    // dropped.
    const bool card = HasCapability(name, 0x04);
    const bool store = HasCapability(name, 0x80);
    const uint32_t type = GetProviderType(name);
    // A type of 0 means that no provider type was found, and the selection is not even tried.
    // After any failure the default provider is selected, but the caller still gets the code of
    // the first failure.
    int code = type == 0 ? 5008 : SelectProviderWithReader(name, type, loadCertificates && card, store, reader);
    if (code != 0)
        SelectDefaultProvider(1);
    return code;
}

// The checks run in a fixed order and the first one met returns true: no certificates, none valid
// long enough, an incomplete pair, or a recent key still without a certificate.
bool TCSPManager::IsGetCert4CardCondition(int32_t notAfterMinutes, int32_t emptyKeyMinutes) {
    if (providerCertificates_.empty()) {
        TLog::Write(4, "IsGetCert4CardCondition(): no certs");
        return true;
    }
    // Several records can lead to the same newest certificate, so each result is added once. The
    // later checks use this reduced list, which keeps superseded certificates from influencing
    // them.
    std::vector<TCertInfo> newest;
    for (const TCertInfo& record : providerCertificates_) {
        TCertInfo found;
        if (!FindNewest(providerCertificates_, record, found, false))
            continue;
        const bool known = std::any_of(newest.begin(), newest.end(),
                                       [&](const TCertInfo& other) { return SameCertificate(other, found); });
        if (!known)
            newest.push_back(found);
    }
    if (!AnyTimeValid(newest, notAfterMinutes)) {
        TLog::Write(4, "IsGetCert4CardCondition(): NotAfter<%d", notAfterMinutes);
        return true;
    }
    // A valid certificate with a request number needs a counterpart with the same number, one of
    // the two qualified and the other commercial. Two of the same kind do not complete a pair.
    for (const TCertInfo& record : newest) {
        if (!IsTimeValid(record) || record.duoraRequestNumber.empty())
            continue;
        const bool partnered = std::any_of(newest.begin(), newest.end(), [&](const TCertInfo& other) {
            return other.duoraRequestNumber == record.duoraRequestNumber &&
                   ((IsQualifiedPair(record) && IsCommercialPair(other)) ||
                    (IsCommercialPair(record) && IsQualifiedPair(other)));
        });
        if (!partnered) {
            TLog::Write(4, "IsGetCert4CardCondition(): DUORA incomplete");
            return true;
        }
    }
    // Keys whose container name yields no date are left out, so they can never trigger the last
    // check.
    std::vector<int64_t> keyDates;
    for (const TCertInfo& key : providerKeysWithoutCertificate_) {
        uint64_t date = 0;
        if (key.der.empty() && key.HasKeyProvInfo() && ParseContainerDate(key.key.containerName, date))
            keyDates.push_back(static_cast<int64_t>(date));
    }
    // Widening before the multiplication keeps the product out of 32-bit range limits: 60 minutes
    // already make 36,000,000,000 units of 100 ns.
    const int64_t window = static_cast<int64_t>(emptyKeyMinutes) * 60 * qelwin::kFileTimeUnitsPerSecond;
    for (const TCertInfo& record : newest) {
        if (MinutesToExpiry(record) >= emptyKeyMinutes)
            continue;
        // The expiry is moved to local time before it is compared with the container dates. With a
        // window of 60 minutes and expiry at 12:00, a key dated 11:30 counts, but one dated
        // exactly 11:00 does not.
        const int64_t start = qelwin::FileTimeToLocalFileTime(record.notAfter) - window;
        if (std::any_of(keyDates.begin(), keyDates.end(), [start](int64_t date) { return date > start; })) {
            TLog::Write(4, "IsGetCert4CardCondition(): empty key NotAfter-%d", emptyKeyMinutes);
            return true;
        }
    }
    return false;
}

// The minidriver path needs both a reader and a container, so a name without the reader prefix
// goes through CryptoAPI even for a minidriver card.
bool TCSPManager::ImportCertificate(const TCryptProvider& provider, const std::string& cardName,
                                    const std::string& qualifiedContainer, uint32_t keySpec,
                                    const std::vector<uint8_t>& certificate) {
    std::string reader, container;
    if (!qualifiedContainer.empty())
        std::tie(reader, container) = SplitQualifiedContainer(qualifiedContainer);
    if (!reader.empty() && !container.empty() && TarnelUtils::IsMinidriverCardProvider(provider, cardName)) {
        // This helper returns its own code instead of going through the wrapped calls, so the code
        // is recorded here for GetErrorText to report.
        const uint32_t result = TarnelUtils::ImportCertificate(reader, container, keySpec, certificate);
        if (result != 0)
            SetApiError("ImportCertificate", result);
        return result == 0;
    }
    HCRYPTPROV handle = 0;
    if (!CryptAcquireContext(&handle, qualifiedContainer.c_str(), provider.GetName().c_str(), provider.GetType(), 0))
        return false;
    HCRYPTKEY key = 0;
    bool ok = false;
    if (CryptGetUserKey(handle, keySpec, &key)) {
        // CryptSetKeyParam receives no length, so the buffer must hold one complete DER
        // certificate. The key handle is destroyed before the context it belongs to is released.
        ok = CryptSetKeyParam(key, qelwin::KP_CERTIFICATE, certificate.data(), 0) != 0;
        CryptDestroyKey(key);
    }
    CryptReleaseContext(handle, 0);
    return ok;
}

bool TCSPManager::ImportCaCertificate(const TCryptProvider& provider, const std::string& cardName,
                                      const std::string& readerOrContainer, const std::vector<uint8_t>& certificate,
                                      bool ownFormat, uint32_t* value) {
    constexpr DWORD kCaCertificateParam = 0x10000005;
    // Four bytes are read back from the buffer below, so anything shorter is refused first.
    if (certificate.size() < 4)
        return false;
    // On this path the reader or container name is passed on whole, and value is not written.
    if (!readerOrContainer.empty() && TarnelUtils::IsMinidriverCardProvider(provider, cardName))
        return TarnelUtils::ImportCACertificate(readerOrContainer, certificate, ownFormat);
    HCRYPTPROV handle = 0;
    if (!CryptAcquireContext(&handle, readerOrContainer.c_str(), provider.GetName().c_str(), provider.GetType(), 0))
        return false;
    // The provider gets a private copy, and value is built from that copy after the call, lowest
    // byte first: 30 82 03 10 becomes 0x10038230.
    std::vector<uint8_t> copy = certificate;
    const bool ok = CryptSetProvParam(handle, kCaCertificateParam, copy.data(), 0) != 0;
    if (ok && value != nullptr)
        *value = static_cast<uint32_t>(copy[0]) | static_cast<uint32_t>(copy[1]) << 8 |
                 static_cast<uint32_t>(copy[2]) << 16 | static_cast<uint32_t>(copy[3]) << 24;
    CryptReleaseContext(handle, 0);
    return ok;
}
